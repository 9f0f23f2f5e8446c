// Test harness: child-process runner for code that ends the process, a
// temporary HOME per test, and stand-in programs on PATH that record their
// arguments.
#pragma once

#include <functional>
#include <vector>
#include <string>

struct ChildResult {
  bool exited = false;     // ended through exit/_exit
  int status = -1;         // exit status when exited
  int signal = 0;          // terminating signal otherwise
  bool timed_out = false;  // killed by the runner after the time-out
  std::string output;      // everything written to stdout and stderr
};

// Runs `body` in a forked child that first makes itself a process-group
// leader (setpgid(0, 0)), with stdout and stderr captured. When `body`
// returns, the child exits with status 0. The whole group is killed after
// `timeout_seconds`. Safe for code that reaches zexit or zappcrash.
ChildResult run_in_child(const std::function<void()> &body, double timeout_seconds = 60);

// run_in_child for code that may write a crash report: the child works in
// its own temporary folder with a temporary HOME and the stand-ins on PATH,
// so zbacktrace, zappcrash and the desktop copy land in folders that are
// removed afterwards.
ChildResult run_in_crash_child(const std::function<void()> &body, double timeout_seconds = 60);

// Runs a program (argv[0] searched on PATH) as a group leader with optional
// environment overrides ("NAME=value", or "NAME" to unset), captures its
// output, waits with a time-out.
ChildResult run_program(const std::vector<std::string> &argv,
                        const std::vector<std::string> &env = {},
                        double timeout_seconds = 60, const std::string &cwd = "");

// For a forked child: applies the environment overrides ("NAME=value", or
// "NAME" to unset), changes to `cwd` when given (exit 126 on failure), puts
// /dev/null on standard input and executes argv (searched on PATH). Exits
// with 127 when the program cannot be started.
[[noreturn]] void exec_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                               const std::string &cwd);

// A fresh temporary folder; removed with its content on destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }
private:
  std::string path_;
};

// Points HOME at a fresh temporary folder for the lifetime of the object
// and restores the previous HOME afterwards.
class TempHome {
public:
  TempHome();
  ~TempHome();
  const std::string &path() const { return dir_.path(); }
  std::string operator/(const std::string &name) const { return dir_ / name; }
private:
  TempDir dir_;
  std::string old_home_;
  bool had_home_ = false;
};

// Puts the stand-in programs (xmessage, lsb_release, xdg-user-dir, browsers,
// ...) first on PATH; each appends "name [arg1] [arg2]..." as one line to
// the record file. Restores PATH on destruction.
class StandIns {
public:
  StandIns();
  ~StandIns();
  std::string record() const;             // whole record file
  const std::string &record_path() const { return record_path_; }
  const std::string &folder() const { return dir_.path(); }
private:
  TempDir dir_;
  std::string record_path_;
  std::string old_path_;
  std::string old_log_;
};

// File helpers for assertions.
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &content);
bool path_exists(const std::string &path);
