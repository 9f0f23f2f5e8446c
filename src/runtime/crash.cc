// Crash reports: zappcrash writes the machine, release, message and a
// backtrace with source positions to "zappcrash", moves it to the user's
// desktop folder and ends the process.

#include <execinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "crash_internal.h"
#include "zapp/files.h"
#include "zapp/process.h"
#include "zapp/runtime.h"
#include "zapp/shell.h"

const char *contact_address = ZAPP_CONTACT_ADDRESS;  // build setting (CMake)

namespace {

// Counts zappcrash calls; only the first one writes a report.
std::atomic<int> crash_count{0};

// Source position of one backtrace line through addr2line, or empty.
std::string source_position(const char *exe, const char *frame) {
  std::string address = backtrace_frame_address(frame);
  if (address.empty()) return "";
  // Both the program path and the address are shell-quoted for the command line.
  std::string command = "addr2line -i -e " + shell_quote(exe) + " " + shell_quote(address);
  // Flushes stdio before popen forks, so buffered output is not written twice.
  fflush(nullptr);
  FILE *output = popen(command.c_str(), "r");
  if (!output) return "";
  std::string position = read_source_position(output);
  pclose(output);
  return position;
}

}  // namespace

std::string backtrace_frame_address(const char *frame) {
  const char *start = nullptr, *end = nullptr;
  // For the "symbol+0x..." form, start is set at the "0x" inside the parentheses.
  if (const char *p = strstr(frame, "+0x")) {
    if (const char *q = strchr(p, ')')) start = p + 1, end = q;
  }
  if (!start) {
    if (const char *p = strstr(frame, "[0x")) {
      if (const char *q = strchr(p, ']')) start = p + 1, end = q;
    }
  }
  if (!start || end - start > 19) return "";
  return std::string(start, end);
}

std::string read_source_position(FILE *output) {
  // The raw first line, line end included: "??:0\n" and the like are not
  // longer than 9 bytes, a real position is.
  char line[300];
  bool have = fgets(line, sizeof line, output) != nullptr;
  // A first line of 9 bytes or fewer, line end included, counts as no position.
  if (!have || strlen(line) <= 9) return "";
  std::string position = line;
  // The signed-char test keeps high UTF-8 bytes, so only a trailing control byte such as the line
  // end is dropped.
  if (static_cast<signed char>(position.back()) >= 0 && position.back() < 0x20) position.pop_back();
  return position;
}

void zappcrash_test_mark_started() { crash_count = 1; }

void zappcrash(const char *format, ...) {
  // A later or concurrent call, including one made from a crash during the report, returns at
  // once.
  if (crash_count.fetch_add(1) != 0) return;

  char message[300];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);

  utsname uts{};
  uname(&uts);
  char word1[60] = "", word2[60] = "", word3[60] = "";
  if (FILE *f = popen("lsb_release -d 2>/dev/null", "r")) {
    // word1 takes the "Description:" label, so only the next two words go into the report. With
    // fewer than three words read, word3 is left empty.
    if (fscanf(f, "%59s %59s %59s", word1, word2, word3) < 3) word3[0] = 0;
    pclose(f);
  }

  char crashline[1000];
  snprintf(crashline, sizeof crashline, "\n*** zappcrash: %s %s %s %s %s %s \n", uts.machine, word2, word3,
           app_name_release, build_date, message);
  zlog(1, "%s", crashline);

  void *frames[100];
  int nframes = backtrace(frames, 100);
  if (nframes <= 0) zexit("zappcrash backtrace() failure");

  FILE *btfile = fopen("zbacktrace", "w");
  if (!btfile) zexit("zappcrash fopen() failure");
  fflush(btfile);
  backtrace_symbols_fd(frames, nframes, fileno(btfile));
  fclose(btfile);
  // The backtrace is written through a file descriptor and then read back line by line through
  // stdio.
  btfile = fopen("zbacktrace", "r");
  FILE *report = fopen("zappcrash", "w");
  if (!btfile || !report) zexit("zappcrash fopen() failure");

  fputs(crashline, report);
  fprintf(report, "*** please send this crash report to %s *** \n", contact_address);
  fputs("*** if you can, please explain how to repeat this problem *** \n", report);

  bool positions = true;
  char exe[301] = "";
  // readlink does not add a NUL; reading at most 300 bytes leaves room for one in exe.
  ssize_t n = readlink("/proc/self/exe", exe, 300);
  if (n <= 0) {
    fputs("progexe not available \n", report);
    positions = false;
  } else {
    exe[n] = 0;
  }
  if (zshell(nullptr, "which addr2line >> /dev/null") != 0) {
    fputs("addr2line not available \n", report);
    positions = false;
  }

  char frame[300];
  for (int i = 0; i < nframes; i++) {
    // The loop stops early if the file holds fewer lines than there were frames.
    if (!read_line_trimmed(frame, sizeof frame, btfile, 0)) break;
    std::string text = frame;
    if (positions) {
      std::string position = source_position(exe, frame);
      // The frame and its source position together are cut to 299 bytes.
      if (!position.empty()) text = (text + "\n--- " + position).substr(0, 299);
    }
    fprintf(report, "%s \n", text.c_str());
  }
  fclose(btfile);
  fclose(report);

  zshell(nullptr, "rm zbacktrace");
  zshell(nullptr, "cat zappcrash");
  // The report is moved to the desktop folder as "<release>-zappcrash", with the name quoted for
  // the shell.
  zshell(nullptr, "mv zappcrash \"$(xdg-user-dir DESKTOP)\"/%s",
         shell_quote(std::string(app_name_release) + "-zappcrash").c_str());
  zexit("Zexit zappcrash");
}
