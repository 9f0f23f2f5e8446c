// Child-process runner, temporary folders and stand-in programs for tests.

#include "harness.h"

#include "zapp/runtime.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZAPP_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAPP_LEAK_CHECK 1
#endif
#endif
#ifdef ZAPP_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// Children end with _exit, which skips the leak check LSan runs at exit;
// run it here instead. A child that leaked ends with kChildLeaked. Only
// for a child forked by the main thread: forked by another thread, the
// child no longer sees the main thread's stack as a stack, and everything
// the test keeps there would count as leaked.
static void check_child_leaks(bool forked_by_main_thread) {
#ifdef ZAPP_LEAK_CHECK
  if (forked_by_main_thread && __lsan_do_recoverable_leak_check()) {
    fflush(nullptr);
    _exit(kChildLeaked);
  }
#else
  (void)forked_by_main_thread;
#endif
}

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

namespace {

// Waits until the child `pid` has ended and reaps it: 1 when reaped (its
// wait status in `status`), 0 when `deadline` (now_seconds) passed first,
// -1 when it is no child of ours. Sleeps on a pidfd where the kernel has
// them rather than polling.
int reap_by(pid_t pid, double deadline, int &status) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int reaped = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) {
      reaped = r == pid ? 1 : -1;
      break;
    }
    double left = deadline - now_seconds();
    if (left <= 0) break;
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left * 1000) + 1);
    } else {
      usleep(2000);
    }
  }
  if (fd >= 0) close(fd);
  return reaped;
}

void note_status(int status, ChildResult &result) {
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

// True while `pid` exists and is not a zombie (an adopted process may be
// reaped late by whoever adopted it).
bool alive(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE *f = fopen(path.c_str(), "r");
  if (!f) return false;
  char line[1024] = "";
  if (!fgets(line, sizeof line, f)) line[0] = 0;
  fclose(f);
  const char *close = strrchr(line, ')');
  return close && close[1] == ' ' && close[2] != 'Z' && close[2] != 0;
}

// Collects the child's output until the pipe closes or the time runs out,
// then reaps it. The pipe closes when the child and everything it started
// are gone (zexit kills the whole group).
ChildResult collect(pid_t pid, int fd, double timeout_seconds) {
  ChildResult result;
  double deadline = now_seconds() + timeout_seconds;
  char buffer[4096];
  for (;;) {
    double left = deadline - now_seconds();
    if (left <= 0) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, got);
  }
  close(fd);
  int status = 0;
  // The child may outlive its pipe briefly (or keep it open in a grandchild
  // that was detached); wait for it within what is left of the time-out.
  int reaped = reap_by(pid, deadline, status);
  if (reaped < 0) return result;
  if (reaped == 0) {
    result.timed_out = true;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  note_status(status, result);
  return result;
}

}  // namespace

ChildResult run_in_child(const std::function<void()> &body, double timeout_seconds) {
  fflush(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  const bool main_thread = gettid() == getpid();
  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    setpgid(0, 0);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    body();
    fflush(nullptr);
    check_child_leaks(main_thread);
    _exit(0);
  }
  setpgid(pid, pid);
  close(fds[1]);
  return collect(pid, fds[0], timeout_seconds);
}

ChildResult run_in_crash_child(const std::function<void()> &body, double timeout_seconds) {
  TempDir work;
  TempHome home;
  StandIns standins;
  return run_in_child(
      [&] {
        if (chdir(work.path().c_str()) != 0) _exit(3);
        body();
      },
      timeout_seconds);
}

ChildResult crash_in_child(const std::function<void()> &call, double timeout_seconds) {
  return run_in_crash_child(
      [&] {
        call();
        fputs(kCallReturned, stdout);
        fflush(stdout);
        _exit(0);
      },
      timeout_seconds);
}

namespace {

// The checks both fatal exits share; `marker` is the text the exit must
// have logged.
testing::AssertionResult ended_through(const ChildResult &r, const char *how, int status, const std::string &marker,
                                       const std::string &message) {
  const char *fault = nullptr;
  if (r.timed_out)
    fault = "timed out";
  else if (r.output.find(kCallReturned) != std::string::npos)
    fault = "the call returned";
  else if (!r.exited || r.status != status)
    fault = "it did not end with the exit's status";
  else if (r.output.find(marker) == std::string::npos)
    fault = "the output lacks the exit's own line";
  else if (r.output.find(message) == std::string::npos)
    fault = "the output lacks the message";
  if (!fault) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "expected an end through " << how << " with " << testing::PrintToString(message) << " and status "
          << status << ", but " << fault << " (";
  if (r.exited)
    failure << "exit status " << r.status;
  else
    failure << "signal " << r.signal;
  return failure << "); output:\n" << r.output;
}

}  // namespace

testing::AssertionResult ended_through_zappcrash(const ChildResult &r, const std::string &message) {
  return ended_through(r, "zappcrash", kExitFatal, "zappcrash: ", message);
}

testing::AssertionResult ended_through_zexit(const ChildResult &r, const std::string &message, int status) {
  std::string line = message.empty() ? "zexit\n" : "zexit: " + message + "\n";
  return ended_through(r, "zexit", status, line, line);
}

