// Checked memory: allocations that end the process instead of returning
// null, with a guard that keeps a reserve of free memory for the system.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "memory_internal.h"
#include "zapp/runtime.h"

namespace {

constexpr size_t small_request = 1000;  // never tested against the reserve
constexpr double reserve_MB = 300;

std::string meminfo_path = "/proc/meminfo";
// Whether the guard looks at the reserve: decided by the first allocation
// of any thread (off when the memory figures cannot be read). Atomic, as
// the first allocations may come from several threads at once.
enum GuardState { kGuardUndecided, kGuardOn, kGuardOff };
std::atomic<int> guard_state{kGuardUndecided};

[[noreturn]] void out_of_memory() {
  xmessage_popup("                   \n  ---------------  \n   OUT OF MEMORY   \n  ---------------  \n");
  zexit("OUT OF MEMORY");
}

}  // namespace

void zmem_test_set_meminfo_path(const char *path) { meminfo_path = path ? path : "/proc/meminfo"; }

void zmem_test_reset_guard() { guard_state = kGuardUndecided; }

double read_available_memory_MB(FILE *meminfo) {
  char line[100];
  double total = 0;
  bool have_avail = false, have_swap = false;
  while (!(have_avail && have_swap) && fgets(line, sizeof line, meminfo)) {
    if (strncmp(line, "MemAvailable:", 13) == 0) {
      total += atof(line + 13) / 1024;
      have_avail = true;
    } else if (strncmp(line, "SwapFree:", 9) == 0) {
      total += atof(line + 9) / 1024;
      have_swap = true;
    }
  }
  return total;
}

double available_memory_MB() {
  FILE *f = fopen(meminfo_path.c_str(), "r");
  if (!f) return 0;
  double total = read_available_memory_MB(f);
  fclose(f);
  return total;
}

void *zmem_alloc(size_t size) {
  int state = guard_state.load(std::memory_order_acquire);
  if (state == kGuardUndecided) {
    int decided = available_memory_MB() == 0 ? kGuardOff : kGuardOn;
    guard_state.compare_exchange_strong(state, decided, std::memory_order_acq_rel);
    state = guard_state.load(std::memory_order_acquire);
  }
  if (state == kGuardOn && size > small_request) {
    double left = available_memory_MB() - static_cast<double>(size >> 20);
    if (left < reserve_MB) out_of_memory();
  }
  void *p = malloc(size ? size : 1);
  if (!p) out_of_memory();
  memset(p, 0, size);
  return p;
}

void zmem_free(void *pointer) { free(pointer); }

char *zstrdup(const char *text, int extra) {
  if (!text) {
    zappcrash("zstrdup() null arg");
    return nullptr;  // only when a crash report is already being written
  }
  size_t len = strlen(text);
  size_t room = len + (extra > 0 ? extra : 0) + 1;
  char *copy = static_cast<char *>(zmem_alloc(room));
  memcpy(copy, text, len);
  return copy;
}

int zmem_plan_check(size_t size) {
  double MB = static_cast<double>(size >> 20);
  if (available_memory_MB() - MB > reserve_MB) return 1;
  zlog(1, "planned memory allocation of %.0f MB failed \n", MB);
  return 0;
}
