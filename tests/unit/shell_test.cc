// zshell's options, exit codes and quoting; command_output's slots;
// copy_file with hostile names; sleep_seconds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <atomic>
#include <thread>
#include <vector>

#include "harness.h"
#include "zapp/runtime.h"
#include "zapp/shell.h"
#include "zapp/threads.h"

using ::testing::HasSubstr;

namespace {

// Runs body with gtest capturing standard output, stores its return value through code and returns
// only the text printed during that call, so each case sees its own log.
std::string captured(const std::function<int()> &body, int *code) {
  testing::internal::CaptureStdout();
  *code = body();
  return testing::internal::GetCapturedStdout();
}

// Each case runs zshell with an options string and checks the exit status and the start of what
// was printed. The error line carries the C library's error text for the exit status: status 1
// gives the EPERM text, 2 the ENOENT text, 3 the ESRCH text. With no options or with "acknowledge"
// the expected log is empty, so only the status is compared there.
TEST(Zshell, OptionsControlLogging) {
  struct Case {
    const char *options;
    const char *command;
    int code;
    const char *log;
  } cases[] = {
      {nullptr, "true", 0, ""},
      {nullptr, "false", 1, ""},
      {"log", "true", 0, "zshell: true \n"},
      {"log", "false", 1, "zshell: false \nzshell error: Operation not permitted \n"},
      {"log", "exit 2", 2, "zshell: exit 2 \nzshell error: No such file or directory \n"},
      {"logack", "exit 3", 3, "zshell: exit 3 \nzshell error: No such process \n"},
      {"acknowledge", "exit 1", 1, ""},
  };
  StandIns standins;  // "ack" falls back to xmessage off the main thread
  for (const auto &c : cases) {
    int code = -1;
    // The command goes in as a "%s" argument, so characters in it are never read as format
    // directives.
    std::string log = captured([&] { return zshell(c.options, "%s", c.command); }, &code);
    EXPECT_EQ(code, c.code) << c.command;
    // Only the first strlen(c.log) bytes are compared, so lines printed after the expected ones do
    // not fail a case.
    EXPECT_EQ(log.substr(0, strlen(c.log)), c.log) << c.command;
  }
}

// With "ack" the error text is recorded as going to xmessage. Exit 2 yields the ENOENT text, and
// the StandIns record must hold both the program name and that text.
TEST(Zshell, AckShowsErrorTextInMessageBox) {
  StandIns standins;
  int code = -1;
  captured([&] { return zshell("ack", "exit 2"); }, &code);
  EXPECT_EQ(code, 2);
  EXPECT_THAT(standins.record(), HasSubstr("xmessage"));
  EXPECT_THAT(standins.record(), HasSubstr("No such file or directory"));
}

// $$ is expanded by the shell zshell starts, so kill -9 ends that shell and not the test process;
// exit 200 passes through unchanged.
TEST(Zshell, ExitCodesAsReported) {
  EXPECT_EQ(zshell(nullptr, "no-such-command-here 2>/dev/null"), 1);  // 127 becomes 1
  EXPECT_EQ(zshell(nullptr, "exit 200"), 200);
  EXPECT_EQ(zshell(nullptr, "kill -9 $$"), 0);  // killed by a signal: only bits 8-15 count
}

// Eight threads each expect back their own status 0..7. good reaches 8 only if no call received
// another thread's status. i is captured by value so each thread keeps its own number.
TEST(Zshell, RunsFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&, i] { good += zshell(nullptr, "exit %d", i) == i; });
  for (auto &t : threads) t.join();
  EXPECT_EQ(good.load(), 8);
}

