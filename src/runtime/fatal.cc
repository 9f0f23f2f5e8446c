// The orderly fatal exit zexit, which ends the whole process group, and the
// handlers that turn fatal signals into zexit or a crash report.

#include <signal.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "zapp/runtime.h"
#include "zapp/threads.h"

void zexit(const char *format, ...) {
  if (format) {
    char message[200];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    zlog(1, "zexit: %s\n", message);
  } else {
    zlog(1, "zexit\n");
  }
  fflush(nullptr);
  kill(0, SIGKILL);
  sleep_seconds(1);
  exit(-1);
}

void catch_signals() {
  struct sigaction action {};
  action.sa_handler = signal_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int s : {SIGTERM, SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT}) sigaction(s, &action, nullptr);
}

void signal_handler(int signal) {
  if (signal == SIGTERM) zexit("TERMINATED");
  const char *name = "unknown";
  switch (signal) {
    case SIGSEGV: name = "segment fault"; break;
    case SIGILL: name = "illegal operation"; break;
    case SIGFPE: name = "arithmetic exception"; break;
    case SIGBUS: name = "bus error (bad memory)"; break;
    case SIGABRT: name = "abort"; break;
  }
  zappcrash("fatal signal: %s", name);
  exit(0);
}
