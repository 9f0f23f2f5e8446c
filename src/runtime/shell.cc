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

constexpr size_t output_buffer_bytes = 64 << 10;
// Lines are handed out as fgets into a buffer of this size would cut them:
// at most this minus one bytes, the newline included.
constexpr size_t output_line_bytes = 9999;

// The output is read from the pipe's descriptor in large blocks and cut
// into lines in place, so a line costs one scan and one copy (stdio's
// fgets copies each line twice and locks the stream per call). The FILE is
// kept only for pclose.
struct command_slot {
  FILE *stream = nullptr;  // null when free
  int status = 0;          // -1 running; wait status; or errno after a failed start
  char *buffer = nullptr;  // output_buffer_bytes, while the slot is in use
  size_t start = 0, end = 0;  // unread bytes are buffer[start, end)
  bool at_end = false;        // the pipe reported end of file or an error

  // The next piece of output as fgets(line, output_line_bytes) returns it,
  // set in [piece, piece + length); false at the end of the output.
  bool next_piece(const char *&piece, size_t &length);
  void release();
};

bool command_slot::next_piece(const char *&piece, size_t &length) {
  constexpr size_t most = output_line_bytes - 1;
  for (;;) {
    size_t have = end - start;
    const char *newline = static_cast<const char *>(memchr(buffer + start, '\n', have < most ? have : most));
    if (newline || have >= most || (at_end && have > 0)) {
      length = newline ? static_cast<size_t>(newline - (buffer + start)) + 1 : (have < most ? have : most);
      piece = buffer + start;
      start += length;
      return true;
    }
    if (at_end) return false;
    if (start > 0) {  // keep the partial line at the front, then fill behind it
      memmove(buffer, buffer + start, have);
      start = 0;
      end = have;
    }
    ssize_t got = read(fileno(stream), buffer + end, output_buffer_bytes - end);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0)
      at_end = true;
    else
      end += static_cast<size_t>(got);
  }
}

void command_slot::release() {
  status = pclose(stream);
  stream = nullptr;
  free(buffer);
  buffer = nullptr;
  start = end = 0;
  at_end = false;
}

command_slot command_slots[10];  // slot 0 is never handed out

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
    command_slots[slot].stream = stream;
    command_slots[slot].status = -1;
    command_slots[slot].buffer = static_cast<char *>(malloc(output_buffer_bytes));
    if (!command_slots[slot].buffer) zexit("OUT OF MEMORY");
  }
  if (slot < 1 || slot > 9 || !command_slots[slot].stream) return nullptr;

  command_slot &s = command_slots[slot];
  const char *piece;
  size_t length;
  if (!s.next_piece(piece, length)) {
    s.release();
    return nullptr;
  }
  // As a C string the piece ends at its first NUL; then trailing blanks
  // and control characters go (a byte >= 0x80 stops the trimming).
  if (const void *nul = memchr(piece, 0, length)) length = static_cast<size_t>(static_cast<const char *>(nul) - piece);
  while (length > 0) {
    signed char c = static_cast<signed char>(piece[length - 1]);
    if (c <= 0 || c > ' ') break;
    length--;
  }
  char *line = static_cast<char *>(zmem_alloc(length + 1));
  memcpy(line, piece, length);
  return line;
}

int command_status(int slot) {
  if (slot < 0 || slot > 9) return 255;
  return (command_slots[slot].status >> 8) & 0xff;
}

int command_close(int slot) {
  if (slot < 1 || slot > 9) return 0;
  command_slot &s = command_slots[slot];
  if (s.stream) s.release();
  return 0;
}

int copy_file(const char *source, const char *destination) {
  // "--": a relative name beginning with '-' is a file, not an option
  return zshell(nullptr, "cp -f -p -- %s %s", shell_quote(source).c_str(), shell_quote(destination).c_str());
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
