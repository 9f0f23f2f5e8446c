// zexit, crash reports, fatal signals, the trace ring, line reading and
// the xmessage fallback. Everything that ends the process runs in a child
// that leads its own process group.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <cstring>

#include "harness.h"
#include "zapp/process.h"
#include "zapp/files.h"
#include "zapp/runtime.h"
#include "zapp/shell.h"
#include "runtime/crash_internal.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(Zexit, NullFormatLogsBareLineAndEndsInOrder) {
  auto r = run_in_child([] { zexit(nullptr); });
  EXPECT_EQ(r.output, "zexit\n");
  EXPECT_TRUE(r.exited && r.status == kExitOrderly) << r.signal;
}

// The process ends with the status of the kind of end, not "Killed", and
// every command it started ends with it: a background sleep that would
// hold the output pipe open, and one that left the pipe but stayed in the
// group, whose pid is checked directly.
TEST(Zexit, EndsWithItsStatusAndNoCommandSurvives) {
  struct Case {
    const char *what;
    std::function<void()> end;
    int status;
  } cases[] = {
      {"orderly", [] { zexit_status(kExitOrderly, "appimage uninstalled"); }, kExitOrderly},
      {"fatal", [] { zexit("cannot create %s", "/x"); }, kExitFatal},
      {"terminated", [] { raise(SIGTERM); }, kExitTerminated},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    std::string pidfile = work / "pid";
    auto r = run_in_child(
        [&] {
          catch_signals();
          zshell(nullptr, "sleep 30 &");
          zshell(nullptr, "sleep 31 >/dev/null 2>&1 </dev/null & echo $! > %s", pidfile.c_str());
          c.end();
        },
        20);
    EXPECT_FALSE(r.timed_out) << "a command kept the output open";
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, c.status) << r.output;
    pid_t sleeper = atoi(read_file(pidfile).c_str());
    ASSERT_GT(sleeper, 0);
    std::string stat = read_file("/proc/" + std::to_string(sleeper) + "/stat");
    bool gone = stat.empty() || stat.find(") Z") != std::string::npos;  // absent or a zombie
    EXPECT_TRUE(gone) << "sleep survived: " << stat;
  }
}

TEST(Zexit, KillsCommandsStartedByTheProcess) {
  // A background command keeps the output pipe open: if zexit left it
  // alive the runner would reach its time-out.
  auto r = run_in_child(
      [] {
        zshell(nullptr, "sleep 30 &");
        zexit("stop %d", 7);
      },
      20);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.output, "zexit: stop 7\n");
}

TEST(Zexit, MessageIsCutAt199Bytes) {
  auto r = run_in_child([] { zexit("%s", std::string(500, 'm').c_str()); });
  EXPECT_EQ(r.output, "zexit: " + std::string(199, 'm') + "\n");
}

// A real invalid write, at an address the sanitizers do not treat as null.
[[gnu::noinline]] void crash_here(uintptr_t address) {
  volatile uintptr_t hidden = address;
  *reinterpret_cast<volatile int *>(hidden) = 1;
}

// Runs `body` in a crash-report child with its own working folder, HOME
// and stand-ins; returns the child's result and the report on the desktop.
struct CrashRun {
  ChildResult result;
  std::string report;
  bool left_files = false;
};

CrashRun crash_run(const std::function<void()> &body) {
  TempDir work;
  TempHome home;
  StandIns standins;
  CrashRun run;
  run.result = run_in_child(
      [&] {
        if (chdir(work.path().c_str()) != 0) _exit(3);
        snprintf(app_name_release, sizeof app_name_release, "crashtest-2.5");
        catch_signals();
        body();
      },
      60);
  run.report = read_file(home / "Desktop/crashtest-2.5-zappcrash");
  run.left_files = path_exists(work / "zbacktrace") || path_exists(work / "zappcrash");
  return run;
}

