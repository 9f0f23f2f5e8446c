// Child-process runner, temporary folders and stand-in programs for tests.

#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

double monotonic_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Collects the child's output until the pipe closes or the time runs out,
// then reaps it. The pipe closes when the child and everything it started
// are gone (zexit kills the whole group).
ChildResult collect(pid_t pid, int fd, double timeout_seconds) {
  ChildResult result;
  double deadline = monotonic_seconds() + timeout_seconds;
  char buffer[4096];
  for (;;) {
    double left = deadline - monotonic_seconds();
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
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return result;
    if (monotonic_seconds() > deadline) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(2000);
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

ChildResult run_in_child(const std::function<void()> &body, double timeout_seconds) {
  fflush(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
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

bool path_exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}