// Runs in a child inside a temporary folder and home, with StandIns, so whatever the overflow path
// does stays out of the test process. The reported 1105 is the formatted length: "echo " is 5
// bytes plus 1100 x's.
TEST(Zshell, OverlongCommandIsAProgrammingError) {
  TempDir work;
  TempHome home;
  StandIns standins;
  auto r = run_in_child([&] {
    // Exit code 3 marks a failed chdir, so the child never runs zshell from the test's own folder.
    if (chdir(work.path().c_str()) != 0) _exit(3);
    zshell(nullptr, "echo %s", std::string(1100, 'x').c_str());
  });
  EXPECT_THAT(r.output, HasSubstr("zshell: buffer overflow: 1105"));

  // an 18-byte format leaves room for 1017 bytes of command line, not 1018
  struct Case {
    size_t length;
    bool fits;
  } cases[] = {{1001, true}, {1002, false}};
  for (const auto &c : cases) {
    auto run = run_in_child([&] {
      if (chdir(work.path().c_str()) != 0) _exit(3);
      // The exit code is printed so a fitting command still leaves output to inspect; the check
      // itself looks only for the overflow message.
      printf("code %d\n", zshell(nullptr, "echo %s >/dev/null", std::string(c.length, 'x').c_str()));
    });
    EXPECT_EQ(run.output.find("buffer overflow") == std::string::npos, c.fits) << c.length << run.output;
  }
}

TEST(ShellQuote, EveryCharacterStaysLiteral) {
  const char *names[] = {"plain", "a b", "a b'c$(touch x)", "`id`", "q\"x\"", "'", "", "semi;colon&amp|",
                         "new\nline", "*?[]"};
  TempDir work;
  for (const char *name : names) {
    int slot = 0;
    char *echoed = command_output(slot, "cd %s && printf '%%s|' %s", shell_quote(work.path()).c_str(),
                                  shell_quote(name).c_str());
    std::string out = echoed ? echoed : "";
    zmem_free(echoed);
    // Further calls with the same open slot return the next lines of that command until null. The
    // newline inside "new\nline" therefore arrives as two lines, which are rejoined here.
    while (char *more = command_output(slot, "unused")) {
      out += std::string("\n") + more;
      zmem_free(more);
    }
    EXPECT_EQ(out, std::string(name) + "|") << name;
  }
  EXPECT_FALSE(path_exists(work / "x"));
}

// Source and destination names hold blanks, quotes, $( ), backticks, $HOME and semicolons. The
// copy must treat each name as one word, so the payload arrives intact and none of x, y or z is
// created. A missing source gives a nonzero result.
TEST(CopyFile, HostileNamesAreOneWord) {
  TempDir work;
  std::string source = work / "a b'c$(touch x)`touch y`.AppImage";
  std::string dest = work / "copy $HOME ';touch z;'";
  write_file(source, "payload");
  EXPECT_EQ(copy_file(source.c_str(), dest.c_str()), 0);
  EXPECT_EQ(read_file(dest), "payload");
  for (const char *f : {"x", "y", "z"}) EXPECT_FALSE(path_exists(work / f)) << f;
  EXPECT_NE(copy_file((work / "missing").c_str(), dest.c_str()), 0);
}