TEST(Zappcrash, FatalSignalWritesReportWithSourcePositions) {
  auto run = crash_run([] { crash_here(8); });
  EXPECT_TRUE(run.result.exited && run.result.status == kExitFatal) << run.result.output;
  EXPECT_THAT(run.report, HasSubstr("\n*** zappcrash: x86_64 Debian GNU/Linux crashtest-2.5 Jul 16 2022 12:00:00 "
                       "fatal signal: segment fault \n"));
  EXPECT_THAT(run.report, HasSubstr(std::string("*** please send this crash report to ") + contact_address +
                                       " *** \n"));
  EXPECT_THAT(run.report, HasSubstr("*** if you can, please explain how to repeat this problem *** \n"));
  EXPECT_THAT(run.report, HasSubstr("--- "));
  EXPECT_THAT(run.report, HasSubstr("fatal_test.cc:"));
  EXPECT_THAT(run.result.output, HasSubstr("zexit: Zexit zappcrash\n"));
  EXPECT_THAT(run.result.output, HasSubstr("*** zappcrash:"));  // report also reaches the log
  EXPECT_FALSE(run.left_files);
}

TEST(Zappcrash, SignalNamesInCrashLine) {
  struct Case {
    int signal;
    const char *name;
  } cases[] = {{SIGILL, "illegal operation"}, {SIGFPE, "arithmetic exception"},
               {SIGBUS, "bus error (bad memory)"}, {SIGABRT, "abort"}};
  for (const auto &c : cases) {
    auto run = crash_run([&] { raise(c.signal); });
    EXPECT_THAT(run.report, HasSubstr(std::string("fatal signal: ") + c.name + " \n")) << c.name;
  }
}

TEST(Zappcrash, SourcePositionIsTheRawFirstLineOfAddr2line) {
  // The length test counts the line end: a 9-character position is kept,
  // an 8-character answer such as "??:0" padding is not.
  struct Case {
    const char *answer;  // printed by the stand-in addr2line
    bool kept;
  } cases[] = {{"main.c:12\n", true}, {"main.c:1\n", false}, {"main.c:12 \nsecond\n", true}};
  for (const auto &c : cases) {
    TempDir bin;
    write_file(bin / "addr2line", std::string("#!/bin/sh\nprintf '") + c.answer + "'\n");
    chmod((bin / "addr2line").c_str(), 0755);
    auto run = crash_run([&] {
      std::string path = bin.path() + ":" + getenv("PATH");
      setenv("PATH", path.c_str(), 1);
      crash_here(8);
    });
    std::string answer = c.answer;
    std::string first = answer.substr(0, answer.find('\n'));
    testing::Matcher<std::string> first_frame = HasSubstr("\n--- " + first + " \n");
    EXPECT_THAT(run.report, c.kept ? first_frame : Not(first_frame)) << c.answer;
    if (!c.kept) {
      EXPECT_THAT(run.report, Not(HasSubstr("--- "))) << c.answer << run.report;
    }
    EXPECT_THAT(run.report, Not(HasSubstr("second")));
  }
}

TEST(Zappcrash, SecondCallReturnsAtOnce) {
  // A crash inside the report (here: a nested call) must not loop.
  auto r = run_in_child([] {
    zappcrash_test_mark_started();  // as if a first report were being written
    zappcrash("second");
    printf("returned\n");
  });
  EXPECT_EQ(r.output, "returned\n");
}

TEST(SignalHandler, TermEndsThroughZexit) {
  auto r = run_in_child([] {
    catch_signals();
    raise(SIGTERM);
    printf("survived\n");
  });
  EXPECT_EQ(r.output, "zexit: TERMINATED\n");
}

