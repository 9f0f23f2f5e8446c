// Lowest layer of the library: checked memory (memory.cc), logging
// (log.cc), the xmessage window (xmessage.cc), the orderly exit and
// fatal-signal handling (fatal.cc), crash reports (crash.cc) and the trace
// ring (trace.cc), all under src/runtime/.
// Impossible situations never return to the caller: they end in zexit
// (environment problems) or zappcrash (programming errors).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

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

// Exit statuses of zexit: an orderly end (a null format, or a finished
// task such as "appimage uninstalled"), a fatal one, and SIGTERM's.
constexpr int kExitOrderly = 0;
constexpr int kExitFatal = 1;
constexpr int kExitTerminated = 128 + 15;

// Logs "zexit: <message>\n" (or "zexit\n" for a null format), ends every
// other process of the process group with SIGKILL (every shell command the
// process started), then exits: with kExitOrderly for a null format, else
// with kExitFatal. Never returns. Callers in tests must run it in a child
// that leads its own process group.
//
//   if (!home_ok) zexit("cannot create %s: %s", folder, strerror(errno));  // status 1
//   zexit_status(kExitOrderly, "appimage uninstalled");                     // status 0
ZAPP_PRINTF(1, 2) [[noreturn]] void zexit(const char *format, ...);

// zexit with the exit status given.
ZAPP_PRINTF(2, 3) [[noreturn]] void zexit_status(int status, const char *format, ...);

// Hook called by zexit after its log line and before the group is ended,
// with the exit status and the message ("" for a null format); on the
// thread that called zexit. Installed by a higher layer (start-up shows
// fatal messages to a user without a terminal); null removes it.
using zexit_notice_func = void (*)(int status, const char *message);
void set_zexit_notice(zexit_notice_func notice);

// While on, every zlog line is also kept in memory (start-up keeps what it
// logs before the log file can be opened). zlog_captured returns a copy of
// what was kept; turning capture on again starts afresh. Any thread.
void zlog_capture(bool on);
std::string zlog_captured();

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
