// System probes: /proc parsing on written files and the real /proc, field
// numbers, time texts in a fixed zone, temperatures and signals with
// stand-in programs (names that try to break out of the shell command run
// nothing), the profiler's restart, and argument joining.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "runtime/probes_internal.h"
#include "zapp/probes.h"
#include "zapp/shell.h"
#include "zapp/threads.h"

using ::testing::HasSubstr;

using ::testing::Not;

namespace {

// Mode 0755 makes the script executable, so it runs in place of the real program once its folder
// is first on PATH.
void write_script(const std::string &path, const std::string &body) {
  write_file(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// Puts `folder` first on PATH for the object's lifetime.
class PathFirst {
public:
  // An unset PATH is saved as "", so the destructor leaves PATH set but empty in that case.
  explicit PathFirst(const std::string &folder) : old_(getenv("PATH") ? getenv("PATH") : "") {
    setenv("PATH", (folder + ":" + old_).c_str(), 1);
  }
  ~PathFirst() { setenv("PATH", old_.c_str(), 1); }
private:
  std::string old_;
};

// Key/pointer pairs end with nullptr. A key matches any line that begins with it, and the first
// matching line supplies the value. The return counts matching lines, not keys: "Alpha" matches
// two lines, so the missing "Delta:" still leaves a count of 3. "Beta:7" parses without a blank.
TEST(ParseProcFile, WrittenFileFirstMatchingKeyWins) {
  TempDir dir;
  write_file(dir / "info", "Alpha: 12.5 kB\nAlphabet: 99\nBeta:7\nGamma: x\n");
  double alpha, beta, delta;
  EXPECT_EQ(parseProcFile((dir / "info").c_str(), "Alpha", &alpha, "Beta:", &beta, "Delta:", &delta, nullptr), 3)
      << "Alpha also begins 'Alphabet:', which counts as a match";
  EXPECT_EQ(beta, 7);
  EXPECT_EQ(delta, 0);
  double missing = 5;
  EXPECT_EQ(parseProcFile((dir / "none").c_str(), "Alpha", &missing, nullptr), 0);
  EXPECT_EQ(missing, 0) << "values start at 0 even when the file is missing";
}

// The values are read from the real /proc/meminfo, which gives them in kB. A key that is not found
// is not counted and its value is set to 0.
TEST(ParseProcFile, MeminfoGivesBothValuesInKilobytes) {
  double total = 0, swap = -1, none = -1;
  EXPECT_EQ(parseProcFile("/proc/meminfo", "MemTotal:", &total, "SwapFree:", &swap, nullptr), 2);
  EXPECT_GT(total, 1000);
  EXPECT_GE(swap, 0);
  EXPECT_EQ(parseProcFile("/proc/meminfo", "MemTotal:", &total, "NoSuchKey:", &none, nullptr), 1);
  EXPECT_EQ(none, 0);
}

// The call passes 20 key/pointer pairs, 11 on the first line and 9 on the second, which ends the
// process through the crash report.
TEST(ParseProcFile, TwentiethPairIsAProgrammingError) {
  ChildResult r = crash_in_child([] {
    double v;
    const char *k = "k";
    parseProcFile("/proc/meminfo", k, &v, k, &v, k, &v, k, &v, k, &v, k, &v, k, &v, k, &v, k, &v, k, &v, k, &v,
                  k, &v, k, &v, k, &v, k, &v, k, &v, k, &v, k, &v, k, &v, k, &v, nullptr);
  });
  EXPECT_TRUE(ended_through_zappcrash(r, "parseProcFile, too many fields"));
}

// Fields are separated by runs of blanks and numbered from 1. Number/pointer pairs end with 0. The
// return counts the fields found, and a field past the end is set to 0. For example, in "  5 6  7"
// field 3 is 7 and field 4 is missing.
TEST(ParseNumberedFields, Table) {
  struct Case {
    const char *text;
    int first, second;
    double want_first, want_second;
    int want_found;
  } cases[] = {
      {"  5 6  7", 1, 3, 5, 7, 2},
      {"  5 6  7", 2, 3, 6, 7, 2},
      {"  5 6  7", 3, 4, 7, 0, 1},
      {"1.5", 1, 2, 1.5, 0, 1},
      {"", 1, 2, 0, 0, 0},
      {"   ", 1, 2, 0, 0, 0},
  };
  for (const Case &c : cases) {
    double a = -1, b = -1;
    EXPECT_EQ(parse_numbered_fields(c.text, c.first, &a, c.second, &b, 0), c.want_found) << c.text;
    EXPECT_EQ(a, c.want_first) << c.text;
    EXPECT_EQ(b, c.want_second) << c.text;
  }
  double a, b, c4;
  EXPECT_EQ(parse_numbered_fields("  5 6  7", 1, &a, 3, &b, 4, &c4, 0), 2);
  EXPECT_EQ(c4, 0);
}

// Counting starts after the last ')': S is field 3, 700 and 800 are fields 10–11, and 40 and 2 are
// fields 12–13, which are summed. A line with no ')' returns false. The last check only requires
// process_cpu_seconds to return a value above -1.
TEST(ProcStat, FieldsAreCountedAfterTheLastParenthesis) {
  // a process name with a blank and ")" would shift fields counted from the
  // start of the line
  std::string line = "123 (my ) prog) S 1 2 3 4 5 6 700 800 40 2 11 12 13 14 20 0 1 0";
  double count = 0;
  ASSERT_TRUE(pagefault_count(line.c_str(), &count));
  EXPECT_EQ(count, 42) << "major faults 40 + children's 2";
  EXPECT_FALSE(pagefault_count("no name here", &count));
  EXPECT_GT(process_cpu_seconds(), -1);
}

// The new rate (new count − old count) / interval is weighted 0.3 against 0.7 of the previous
// figure. An unchanged count gives 0.3 × 0 + 0.7 × 10 = 7.
TEST(PageFaultRate, DividesTheDifferenceOfCountsByTheInterval) {
  // 100 new faults in 2 seconds: 0.3 * 50 + 0.7 * 10 = 22
  EXPECT_EQ(pagefault_next_figure(10, 1000, 1100, 2.0), 22);
  // a lifetime count that did not move makes the figure decay
  EXPECT_EQ(pagefault_next_figure(10, 5000, 5000, 2.0), 7);
  EXPECT_EQ(pagefault_next_figure(10, 5000, 5000, 0), 10) << "no interval, no change";
  EXPECT_EQ(pagefaultrate(), 0) << "the first call starts the sampler";
}

// tzset must follow each setenv so that the time conversion uses the new zone. The buffers hold 19
// and 14 characters plus the terminating NUL. The caller's TZ is restored at the end, or unset if
// it was unset before.
TEST(TimeText, FirstSecondOfAYearInAFixedZone) {
  const char *old = getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  char text[20], compact[15];
  time_text(1704067200, text);  // 2024-01-01 00:00:00 UTC
  time_compact_text(1704067200, compact);
  EXPECT_STREQ(text, "2024-01-01 00:00:00");
  EXPECT_STREQ(compact, "20240101000000");
  time_text(1709251199, text);  // leap day's last second
  EXPECT_STREQ(text, "2024-02-29 23:59:59");
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  time_text(1704034800, text);  // 2024-01-01 00:00:00 in Tokyo (UTC+9)
  EXPECT_STREQ(text, "2024-01-01 00:00:00");
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// The cases show the scaling: readings above 200 are divided by 10 until they are at most 200
// (45000 → 4500 → 450 → 45, 201 → 20, 123456 → 123). Results below 10 become 0.
TEST(Temperature, ReadingsAreScaledDownAndSmallOnesDropped) {
  struct Case {
    long reading;
    int degrees;
  } cases[] = {{45000, 45}, {45, 45}, {5, 0}, {9, 0}, {10, 10}, {200, 200}, {201, 20}, {123456, 123}, {0, 0}};
  for (const Case &c : cases) EXPECT_EQ(temperature_from_reading(c.reading), c.degrees) << c.reading;
}

// The sensor path found by `find` reaches `cat` as one word: a path that
// holds shell syntax is read, not executed.
TEST(Temperature, CpuSensorPathIsQuoted) {
  TempDir dir;
  std::string sensor = dir / "t;touch pwned 'x";
  write_file(sensor, "47000\n");
  write_script(dir / "find", "printf '%s\\n' \"" + sensor + "\"\n");
  ChildResult r = run_in_child([&] {
    PathFirst path(dir.path());
    if (chdir(dir.path().c_str()) != 0) _exit(3);
    int t = cpu_temperature();
    if (t != 47) _exit(10 + t % 100);
  });
  EXPECT_TRUE(r.exited && r.status == 0) << r.status << r.output;
  EXPECT_THAT(r.output, HasSubstr("coretemp file: " + sensor));
  EXPECT_FALSE(path_exists(dir / "pwned"));
}

TEST(Temperature, CpuWithoutSensorIsZero) {
  TempDir dir;
  write_script(dir / "find", "exit 0\n");
  ChildResult r = run_in_child([&] {
    PathFirst path(dir.path());
    _exit(cpu_temperature());
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
}

TEST(Temperature, DiskFromSmartctlTable) {
  TempDir dir;
  write_file(dir / "table",
             "smartctl 7.3\n"
             "ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n"
             "  9 Power_On_Hours          0x0032   095   095   000    Old_age   Always       -       24511\n"
             "194 Temperature_Celsius     0x0022   064   045   000    Old_age   Always       -       36 (Min/Max 18/55)\n");
  write_script(dir / "smartctl", "echo \"$@\" >> '" + (dir / "args") + "'\ncat '" + (dir / "table") + "'\n");
  PathFirst path(dir.path());
  EXPECT_EQ(disk_temperature("/dev/sda"), 36);
  // a device name holding shell syntax reaches smartctl as one argument
  EXPECT_EQ(disk_temperature("/dev/sdb; touch pwned"), 36);
  EXPECT_FALSE(path_exists("pwned"));
  EXPECT_EQ(read_file(dir / "args"), "-A -- /dev/sda\n-A -- /dev/sdb; touch pwned\n");
  // too hot or too cold for a disk: unknown
  write_file(dir / "table", "ID# ATTR RAW_VALUE\n190 Airflow   120\n");
  EXPECT_EQ(disk_temperature("/dev/sda"), 0);
  // a device name too long for the command is not run at all
  EXPECT_EQ(disk_temperature(("/dev/" + std::string(120, 'x')).c_str()), 0);
  EXPECT_THAT(read_file(dir / "args"), Not(HasSubstr(std::string(100, 'x'))));
}

// Reads the state letter, which sits two bytes after the last ')' in /proc/<pid>/stat. Returns '?'
// when the file is missing or too short.
char process_state(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// sleep is copied under its own name so the name lookup finds only this process. The loop waits up
// to 2 seconds for comm to show the new name. "pause" must stop the process (state T), "resume"
// must leave T, and "kill" must end it with SIGKILL.
TEST(SignalProcess, PausesResumesAndKillsByName) {
  TempDir dir;
  std::string sleeper = dir / "zprobe_sleeper";
  ASSERT_EQ(system(("cp /bin/sleep '" + sleeper + "'").c_str()), 0);
  Process sleeping({sleeper, "60"}, {});
  pid_t pid = sleeping.pid();
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 200 && read_file("/proc/" + std::to_string(pid) + "/comm").find("zprobe") == std::string::npos; i++)
    sleep_seconds(0.01);

  EXPECT_EQ(signal_process("zprobe_sleeper", "test"), 0);
  EXPECT_EQ(process_state(pid), 'S') << "only tested";
  EXPECT_EQ(signal_process("zprobe_sleeper", "pause"), 0);
  for (int i = 0; i < 200 && process_state(pid) != 'T'; i++) sleep_seconds(0.01);
  EXPECT_EQ(process_state(pid), 'T');
  EXPECT_EQ(signal_process("zprobe_sleeper", "resume"), 0);
  for (int i = 0; i < 200 && process_state(pid) == 'T'; i++) sleep_seconds(0.01);
  EXPECT_NE(process_state(pid), 'T');
  EXPECT_EQ(signal_process("zprobe_sleeper", "kill"), 0);
  ASSERT_TRUE(sleeping.wait(10)) << "still running after the kill";
  EXPECT_EQ(sleeping.signal(), SIGKILL);
}

TEST(SignalProcess, UnknownAndHostileNames) {
  TempDir dir;
  std::string cwd = dir.path();
  // Runs in a child that has changed into the temporary folder, so a command split at the ';'
  // would create its file there. An unknown name gives kSignalNoProcess, and a 120-byte name gives
  // kSignalCannotRun.
  ChildResult r = run_in_child([&] {
    if (chdir(cwd.c_str()) != 0) _exit(3);
    if (signal_process("no-such-program-xyz", "kill") != kSignalNoProcess) _exit(4);
    if (signal_process("x; touch pwned", "kill") != kSignalNoProcess) _exit(5);
    if (signal_process(std::string(120, 'p').c_str(), "kill") != kSignalCannotRun) _exit(6);
  });
  EXPECT_TRUE(r.exited && r.status == 0) << r.status << r.output;
  EXPECT_FALSE(path_exists(dir / "pwned"));
}

TEST(SignalProcess, MissingPsCannotRun) {
  TempDir dir;
  // A ps that exits with status 127 makes signal_process return kSignalCannotRun.
  write_script(dir / "ps", "exit 127\n");
  PathFirst path(dir.path());
  EXPECT_EQ(signal_process("anything", "test"), kSignalCannotRun);
}

// A report stops the timer; a second report and an immediate restart must
// leave exactly one running timer (the elapsed time moves again).
TEST(Profiler, RestartAfterReportsRunsOneTimer) {
  // Slot 3 is set to 1.25 so the first report prints it. The restart must zero the slot. The
  // elapsed time must then reach 0.03 s within 10 seconds, and after the final report it must stop
  // changing.
  ChildResult r = run_in_child([] {
    cpu_profile_start();
    cpu_profile_times[3] = 1.25;
    sleep_seconds(0.05);
    cpu_profile_report();
    cpu_profile_report();
    cpu_profile_start();
    if (cpu_profile_times[3] != 0) _exit(10);
    double deadline = monotonic_seconds() + 10;
    while (cpu_profile_elapsed < 0.03 && monotonic_seconds() < deadline) sleep_seconds(0.005);
    if (cpu_profile_elapsed < 0.03) _exit(11);  // the restarted timer never ran
    cpu_profile_report();
    sleep_seconds(0.05);
    double stopped = cpu_profile_elapsed;
    sleep_seconds(0.05);
    if (cpu_profile_elapsed != stopped) _exit(12);  // a timer kept running
  });
  EXPECT_TRUE(r.exited && r.status == 0) << r.status << r.output;
  EXPECT_THAT(r.output, HasSubstr("cpu profile func: 3  time: 1.25 \n"));
  EXPECT_THAT(r.output, HasSubstr("elapsed: "));
}

// Arguments from index first onward are joined with single blanks and no quoting. first == argc
// gives "". The joined length counts the blanks: 500 + 1 + 497 = 998 bytes fits, while 999 bytes
// returns nullptr.
TEST(JoinArguments, Table) {
  const char *argv[] = {"prog", "-a", "two words", "x"};
  EXPECT_STREQ(join_arguments(4, argv, 0), "prog -a two words x");
  EXPECT_STREQ(join_arguments(4, argv, 2), "two words x");
  EXPECT_STREQ(join_arguments(4, argv, 4), "");
  std::string big(500, 'b');
  std::string c497(497, 'c');
  const char *fits[] = {big.c_str(), c497.c_str()};
  EXPECT_NE(join_arguments(2, fits, 0), nullptr) << "998 bytes fit";
  std::string c498(498, 'c');
  fits[1] = c498.c_str();
  EXPECT_EQ(join_arguments(2, fits, 0), nullptr) << "999 bytes do not";
}

}  // namespace