TEST(SignalHandler, SignalDuringReportExitsZero) {
  auto r = run_in_child([] {
    zappcrash_test_mark_started();
    signal_handler(SIGSEGV);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
}

TEST(Trace, RingKeepsNewestFiftyNewestFirst) {
  TempDir work;
  auto r = run_in_child([&] {
    if (chdir(work.path().c_str()) != 0) _exit(3);
    tracedump();  // before any trace: header only
    for (int line = 1; line <= 51; line++) {
      trace("file.cc", "func", line, nullptr);
      trace("file.cc", "func", line, nullptr);  // repeat is not recorded
    }
    tracedump();
  });
  std::string header = " *** tracedump *** \n";
  ASSERT_TRUE(r.output.rfind(header + header, 0) == 0) << r.output;
  std::string dump = read_file(work / "tracedump");
  std::string expected = header;
  for (int line = 51; line >= 2; line--) expected += "TRACE file.cc func " + std::to_string(line) + " (nil) \n";
  EXPECT_EQ(dump, expected);
  EXPECT_EQ(r.output, header + expected);
}

TEST(Trace, TextsAreCut) {
  TempDir work;
  auto r = run_in_child([&] {
    if (chdir(work.path().c_str()) != 0) _exit(3);
    trace(std::string(150, 's').c_str(), std::string(80, 'f').c_str(), 9, nullptr);
    tracedump();
  });
  EXPECT_THAT(r.output, HasSubstr("TRACE " + std::string(99, 's') + " " + std::string(39, 'f') + " 9 "));
}

TEST(ReadLineTrimmed, TrimsTrailingControls) {
  struct Case {
    const char *input;
    int mode;
    const char *expected;
  } cases[] = {
      {"abc\n", 0, "abc"},          {"abc \t\r\n", 0, "abc "},    {"abc \t\r\n", 1, "abc"},
      {"  \n", 1, ""},              {"x\xc3\xa9\n", 1, "x\xc3\xa9"}, {"\n", 0, ""},
      {"ab \x01\x02", 1, "ab"},
  };
  for (const auto &c : cases) {
    FILE *f = fmemopen(const_cast<char *>(c.input), strlen(c.input), "r");
    char buffer[100];
    ASSERT_NE(read_line_trimmed(buffer, sizeof buffer, f, c.mode), nullptr) << c.input;
    EXPECT_STREQ(buffer, c.expected) << c.input;
    EXPECT_EQ(read_line_trimmed(buffer, sizeof buffer, f, c.mode), nullptr);
    fclose(f);
  }
}

TEST(ReadLineTrimmed, LongLineComesInPieces) {
  std::string text = std::string(12, 'a') + "\n";
  FILE *f = fmemopen(text.data(), text.size(), "r");
  char buffer[8];
  ASSERT_NE(read_line_trimmed(buffer, sizeof buffer, f, 0), nullptr);
  EXPECT_STREQ(buffer, "aaaaaaa");
  ASSERT_NE(read_line_trimmed(buffer, sizeof buffer, f, 0), nullptr);
  EXPECT_STREQ(buffer, "aaaaa");
  fclose(f);
}

TEST(XmessagePopup, PassesTextAsOneArgumentWithinCommandLimit) {
  StandIns standins;
  std::string text = "it's $(touch pwned) `x` \"q\"";
  testing::internal::CaptureStdout();
  xmessage_popup(text.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), text + "\n");
  EXPECT_EQ(standins.record(),
            "xmessage [-font] [-*-*-*-*-*--*-200-*-*-*-*-*-*] [-center] [ " + text + " ]\n");

  write_file(standins.record_path(), "");
  testing::internal::CaptureStdout();
  xmessage_popup(std::string(400, 'z').c_str());
  testing::internal::GetCapturedStdout();
  std::string rec = standins.record();
  std::string command_line = "xmessage -font -*-*-*-*-*--*-200-*-*-*-*-*-* -center " +
                             rec.substr(rec.find("[ ") + 1, rec.rfind(" ]") - rec.find("[ "));
  EXPECT_LE(command_line.size(), 199u) << command_line;
  EXPECT_GT(command_line.size(), 190u) << command_line;
}

}  // namespace
