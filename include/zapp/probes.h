// Looking at the own process and the machine: processor time and the
// page-fault rate from /proc/self/stat, named values of /proc files,
// processor and disk temperatures, time stamps as text, signals to other
// programs by name, and a small wall-clock profiler.
#pragma once

#include <atomic>
#include <ctime>

#include "zapp/runtime.h"

// Processor time in seconds of the process and its waited-for children
// (user + system), from /proc/self/stat; 0 when it cannot be read.
double process_cpu_seconds();

// Smoothed rate of major page faults per second of the process and its
// waited-for children. The first call starts a sampler thread (one sample
// every 2 seconds: new = 0.3 * faults-since-last-sample / interval + 0.7 *
// old) and returns 0. Any thread; a reader may see the previous figure.
int pagefaultrate();

// Reads the file `path` and, for each line that begins with one of the
// keys (the first key that matches wins), stores atof of the rest of the
// line in that key's double. Arguments after `path`: pairs of a key text
// and a double pointer, ended by a null key; at most 19 pairs (a 20th ends
// the process through zappcrash). Every value starts at 0. Returns the
// number of matched lines; 0 when the file cannot be opened.
//
//   double total, free_swap;
//   int found = parseProcFile("/proc/meminfo", "MemTotal:", &total,
//                             "SwapFree:", &free_swap, nullptr);  // 2
[[gnu::sentinel]] int parseProcFile(const char *path, ...);

// Takes blank-separated fields of `text` by number (counted from 1 after
// leading blanks): pairs of an ascending field number and a double
// pointer, ended by the number 0. Fields past the end of the text give 0.
// Returns the number of fields found.
int parse_numbered_fields(const char *text, ...);

// Local time of `time` as 14 digits YYYYMMDDhhmmss (buffer >= 15 bytes).
void time_compact_text(time_t time, char *buffer);

// Local time of `time` as "YYYY-MM-DD hh:mm:ss" (buffer >= 20 bytes).
void time_text(time_t time, char *buffer);

// Processor temperature in degrees Celsius, or 0. The first call looks for
// a temp1_input file under /sys/devices (through find) and keeps its path.
int cpu_temperature();

// Temperature in degrees Celsius (10 to 99) of the disk `device` from
// smartctl's attributes 190 or 194; 0 when unknown or out of range.
int disk_temperature(const char *device);

// Results of signal_process.
constexpr int kSignalCannotRun = 2;   // ps could not be run (or the command did not fit)
constexpr int kSignalNoProcess = 4;   // no program of that name runs
constexpr int kSignalBadProcess = 5;  // ps answered with process id 0

// Sends SIGSTOP ("pause"), SIGCONT ("resume") or SIGKILL ("kill") to the
// first process named `program` (as ps -C knows it); any other action only
// tests that it exists (signal 0). Returns kill()'s result (0 or -1), or one
// of the constants above.
int signal_process(const char *program, const char *action);

// The profiler: application code adds seconds to the 100 slots; the
// elapsed wall-clock time since cpu_profile_start is kept up to date by a
// timer thread every millisecond.
extern double cpu_profile_times[100];            // seconds added by the application, per slot
extern std::atomic<double> cpu_profile_elapsed;  // seconds since cpu_profile_start

// Clears the slots and the elapsed time and starts the timer thread; a
// timer still running from an earlier start is stopped first, so only one
// ever runs.
void cpu_profile_start();

// Stops the timer and logs "elapsed: %.2f" and each non-zero slot.
void cpu_profile_report();

// The arguments from index `first` on, joined by single blanks, in a static
// 1000-byte buffer that the next call overwrites; "" when there are none;
// null when they need more than 998 bytes. Not for concurrent use.
const char *join_arguments(int argc, const char *const *argv, int first);
