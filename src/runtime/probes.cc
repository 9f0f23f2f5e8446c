// System probes: /proc/self/stat, named /proc values, temperatures, time
// texts, signals to programs by name, and the wall-clock profiler. Names
// and paths that reach a shell command are quoted as one word.

#include "zapp/probes.h"

#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "probes_internal.h"
#include "zapp/files.h"
#include "zapp/shell.h"
#include "zapp/threads.h"

namespace {

// Command lines of the probes are limited to 99 bytes; one that does not
// fit is not run (a cut command could name another file or program).
bool build_command(char (&command)[100], const char *program, const std::string &word, const char *tail = "") {
  // snprintf returns the length the whole text would have had, so n of 100 or more means it was
  // cut; "cat" plus a blank and a 97-byte quoted word gives 101 and is refused.
  int n = snprintf(command, sizeof command, "%s %s%s", program, word.c_str(), tail);
  if (n < 0 || n >= static_cast<int>(sizeof command)) {
    zlog(1, "*** cannot run: command too long: %s \n", word.c_str());
    return false;
  }
  return true;
}

// The first line of /proc/self/stat, at most 199 bytes; false when it
// cannot be read.
bool read_self_stat(char (&line)[200]) {
  FILE *f = fopen("/proc/self/stat", "r");
  if (!f) return false;
  bool ok = read_line_trimmed(line, sizeof line, f, 0) != nullptr;
  fclose(f);
  return ok;
}

}  // namespace

// ---- /proc/self/stat ---------------------------------------------------------

const char *stat_fields_after_name(const char *line) {
  // the name (field 2) is in parentheses and may itself hold blanks and ")"
  const char *close = strrchr(line, ')');
  return close ? close + 1 : nullptr;
}

// CPU seconds of this process plus the children it has waited for: clock ticks summed and divided
// by ticks per second, or 0 when the stat line cannot be read or has no ")".
double process_cpu_seconds() {
  char line[200];
  if (!read_self_stat(line)) return 0;
  const char *fields = stat_fields_after_name(line);
  if (!fields) return 0;
  // fields 14 to 17 of the line are 12 to 15 after the name
  double utime, stime, cutime, cstime;
  // A field missing from a short line comes back as 0, so the sum still counts the fields that
  // were found.
  parse_numbered_fields(fields, 12, &utime, 13, &stime, 14, &cutime, 15, &cstime, 0);
  return (utime + stime + cutime + cstime) / sysconf(_SC_CLK_TCK);
}

// Smoothing: 30% of the new rate per second plus 70% of the old figure; with old 100 and 50 more
// faults over 2 s, 0.3*25 + 70 = 77.5 is truncated to 77.
int pagefault_next_figure(int old_figure, double previous_count, double count, double interval) {
  // A zero, negative or NaN interval keeps the old figure, and a count that went down counts as no
  // new faults.
  if (!(interval > 0)) return old_figure;
  double delta = count - previous_count;
  if (delta < 0) delta = 0;
  return static_cast<int>(0.3 * delta / interval + 0.7 * old_figure);
}

bool pagefault_count(const char *stat_line, double *count) {
  const char *fields = stat_fields_after_name(stat_line);
  if (!fields) return false;
  double own, children;
  // Both counts must be present; otherwise count is left untouched and false is returned.
  if (parse_numbered_fields(fields, 10, &own, 11, &children, 0) < 2) return false;
  *count = own + children;
  return true;
}

namespace {

// Written only by the sampler thread; it stays 0 until the first sample, about 2 seconds after the
// sampler starts.
std::atomic<int> fault_figure{0};
std::atomic<bool> fault_sampler_started{false};

void *fault_sampler(void *) {
  double previous_time = monotonic_seconds();
  double previous_count = 0;
  char line[200];
  // When this first read fails, previous_count stays 0, so the first figure counts every fault
  // since the process began.
  if (read_self_stat(line)) pagefault_count(line, &previous_count);
  for (;;) {
    sleep_seconds(2);
    double now = monotonic_seconds();
    double interval = now - previous_time;
    previous_time = now;
    double count;
    if (!read_self_stat(line) || !pagefault_count(line, &count)) {
      zlog(1, "pagefaultrate() failure \n");
      // The sampler ends for good here; fault_sampler_started stays true, so later calls keep
      // returning the last figure.
      return nullptr;
    }
    fault_figure = pagefault_next_figure(fault_figure, previous_count, count, interval);
    previous_count = count;
  }
}

}  // namespace

int pagefaultrate() {
  // exchange lets exactly one caller start the sampler, even when several call at once; that
  // caller gets 0.
  if (!fault_sampler_started.exchange(true)) {
    launch_detached_thread(fault_sampler, nullptr);
    return 0;
  }
  return fault_figure;
}