void exec_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                  const std::string &cwd) {
  for (const auto &e : env) {
    auto eq = e.find('=');
    if (eq == std::string::npos)
      unsetenv(e.c_str());
    else
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  int devnull = open("/dev/null", O_RDONLY);  // no terminal on stdin
  if (devnull >= 0) dup2(devnull, 0);
  std::vector<char *> args;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

ChildResult run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                        double timeout_seconds, const std::string &cwd) {
  return run_in_child([&] { exec_program(argv, env, cwd); }, timeout_seconds);
}

// ---- Process -------------------------------------------------------------------

Process::Process(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                 const std::string &output_path, const std::string &cwd) {
  fflush(nullptr);
  int fds[2] = {-1, -1};
  if (output_path.empty() && pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    int out = output_path.empty() ? fds[1] : open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) dup2(out, 1), dup2(out, 2);
    exec_program(argv, env, cwd);
  }
  if (pid_ > 0) setpgid(pid_, pid_);
  if (fds[1] >= 0) close(fds[1]);
  pipe_ = fds[0];
  if (pid_ < 0 && pipe_ >= 0) close(pipe_), pipe_ = -1;
}

Process::~Process() {
  if (pid_ > 0 && !done_) terminate();
  if (pipe_ >= 0) close(pipe_);
}

bool Process::wait(double timeout) {
  if (done_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  if (reap_by(pid_, now_seconds() + timeout, status) != 1) return false;
  done_ = true;
  ChildResult r;
  note_status(status, r);
  exited_ = r.exited;
  status_ = r.status;
  signal_ = r.signal;
  return true;
}

void Process::terminate() {
  if (pid_ <= 0 || done_) return;
  std::vector<pid_t> family = descendants(pid_);
  kill(pid_, SIGTERM);
  if (wait(5)) {
    // what it started should end with it; give stragglers a moment
    for (int i = 0; i < 200; i++) {
      bool any = false;
      for (pid_t p : family) any = any || alive(p);
      if (!any) return;
      usleep(10000);
    }
  }
  for (pid_t p : family)
    if (alive(p)) kill(p, SIGKILL);
  if (!done_) kill(-pid_, SIGKILL);  // the group is still ours while its leader is unreaped
  kill(pid_, SIGKILL);
  wait(5);
}

bool Process::wait_for_output(const std::string &text, double seconds) {
  double deadline = now_seconds() + seconds;
  while (text.empty() || output_.find(text) == std::string::npos) {
    double left = deadline - now_seconds();
    if (left <= 0 || pipe_ < 0) return false;
    pollfd p{pipe_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(pipe_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(pipe_);
      pipe_ = -1;
      return text.empty() || output_.find(text) != std::string::npos;
    }
    output_.append(buffer, n);
  }
  return true;
}

ChildResult Process::finish(double seconds) {
  double deadline = now_seconds() + seconds;
  wait_for_output("", seconds);
  ChildResult r;
  if (!wait(std::max(0.0, deadline - now_seconds()))) {
    r.timed_out = true;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    wait(5);
  }
  r.output = output_;
  r.exited = exited_;
  r.status = status_;
  r.signal = signal_;
  return r;
}

std::vector<pid_t> descendants(pid_t pid) {
  std::multimap<pid_t, pid_t> children;  // parent -> child
  if (DIR *proc = opendir("/proc")) {
    while (dirent *e = readdir(proc)) {
      pid_t p = atoi(e->d_name);
      if (p <= 0) continue;
      std::string stat_path = std::string("/proc/") + e->d_name + "/stat";
      FILE *f = fopen(stat_path.c_str(), "r");
      if (!f) continue;
      char line[1024] = "";
      if (!fgets(line, sizeof line, f)) line[0] = 0;
      fclose(f);
      // the parent pid follows the command name in parentheses and the state
      const char *close = strrchr(line, ')');
      int parent = 0;
      char state = 0;
      if (close && sscanf(close + 1, " %c %d", &state, &parent) == 2) children.emplace(parent, p);
    }
    closedir(proc);
  }
  std::vector<pid_t> out;
  std::vector<pid_t> queue = {pid};
  for (size_t i = 0; i < queue.size(); i++) {
    auto range = children.equal_range(queue[i]);
    for (auto it = range.first; it != range.second; ++it) {
      out.push_back(it->second);
      queue.push_back(it->second);
    }
  }
  return out;
}

// ---- Temporary folders and stand-ins ------------------------------------------

TempDir::TempDir() {
  const char *base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/zapp-test.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) abort();
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // make read-only folders made by tests removable again
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
  }
  chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ec);
}

TempHome::TempHome() {
  const char *old = getenv("HOME");
  had_home_ = old != nullptr;
  if (old) old_home_ = old;
  setenv("HOME", dir_.path().c_str(), 1);
}

TempHome::~TempHome() {
  if (had_home_)
    setenv("HOME", old_home_.c_str(), 1);
  else
    unsetenv("HOME");
}

StandIns::StandIns() {
  record_path_ = dir_ / "record";
  write_file(record_path_, "");
  const char *path = getenv("PATH");
  old_path_ = path ? path : "";
  const char *log = getenv("STANDIN_RECORD");
  old_log_ = log ? log : "";
  setenv("PATH", (std::string(ZAPP_TEST_STANDINS) + ":" + old_path_).c_str(), 1);
  setenv("STANDIN_RECORD", record_path_.c_str(), 1);
}

StandIns::~StandIns() {
  setenv("PATH", old_path_.c_str(), 1);
  if (old_log_.empty())
    unsetenv("STANDIN_RECORD");
  else
    setenv("STANDIN_RECORD", old_log_.c_str(), 1);
}

std::string StandIns::record() const { return read_file(record_path_); }

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

int entries_in(const std::string &folder) {
  DIR *dir = opendir(folder.c_str());
  if (!dir) return -1;
  int n = 0;
  while (dirent *e = readdir(dir))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) n++;
  closedir(dir);
  return n;
}

bool path_exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}
