// Log lines on standard output and the backtrace dump into the log.

#include <execinfo.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "zapp/runtime.h"

// Messages with a level above this are dropped, so at the default of 2 a zlog(1, ...) line is
// printed and a zlog(3, ...) line is not.
int zlog_level = 2;

namespace {
std::mutex capture_lock;
bool capturing = false;  // under capture_lock
std::string captured;    // under capture_lock
}  // namespace

// The captured copy is cut to 999 bytes by the fixed line buffer, while standard output gets the
// full text.
void zlog(int level, const char *format, ...) {
  if (level > zlog_level) return;
  va_list args;
  va_start(args, format);
  {
    std::lock_guard<std::mutex> hold(capture_lock);
    if (capturing) {
      va_list copy;
      // The copy is needed because args is read again by vprintf below, and a va_list cannot be
      // walked twice.
      va_copy(copy, args);
      char line[1000];
      vsnprintf(line, sizeof line, format, copy);
      va_end(copy);
      captured += line;
    }
  }
  vprintf(format, args);
  va_end(args);
  fflush(stdout);
}

void zlog_capture(bool on) {
  std::lock_guard<std::mutex> hold(capture_lock);
  // The earlier capture is cleared only on a switch from off to on, so turning capture on twice
  // keeps what was gathered.
  if (on && !capturing) captured.clear();
  capturing = on;
}

std::string zlog_captured() {
  std::lock_guard<std::mutex> hold(capture_lock);
  return captured;
}

void log_backtrace() {
  void *frames[100];
  int n = backtrace(frames, 100);
  fflush(stdout);
  backtrace_symbols_fd(frames, n, STDOUT_FILENO);
}
