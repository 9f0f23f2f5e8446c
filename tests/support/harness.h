// Test harness: child-process runner for code that ends the process, a
// temporary HOME per test, and stand-in programs on PATH that record their
// arguments.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "zapp/runtime.h"  // kExitFatal

// Seconds on the monotonic clock (CLOCK_MONOTONIC), for deadlines and for
// measuring how long something took. Any thread.
double now_seconds();

struct ChildResult {
  bool exited = false;     // ended through exit/_exit
  int status = -1;         // exit status when exited
  int signal = 0;          // terminating signal otherwise
  bool timed_out = false;  // killed by the runner after the time-out
  std::string output;      // everything written to stdout and stderr
};

// Exit status of a child whose body returned but left leaks behind (only
// in builds with AddressSanitizer, which then prints the leak report).
constexpr int kChildLeaked = 23;

// Runs `body` in a forked child that first makes itself a process-group
// leader (setpgid(0, 0)), with stdout and stderr captured. When `body`
// returns, the child exits with status 0 (kChildLeaked under ASan when a
// leak check finds memory nothing points to any more). The whole group is killed after
// `timeout_seconds`. Safe for code that reaches zexit or zappcrash.
ChildResult run_in_child(const std::function<void()> &body, double timeout_seconds = 60);

// run_in_child for code that may write a crash report: the child works in
// its own temporary folder with a temporary HOME and the stand-ins on PATH,
// so zbacktrace, zappcrash and the desktop copy land in folders that are
// removed afterwards.
ChildResult run_in_crash_child(const std::function<void()> &body, double timeout_seconds = 60);

// ---- Calls that end the process ------------------------------------------
//
// A call that must end the process runs in crash_in_child; the result is
// judged by ended_through_zappcrash or ended_through_zexit, which give the
// child's whole output on failure:
//
//   EXPECT_TRUE(ended_through_zappcrash(crash_in_child([] { zlist_get(list, -1); }),
//                                       " zlist_get() invalid Nth: -1 \n"));

// Written by crash_in_child when the call returned instead of ending the
// process.
inline constexpr const char *kCallReturned = "[the call returned to the test]\n";

// run_in_crash_child for `call`; when `call` returns, the child writes
// kCallReturned and exits with status 0.
ChildResult crash_in_child(const std::function<void()> &call, double timeout_seconds = 60);

// Success when the child ended through zappcrash with `message`: it did
// not time out, it exited with zexit's fatal status (kExitFatal), its
// output holds "zappcrash: " and `message` and not kCallReturned.
testing::AssertionResult ended_through_zappcrash(const ChildResult &r, const std::string &message);

// Success when the child ended through zexit with `message`: not timed out,
// exited with `status`, "zexit: <message>\n" in its
// output (just "zexit\n" for an empty message) and not kCallReturned.
testing::AssertionResult ended_through_zexit(const ChildResult &r, const std::string &message, int status = kExitFatal);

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

// ---- Programs started in the background --------------------------------------

// A started program: its own process group, stdin from /dev/null (so the
// installer writes its log file). Its stdout and stderr go to
// `output_path` when one is given (appended), else to a pipe that
// wait_for_output and finish read; a program that writes much more than a
// pipe holds (64 KiB) stalls until they are called.
//
//   Process app({image, "wait"}, {"TMPDIR=" + tmp.path()});
//   ASSERT_TRUE(app.wait_for_output("ready", 30)) << app.output();
//   kill(app.pid(), SIGTERM);
//   ChildResult r = app.finish(30);
class Process {
public:
  // Starts argv[0] (searched on PATH) with the environment overrides
  // ("NAME=value", or "NAME" to unset) in `cwd` (empty: unchanged).
  Process(const std::vector<std::string> &argv, const std::vector<std::string> &env,
          const std::string &output_path = "", const std::string &cwd = "");
  // Ends what is still running (see terminate) and reaps it.
  ~Process();
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;

  pid_t pid() const { return pid_; }
  // Waits up to `timeout` seconds for the process to end. True when it
  // ended; its status is then in exited()/status()/signal().
  bool wait(double timeout);
  bool exited() const { return exited_; }
  int status() const { return status_; }
  int signal() const { return signal_; }
  // Sends SIGTERM to the process, waits a little, then SIGKILL to it and to
  // every process it started that is still alive (found through /proc).
  void terminate();

  // Without an output file: reads the output until it holds `text` (with
  // an empty `text`: until every writer has closed the pipe), false when
  // `seconds` run out first.
  bool wait_for_output(const std::string &text, double seconds);
  // What has been read from the pipe so far.
  const std::string &output() const { return output_; }
  // Reads the output to its end and reaps the program within `seconds`;
  // after that time the whole process group is killed (timed_out set).
  ChildResult finish(double seconds);

private:
  pid_t pid_ = -1;
  int pipe_ = -1;  // read end of the output pipe, -1 once closed
  std::string output_;
  bool done_ = false, exited_ = false;
  int status_ = -1, signal_ = 0;
};

// Pids of the living descendants of `pid` (children first).
std::vector<pid_t> descendants(pid_t pid);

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
// Entries of a folder besides "." and ".."; -1 when it cannot be read.
int entries_in(const std::string &folder);

