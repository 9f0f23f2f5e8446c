// Shell commands: zshell on a worker thread with the two-phase wait, the
// command_output slot table, copy_file, and the GTK event pump used while
// the main thread waits. A failure of an "ack" command is shown through the
// prompt hooks, which the dialogs layer fills.

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtk/gtk.h>

#include "zapp/shell.h"

#include "zapp/files.h"
#include "zapp/process.h"
#include "zapp/prompts.h"
#include "zapp/threads.h"

std::string shell_quote(const char *text) {
  std::string quoted = "'";
  for (const char *p = text; *p; p++) {
    if (*p == '\'')
      quoted += "'\\''";
    else
      quoted += *p;
  }
  quoted += "'";
  return quoted;
}

namespace {

// Shared between zshell and its worker for one call; lives on zshell's
// stack, which does not return before `done` is set. The worker also
// signals `wakeup` (an eventfd, -1 when none could be made) before it sets
// `done`, so the waiting thread sleeps in poll until the command ends
// instead of testing the flag after fixed sleeps; the worker touches
// nothing of the job after `done`.
struct shell_job {
  const char *command;
  int status = 0;
  int wakeup = -1;
  std::atomic<int> done{0};
};

void *shell_worker(void *arg) {
  auto *job = static_cast<shell_job *>(arg);
  int wait_status = system(job->command);
  job->status = (wait_status >> 8) & 0xff;
  if (job->wakeup >= 0) {
    uint64_t one = 1;
    while (write(job->wakeup, &one, sizeof one) < 0 && errno == EINTR) {}
  }
  job->done.store(1, std::memory_order_release);
  return nullptr;
}

// Waits up to `milliseconds` (-1: no limit) for the worker's signal; with
// no eventfd it sleeps 1 ms, the old polling step. Returns when the signal
// came or the time ran out; the caller tests `done`.
void wait_for_worker(const shell_job &job, int milliseconds) {
  if (job.wakeup < 0) {
    sleep_seconds(0.001);
    return;
  }
  pollfd fd{job.wakeup, POLLIN, 0};
  poll(&fd, 1, milliseconds);
}

}  // namespace

int zshell(const char *options, const char *format, ...) {
  bool log = options && strstr(options, "log");
  bool ack = options && strstr(options, "ack");

  size_t capacity = strlen(format) + 1000;
  char *command = static_cast<char *>(zmem_alloc(capacity + 1));
  va_list args;
  va_start(args, format);
  int needed = vsnprintf(command, capacity, format, args);
  va_end(args);
  if (needed < 0 || static_cast<size_t>(needed) >= capacity) {
    zappcrash("zshell: buffer overflow: %d", needed);
    zmem_free(command);
    return 1;
  }

  if (log) zlog(1, "zshell: %s \n", command);
  fflush(nullptr);  // the command writes to the same log file

  shell_job job;
  job.command = command;
  job.wakeup = eventfd(0, EFD_CLOEXEC);
  launch_detached_thread(shell_worker, &job);

  // On the main thread the first second passes without processing events,
  // so short commands return at once; after it, pending events are
  // processed every 0.01 seconds until the command ends.
  auto finished = [&job] { return job.done.load(std::memory_order_acquire) != 0; };
  if (on_main_thread()) {
    gint64 quiet_end = g_get_monotonic_time() + G_USEC_PER_SEC;
    while (!finished()) {
      gint64 left = quiet_end - g_get_monotonic_time();
      if (left <= 0) break;
      wait_for_worker(job, static_cast<int>((left + 999) / 1000));
    }
    while (!finished()) {
      pump_ui_events(0);
      wait_for_worker(job, 10);
    }
  } else {
    while (!finished()) wait_for_worker(job, 1000);
  }
  if (job.wakeup >= 0) close(job.wakeup);

  int code = job.status;
  if (code == 127) code = 1;
  if (code) {
    if (log) zlog(1, "zshell error: %s \n", strerror(code));
    if (ack) prompt_message("%s", strerror(code));
  }
  zmem_free(command);
  return code;
}

namespace {

struct command_slot {
  FILE *stream = nullptr;  // null when free
  int status = 0;          // -1 running; wait status; or errno after a failed start
};

command_slot command_slots[10];  // slot 0 is never handed out
constexpr size_t output_buffer_bytes = 64 << 10;

}  // namespace

char *command_output(int &slot, const char *format, ...) {
  if (slot == 0) {
    for (slot = 1; slot < 10; slot++)
      if (!command_slots[slot].stream) break;
    if (slot == 10) {
      zlog(1, "*** command_output(), parallel usage > 9 \n");
      return nullptr;
    }
    char command[9999];
    va_list args;
    va_start(args, format);
    vsnprintf(command, sizeof command, format, args);
    va_end(args);
    fflush(nullptr);
    errno = 0;
    FILE *stream = popen(command, "r");
    if (!stream) {
      command_slots[slot].status = errno;
      zlog(1, "*** command_output: %s\n %s\n", command, strerror(errno));
      return nullptr;
    }
    // a pipe's default stdio buffer is one page: reading a long output
    // then costs a system call per 4 KB
    setvbuf(stream, nullptr, _IOFBF, output_buffer_bytes);
    command_slots[slot].stream = stream;
    command_slots[slot].status = -1;
  }
  if (slot < 1 || slot > 9 || !command_slots[slot].stream) return nullptr;

  command_slot &s = command_slots[slot];
  char line[9999];
  if (read_line_trimmed(line, sizeof line, s.stream, 1)) return zstrdup(line);
  s.status = pclose(s.stream);
  s.stream = nullptr;
  return nullptr;
}

int command_status(int slot) {
  if (slot < 0 || slot > 9) return 255;
  return (command_slots[slot].status >> 8) & 0xff;
}

int command_close(int slot) {
  if (slot < 1 || slot > 9) return 0;
  command_slot &s = command_slots[slot];
  if (s.stream) {
    s.status = pclose(s.stream);
    s.stream = nullptr;
  }
  return 0;
}

int copy_file(const char *source, const char *destination) {
  return zshell(nullptr, "cp -f -p %s %s", shell_quote(source).c_str(), shell_quote(destination).c_str());
}

void pump_ui_events(int n) {
  static int counter = 0;
  if (n != 0) {
    if (++counter < n) return;
    counter = 0;
  }
  if (!on_main_thread()) return;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}
