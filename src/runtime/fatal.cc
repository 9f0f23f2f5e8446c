// The orderly fatal exit zexit, which ends the whole process group, and the
// handlers that turn fatal signals into zexit or a crash report.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "zapp/runtime.h"
#include "zapp/threads.h"

namespace {

std::atomic<zexit_notice_func> zexit_notice{nullptr};

// Rounds of killing before giving up on processes that keep appearing.
constexpr int kKillRounds = 500;

// The process group and state of process `pid` from /proc/<pid>/stat;
// false when it is gone or unreadable.
bool group_and_state(pid_t pid, pid_t *group, char *state) {
  char path[40], text[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE *f = fopen(path, "r");
  if (!f) return false;
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  const char *close = strrchr(text, ')');  // the command name may hold anything
  int ppid = 0, pgrp = 0;
  if (!close || sscanf(close + 1, " %c %d %d", state, &ppid, &pgrp) != 3) return false;
  *group = pgrp;
  return true;
}

// Sends SIGKILL to every other live process of our process group, round
// after round, until none is left (a process may have started another one
// before its signal arrived). Zombies are dead already. Returns false when
// /proc cannot be read.
bool kill_rest_of_group() {
  pid_t self = getpid(), group = getpgrp();
  for (int round = 0; round < kKillRounds; round++) {
    DIR *proc = opendir("/proc");
    if (!proc) return false;
    int alive = 0;
    while (dirent *e = readdir(proc)) {
      pid_t pid = static_cast<pid_t>(atoi(e->d_name));
      pid_t pgrp = 0;
      char state = 0;
      if (pid <= 0 || pid == self || !group_and_state(pid, &pgrp, &state)) continue;
      if (pgrp != group || state == 'Z' || state == 'X') continue;
      kill(pid, SIGKILL);
      alive++;
    }
    closedir(proc);
    if (alive == 0) return true;
    usleep(1000);
  }
  return true;
}

[[noreturn]] void zexit_with(int status, const char *format, va_list args) {
  char message[200] = "";
  if (format) {
    vsnprintf(message, sizeof message, format, args);
    zlog(1, "zexit: %s\n", message);
  } else {
    zlog(1, "zexit\n");
  }
  if (zexit_notice_func notice = zexit_notice.load()) notice(status, message);
  fflush(nullptr);
  if (!kill_rest_of_group()) {
    kill(0, SIGKILL);  // without /proc: the old way, ourselves included
    sleep_seconds(1);
  }
  // _exit: other threads may still be inside GTK or a command; no
  // destructors and exit handlers run behind their backs
  _exit(status);
}

}  // namespace

void set_zexit_notice(zexit_notice_func notice) { zexit_notice.store(notice); }

void zexit(const char *format, ...) {
  va_list args;
  va_start(args, format);
  zexit_with(format ? kExitFatal : kExitOrderly, format, args);
}

void zexit_status(int status, const char *format, ...) {
  va_list args;
  va_start(args, format);
  zexit_with(status, format, args);
}

void catch_signals() {
  struct sigaction action {};
  action.sa_handler = signal_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int s : {SIGTERM, SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT}) sigaction(s, &action, nullptr);
}

void signal_handler(int signal) {
  if (signal == SIGTERM) zexit_status(kExitTerminated, "TERMINATED");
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
