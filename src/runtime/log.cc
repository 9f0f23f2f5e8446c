// Log lines on standard output and the backtrace dump into the log.

#include <execinfo.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "zapp/runtime.h"

int zlog_level = 2;

void zlog(int level, const char *format, ...) {
  if (level > zlog_level) return;
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  fflush(stdout);
}

void log_backtrace() {
  void *frames[100];
  int n = backtrace(frames, 100);
  fflush(stdout);
  backtrace_symbols_fd(frames, n, STDOUT_FILENO);
}
