// Running external commands through the system shell, and the GTK event
// pump used while the main thread waits for them.
#pragma once

#include <string>
#include "zapp/runtime.h"

// Quotes `text` so the shell takes it as one word, whatever it contains
// (single quotes, each embedded quote as '\''). Every path or name that
// enters a shell command goes through this helper.
std::string shell_quote(const char *text);
inline std::string shell_quote(const std::string &text) { return shell_quote(text.c_str()); }

// Runs the printf-style command line through /bin/sh on a worker thread
// and returns its exit code (127 reported as 1; a command killed by a
// signal gives 0). Options: "log" logs the command and a failure, "ack"
// shows a failure in zmessage_OK. While waiting on main_thread, GTK events
// are processed after the first second. Any thread. A command line of
// strlen(format) + 1000 bytes or more ends in zappcrash.
ZAPP_PRINTF(2, 3) int zshell(const char *options, const char *format, ...);

// Starts (when *slot is 0) or continues reading a command's output: each
// call returns the next line (trailing blanks and controls removed) as an
// owned text (zmem_free), or null at the end or on failure. At most nine
// commands at once (slots 1..9). One thread at a time.
//
//   int slot = 0;  // the first call starts the command; later calls ignore format
//   while (char *line = command_output(slot, "ls -1 %s", shell_quote(folder).c_str())) {
//     puts(line);
//     zmem_free(line);
//   }
//   int status = command_status(slot);  // once null has come
ZAPP_PRINTF(2, 3) char *command_output(int &slot, const char *format, ...);

// Exit code of the command that ran in slot `slot`; 255 while it runs.
int command_status(int slot);

// Closes slot `slot` early (waits for the command), records its status.
// Returns 0.
int command_close(int slot);

// cp -f -p source destination; returns the exit code (0 = success).
int copy_file(const char *source, const char *destination);

// On main_thread, processes pending GTK events; with n > 0 only on every
// n-th call. Does nothing on other threads.
void pump_ui_events(int n = 0);