// ---- named and numbered values ----------------------------------------------

int parseProcFile(const char *path, ...) {
  constexpr int kMaxPairs = 19;
  const char *keys[kMaxPairs];
  double *values[kMaxPairs];
  int pairs = 0;
  va_list args;
  va_start(args, path);
  // The arguments are pairs of a key and a double*, ended by a null key; each value is set to 0
  // first, so keys not found, or a file that cannot be opened, leave 0.
  while (const char *key = va_arg(args, const char *)) {
    if (pairs == kMaxPairs) {
      va_end(args);
      zappcrash("parseProcFile, too many fields");
      return 0;
    }
    keys[pairs] = key;
    values[pairs] = va_arg(args, double *);
    *values[pairs] = 0;
    pairs++;
  }
  va_end(args);

  FILE *f = fopen(path, "r");
  if (!f) return 0;
  int matches = 0;
  char line[999];
  // Reading stops once the number of matches reaches the number of keys, and each line is given
  // only to the first key that is its prefix.
  while (matches < pairs && read_line_trimmed(line, sizeof line, f, 0)) {
    for (int i = 0; i < pairs; i++) {
      size_t n = strlen(keys[i]);
      if (strncmp(line, keys[i], n) != 0) continue;
      *values[i] = atof(line + n);
      matches++;
      break;
    }
  }
  fclose(f);
  return matches;
}

// The arguments are pairs of a 1-based field number and a double*, ended by 0, with fields split
// on blanks; for "5 6" with fields 1 and 3, the values are 5 and 0 and the result is 1. A number
// not above the last one reads the current field again.
int parse_numbered_fields(const char *text, ...) {
  const char *p = text;
  while (*p == ' ') p++;
  int field = 1;
  int found = 0;
  // An empty or all-blank text sets every requested value to 0.
  bool ended = *p == 0;
  va_list args;
  va_start(args, text);
  while (int number = va_arg(args, int)) {
    double *value = va_arg(args, double *);
    while (!ended && field < number) {
      while (*p && *p != ' ') p++;
      while (*p == ' ') p++;
      if (*p == 0) ended = true;
      field++;
    }
    if (ended) {
      *value = 0;
      continue;
    }
    *value = atof(p);
    found++;
  }
  va_end(args);
  return found;
}

// ---- time texts --------------------------------------------------------------