TEST(CommandOutput, ReturnsLinesThenStatus) {
  int slot = 0;
  std::vector<std::string> lines;
  // Trailing blanks and the tab are trimmed from each line.
  while (char *line = command_output(slot, "printf 'one  \\ntwo\\t\\nthree\\n'; exit 4")) {
    lines.push_back(line);
    zmem_free(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  // The slot stays nonzero after the last line, so command_status can still return the command's
  // exit code, 4.
  EXPECT_GE(slot, 1);
  EXPECT_EQ(command_status(slot), 4);
}

// Lines come out as fgets into a 9999-byte buffer cuts them (at most 9998
// bytes, the newline included), ended at a NUL, with trailing blanks and
// control characters removed up to a byte >= 0x80.
TEST(CommandOutput, CutsAndTrimsLikeAFixedLineBuffer) {
  // x9998 is the most one read returns. The 20000-byte line splits as 9998 + 9998 + 4. A line of
  // exactly 9998 x's fills the buffer without its newline, so the next read gets the bare newline
  // as an empty line. The std::string of length 10 keeps its embedded NUL, and "cd  " after it is
  // lost.
  const std::string x9998(9998, 'x');
  struct Case {
    const char *what;
    std::string output;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty lines and a last line without newline", "a\n\nb", {"a", "", "b"}},
      {"a long line comes in pieces", std::string(20000, 'x') + "\n", {x9998, x9998, "xxxx"}},
      {"a line that just fills the buffer leaves its newline", x9998 + "\nnext\n", {x9998, "", "next"}},
      {"a NUL ends the line", std::string("ab\0cd  \nz\n", 10), {"ab", "z"}},
      {"trailing blanks and controls go", "caf\xc3\xa9 \t\r\n\x01\x02\n", {"caf\xc3\xa9", ""}},
      {"a byte >= 0x80 stops the trimming", "x\x80\x01 \n", {"x\x80"}},
      {"nothing at all", "", {}},
  };
  TempDir work;
  // In the trimming cases, the UTF-8 byte 0xa9 and the 0x80 byte stop the removal of the blank,
  // tab, CR and control bytes. A line holding only \x01\x02 trims to empty.
  for (const Case &c : cases) {
    write_file(work / "out", c.output);
    int slot = 0;
    std::vector<std::string> lines;
    // cat of a file passes the exact bytes, NUL included, through the pipe, which a printf format
    // could not do as plainly.
    while (char *line = command_output(slot, "cat %s", shell_quote((work / "out").c_str()).c_str())) {
      lines.push_back(line);
      zmem_free(line);
    }
    EXPECT_EQ(lines, c.lines) << c.what;
    // The status is 0 for every case, including the one with no output at all.
    EXPECT_EQ(command_status(slot), 0) << c.what;
  }
}

// Output far larger than any read block arrives whole and in order.
TEST(CommandOutput, LongOutputArrivesInOrder) {
  int slot = 0;
  long expected = 1;
  bool in_order = true;
  while (char *line = command_output(slot, "seq 1 200000")) {
    if (atol(line) != expected) in_order = false;
    expected++;
    zmem_free(line);
  }
  EXPECT_TRUE(in_order);
  EXPECT_EQ(expected - 1, 200000);
}

TEST(CommandOutput, NineSlotsAtMost) {
  // A slot holding 0 asks command_output to start a new command; ten are zeroed so the tenth
  // request can be made.
  int slots[10] = {};
  for (int i = 0; i < 9; i++) {
    // Each command prints its number and then sleeps 2 s, so all nine slots are still open when
    // the tenth is requested.
    char *line = command_output(slots[i], "echo %d; sleep 2", i);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line), std::to_string(i));
    zmem_free(line);
  }
  testing::internal::CaptureStdout();
  // With nine slots busy the tenth request returns null, prints the limit message and sets its
  // slot to 10.
  EXPECT_EQ(command_output(slots[9], "echo ten"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** command_output(), parallel usage > 9 \n");
  EXPECT_EQ(slots[9], 10);
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(command_status(slots[i]), 255);  // still running
    // A zshell call between the status checks shows that other shell use leaves the open slots
    // undisturbed.
    zshell(nullptr, "true");                    // unrelated work meanwhile
  }
  for (int i = 0; i < 9; i++) {
    // After each close the exit status reads 0.
    EXPECT_EQ(command_close(slots[i]), 0);  // waits for the command's end
    EXPECT_EQ(command_status(slots[i]), 0);
  }
  // A new command starting after the closes shows that closing frees the slots.
  int slot = 0;
  char *line = command_output(slot, "echo free again");
  ASSERT_NE(line, nullptr);
  zmem_free(line);
  command_close(slot);
}

TEST(SleepSeconds, NonPositiveReturnsAtOnceAndFractionsSleep) {
  // Measures wall time around one sleep_seconds call with now_seconds.
  auto elapsed = [](double x) {
    double start = now_seconds();
    sleep_seconds(x);
    return now_seconds() - start;
  };
  // lower bounds only: a loaded machine may sleep longer, never shorter
  EXPECT_GE(elapsed(0.05), 0.05);
  EXPECT_GE(elapsed(1.5), 1.5);
  // Negative and zero durations must return well within a second.
  EXPECT_LT(elapsed(-1), 1.0);
  EXPECT_LT(elapsed(0), 1.0);
}

}  // namespace
