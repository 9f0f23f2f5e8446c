// Lowest layer of the library: checked memory (memory.cc), logging
// (log.cc), the xmessage window (xmessage.cc), the orderly exit and
// fatal-signal handling (fatal.cc), crash reports (crash.cc) and the trace
// ring (trace.cc), all under src/runtime/.
// Impossible situations never return to the caller: they end in zexit
// (environment problems) or zappcrash (programming errors).
#pragma once

#include <cstddef>
#include <cstdio>

#define ZAPP_PRINTF(fmt, args) [[gnu::format(printf, fmt, args)]]

// Build setting: where users send crash reports. Shown unchanged.
extern const char *contact_address;

// A log line is printed when its level is at most zlog_level (initially 2).
extern int zlog_level;

// Returns `size` bytes, all zero. Never returns null: when the allocation
// fails, or would leave less than 300 MB (MemAvailable + SwapFree) for
// requests above 1000 bytes, shows "OUT OF MEMORY" and ends the process
// through zexit. Any thread.
void *zmem_alloc(size_t size);

// Releases memory from zmem_alloc or zstrdup; null is ignored.
void zmem_free(void *pointer);

// Copy of `text` in a block of strlen(text) + extra + 1 zero-filled bytes,
// so the caller may append up to `extra` bytes. Caller frees with zmem_free.
// A null text ends the process: zappcrash("zstrdup() null arg").
char *zstrdup(const char *text, int extra = 0);

// 1 when allocating `size` bytes would leave more than 300 MB available;
// otherwise logs "planned memory allocation of %.0f MB failed \n" and
// returns 0. Every plan fails when /proc/meminfo cannot be read.
int zmem_plan_check(size_t size);

// MemAvailable + SwapFree of /proc/meminfo in MB (kB / 1024), or 0 when
// the file cannot be read.
double available_memory_MB();

// printf-style line on standard output, flushed, when level <= zlog_level.
// The caller supplies the line end. Any thread.
ZAPP_PRINTF(2, 3) void zlog(int level, const char *format, ...);

// Shows `text` in the external xmessage program (no GTK, no shell) and
// waits until the user closes it. Logs the text first.
void xmessage_popup(const char *text);

// Logs "zexit: <message>\n" (or "zexit\n" for a null format) and kills the
// whole process group with SIGKILL. Never returns. Callers in tests must
// run it in a child that leads its own process group.
ZAPP_PRINTF(1, 2) [[noreturn]] void zexit(const char *format, ...);

// First call: writes a crash report (machine, distribution, release,
// message, backtrace with source positions where addr2line finds them) to
// "zappcrash" in the working folder, logs it, moves it to the desktop
// folder as "<app_name_release>-zappcrash", then ends through zexit.
// Later calls return at once without doing anything.
ZAPP_PRINTF(1, 2) void zappcrash(const char *format, ...);

// Installs signal_handler for SIGTERM, SIGSEGV, SIGILL, SIGFPE, SIGBUS and
// SIGABRT.
void catch_signals();

// SIGTERM ends through zexit("TERMINATED"); other signals through
// zappcrash("fatal signal: <name>"), then exit(0) if that returns.
void signal_handler(int signal);

// Writes the current backtrace (at most 100 frames) to standard output.
void log_backtrace();

// Records a trace point in the 50-entry ring (an immediate repeat of the
// newest function and line is ignored). Not locked.
void trace(const char *source_file, const char *function_name, int line, const void *pointer);

// Logs the trace ring, newest first, and writes it to "tracedump" in the
// working folder.
void tracedump();

#define TRACE trace(__FILE__, __func__, __LINE__, nullptr)