void time_compact_text(time_t time, char *buffer) {
  tm local;
  localtime_r(&time, &local);
  // The 15 bytes hold the 14 digits of yyyymmddhhmmss and the closing null.
  snprintf(buffer, 15, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
}

void time_text(time_t time, char *buffer) {
  tm local;
  localtime_r(&time, &local);
  // The 20 bytes hold the 19 characters of "yyyy-mm-dd hh:mm:ss" and the null.
  snprintf(buffer, 20, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
}

// ---- temperatures ------------------------------------------------------------

int temperature_from_reading(long reading) {
  while (reading > 200) reading /= 10;
  return reading > 9 ? static_cast<int>(reading) : 0;
}

// The search runs once: its first path is used on every later call, and when nothing is found
// every call returns 0 without searching again.
int cpu_temperature() {
  static bool searched = false;
  static char sensor_path[200] = "";
  if (!searched) {
    searched = true;
    int slot = 0;
    // Only the first line of output is taken before the command is closed, so only the first
    // sensor file found is used.
    char *first = command_output(slot, "find /sys/devices/ -name temp1_input");
    if (slot) command_close(slot);
    if (!first) return 0;
    snprintf(sensor_path, sizeof sensor_path, "%s", first);
    zmem_free(first);
    zlog(1, "coretemp file: %s \n", sensor_path);
  }
  if (!*sensor_path) return 0;

  char command[100];
  // The path is quoted as one shell word for cat; a path too long for the 99-byte command line
  // gives 0.
  if (!build_command(command, "cat", shell_quote(sensor_path))) return 0;
  int slot = 0;
  char *reading = command_output(slot, "%s", command);
  if (slot) command_close(slot);
  if (!reading) return 0;
  long value = atol(reading);
  zmem_free(reading);
  return temperature_from_reading(value);
}

int disk_temperature(const char *device) {
  char command[100];
  // "--": a device name beginning with '-' is not an option
  if (!build_command(command, "smartctl -A --", shell_quote(device))) return 0;
  int slot = 0;
  // The column where "RAW_VALUE" begins in the header line; it is -1 until the header is seen, so
  // attribute lines before the header are skipped.
  int raw_column = -1;
  int result = 0;
  // smartctl's table is short; the bound only guards against a runaway
  for (int lines = 0; lines < 10000; lines++) {
    char *line = command_output(slot, "%s", command);
    if (!line) break;
    if (strncmp(line, "ID#", 3) == 0) {
      const char *raw = strstr(line, "RAW_VALUE");
      if (raw) raw_column = static_cast<int>(raw - line);
    } else {
      int attribute = atoi(line);
      if ((attribute == 190 || attribute == 194) && raw_column >= 0) {
        // A line too short for the column reads 0, and a value outside 10..99 also gives 0; the
        // first matching attribute line ends the scan either way.
        int value = static_cast<int>(strlen(line)) > raw_column ? atoi(line + raw_column) : 0;
        result = value >= 10 && value <= 99 ? value : 0;
        zmem_free(line);
        break;
      }
    }
    zmem_free(line);
  }
  if (slot) command_close(slot);
  return result;
}

// ---- signals to other programs ----------------------------------------------

int signal_process(const char *program, const char *action) {
  char command[100];
  // Only the first pid printed is read, so when several processes match, only the first one is
  // signalled.
  if (!build_command(command, "ps -C", shell_quote(program), " h o pid")) return kSignalCannotRun;
  int slot = 0;
  char *line = command_output(slot, "%s", command);
  if (slot) command_close(slot);
  // With no output, an exit status of 127 is reported as cannot-run; any other case counts as no
  // matching process.
  if (!line) return slot && command_status(slot) == 127 ? kSignalCannotRun : kSignalNoProcess;
  pid_t pid = atoi(line);
  zmem_free(line);
  // A line that is not a number gives pid 0, which is kept away from kill because kill with pid 0
  // signals the caller's whole process group.
  if (pid == 0) return kSignalBadProcess;

  // An unknown action leaves signal 0, with which kill only checks that the process exists and can
  // be signalled; kill's 0 or -1 is returned.
  int signal = 0;
  if (strcmp(action, "pause") == 0) signal = SIGSTOP;
  else if (strcmp(action, "resume") == 0) signal = SIGCONT;
  else if (strcmp(action, "kill") == 0) signal = SIGKILL;
  return kill(pid, signal);
}

// ---- the profiler ------------------------------------------------------------

double cpu_profile_times[100];
// Seconds since the last cpu_profile_start, stored by the timer thread about every millisecond.
std::atomic<double> cpu_profile_elapsed{0};

namespace {

std::atomic<bool> profile_stop_request{false};
std::atomic<bool> profile_timer_running{false};

void *profile_timer(void *) {
  double start;
  wall_timer_start(&start);
  while (!profile_stop_request) {
    cpu_profile_elapsed = wall_timer_elapsed(&start);
    sleep_seconds(0.001);
  }
  // Both flags are cleared on the way out, so a later start sees that this timer has finished.
  profile_stop_request = false;
  profile_timer_running = false;
  return nullptr;
}

}  // namespace

void cpu_profile_start() {
  // a timer left from an earlier start is stopped first (bounded: it looks
  // at the request every millisecond)
  if (profile_timer_running) {
    profile_stop_request = true;
    for (int i = 0; i < 5000 && profile_timer_running; i++) sleep_seconds(0.001);
  }
  profile_stop_request = false;
  for (double &slot : cpu_profile_times) slot = 0;
  cpu_profile_elapsed = 0;
  profile_timer_running = true;
  // A new detached timer thread is launched on every call.
  launch_detached_thread(profile_timer, nullptr);
}

void cpu_profile_report() {
  // Stop is only requested and not waited for; the elapsed value logged is the last one the timer
  // stored, and only nonzero slots are listed, each with its index.
  if (profile_timer_running) profile_stop_request = true;
  zlog(1, "elapsed: %.2f \n", cpu_profile_elapsed.load());
  for (int i = 0; i < 100; i++)
    if (cpu_profile_times[i] != 0) zlog(1, "cpu profile func: %d  time: %.2f \n", i, cpu_profile_times[i]);
}

// ---- argument joining --------------------------------------------------------

const char *join_arguments(int argc, const char *const *argv, int first) {
  // The result lives in this static buffer, so each call overwrites the text returned by the
  // previous one.
  static char buffer[1000];
  size_t used = 0;
  for (int i = first; i < argc; i++) {
    size_t n = strlen(argv[i]);
    // Each argument takes its length plus a blank; keeping used + n at or below 998 leaves room in
    // the 1000 bytes for that blank and for the closing null once the last blank is dropped. One
    // argument of 998 bytes fits, and one of 999 gives null.
    if (used + n > 998) return nullptr;  // the joined text, without the blank that follows it
    memcpy(buffer + used, argv[i], n);
    buffer[used + n] = ' ';
    used += n + 1;
  }
  // With no arguments (first >= argc), used stays 0 and the result is the empty text.
  if (used) used--;  // the last blank ends the text
  buffer[used] = 0;
  return buffer;
}
