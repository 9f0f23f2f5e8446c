// Logging, the orderly fatal exit zexit, crash reports from zappcrash and
// fatal signals, the trace ring, and reading trimmed lines.

#include <execinfo.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/app.h"
#include "zapp/runtime.h"
#include "zapp/shell.h"

#ifndef ZAPP_CONTACT_ADDRESS
#define ZAPP_CONTACT_ADDRESS "maps@vimbra.org"
#endif

const char *contact_address = ZAPP_CONTACT_ADDRESS;
int zlog_level = 2;

void zlog(int level, const char *format, ...) {
  if (level > zlog_level) return;
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  fflush(stdout);
}

void xmessage_popup(const char *text) {
  zlog(1, "%s\n", text);
  static const char *font = "-*-*-*-*-*--*-200-*-*-*-*-*-*";
  // the whole command line "xmessage -font <font> -center  <text> " stays
  // within 199 bytes
  size_t fixed = strlen("xmessage -font ") + strlen(font) + strlen(" -center ") + 2;
  size_t room = fixed < 199 ? 199 - fixed : 0;
  std::string message(1, ' ');
  message.append(text, strnlen(text, room));
  message.push_back(' ');
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execlp("xmessage", "xmessage", "-font", font, "-center", message.c_str(), (char *)nullptr);
    _exit(127);
  }
  if (pid > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void zexit(const char *format, ...) {
  if (format) {
    char message[200];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    zlog(1, "zexit: %s\n", message);
  } else {
    zlog(1, "zexit\n");
  }
  fflush(nullptr);
  kill(0, SIGKILL);
  sleep_seconds(1);
  exit(-1);
}

namespace {

std::atomic<int> crash_count{0};

// Source position of one backtrace line through addr2line, or empty.
std::string source_position(const char *exe, const char *frame) {
  const char *start = nullptr, *end = nullptr;
  if (const char *p = strstr(frame, "+0x")) {
    if (const char *q = strchr(p, ')')) start = p + 1, end = q;
  }
  if (!start) {
    if (const char *p = strstr(frame, "[0x")) {
      if (const char *q = strchr(p, ']')) start = p + 1, end = q;
    }
  }
  if (!start || end - start > 19) return "";
  std::string address(start, end);
  std::string command = "addr2line -i -e " + shell_quote(exe) + " " + shell_quote(address);
  fflush(nullptr);
  FILE *output = popen(command.c_str(), "r");
  if (!output) return "";
  // The raw first line, line end included: "??:0\n" and the like are not
  // longer than 9 bytes, a real position is.
  char line[300];
  bool have = fgets(line, sizeof line, output) != nullptr;
  pclose(output);
  if (!have || strlen(line) <= 9) return "";
  std::string position = line;
  if (static_cast<signed char>(position.back()) >= 0 && position.back() < 0x20) position.pop_back();
  return position;
}

}  // namespace

void zappcrash_test_mark_started() { crash_count = 1; }

void zappcrash(const char *format, ...) {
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
  btfile = fopen("zbacktrace", "r");
  FILE *report = fopen("zappcrash", "w");
  if (!btfile || !report) zexit("zappcrash fopen() failure");

  fputs(crashline, report);
  fprintf(report, "*** please send this crash report to %s *** \n", contact_address);
  fputs("*** if you can, please explain how to repeat this problem *** \n", report);

  bool positions = true;
  char exe[301] = "";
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
    if (!read_line_trimmed(frame, sizeof frame, btfile, 0)) break;
    std::string text = frame;
    if (positions) {
      std::string position = source_position(exe, frame);
      if (!position.empty()) text = (text + "\n--- " + position).substr(0, 299);
    }
    fprintf(report, "%s \n", text.c_str());
  }
  fclose(btfile);
  fclose(report);

  zshell(nullptr, "rm zbacktrace");
  zshell(nullptr, "cat zappcrash");
  zshell(nullptr, "mv zappcrash \"$(xdg-user-dir DESKTOP)\"/%s",
         shell_quote(std::string(app_name_release) + "-zappcrash").c_str());
  zexit("Zexit zappcrash");
}

void catch_signals() {
  struct sigaction action {};
  action.sa_handler = signal_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int s : {SIGTERM, SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT}) sigaction(s, &action, nullptr);
}

void signal_handler(int signal) {
  if (signal == SIGTERM) zexit("TERMINATED");
  const char *name = "unknown";
  switch (signal) {
    case SIGSEGV: name = "segment fault"; break;
    case SIGILL: name = "illegal operation"; break;
    case SIGFPE: name = "arithmetic exception"; break;
    case SIGBUS: name = "bus error (bad memory)"; break;
    case SIGABRT: name = "abort"; break;
  }
  zappcrash("fatal signal: %s", name);
  exit(0);
}

void log_backtrace() {
  void *frames[100];
  int n = backtrace(frames, 100);
  fflush(stdout);
  backtrace_symbols_fd(frames, n, STDOUT_FILENO);
}

char *read_line_trimmed(char *buffer, int capacity, FILE *stream, int mode) {
  if (!fgets(buffer, capacity, stream)) return nullptr;
  int limit = mode == 0 ? 0x20 : 0x21;
  for (size_t len = strlen(buffer); len > 0; len--) {
    signed char c = static_cast<signed char>(buffer[len - 1]);
    if (c <= 0 || c >= limit) break;  // NUL or a byte >= 0x80 stops too
    buffer[len - 1] = 0;
  }
  return buffer;
}

namespace {

struct trace_entry {
  char source[100];    // source file, at most 99 bytes
  char function[60];   // function name, at most 39 bytes
  int line;
  const void *pointer;
};

trace_entry trace_ring[50];
int trace_newest = 0;
bool trace_used = false;

}  // namespace

void trace(const char *source_file, const char *function_name, int line, const void *pointer) {
  if (!trace_used) {
    trace_used = true;
    memset(trace_ring, 0, sizeof trace_ring);
    trace_newest = 0;
  }
  trace_entry &newest = trace_ring[trace_newest];
  if (line == newest.line && strcmp(function_name, newest.function) == 0) return;
  trace_newest = (trace_newest + 1) % 50;
  trace_entry &e = trace_ring[trace_newest];
  snprintf(e.source, 100, "%s", source_file);
  snprintf(e.function, 40, "%s", function_name);
  e.line = line;
  e.pointer = pointer;
}

void tracedump() {
  std::vector<std::string> lines;
  zlog(1, " *** tracedump *** \n");
  int index = trace_newest;
  for (int count = 0; trace_used && count < 50; count++) {
    const trace_entry &e = trace_ring[index];
    if (e.line == 0) break;
    char line[300];
    snprintf(line, sizeof line, "TRACE %s %s %d %p \n", e.source, e.function, e.line, e.pointer);
    zlog(1, "%s", line);
    lines.push_back(line);
    index = index == 0 ? 49 : index - 1;
  }
  FILE *f = fopen("tracedump", "w");
  if (!f) {
    perror("tracedump fopen() failure \n");
    return;
  }
  fputs(" *** tracedump *** \n", f);
  for (const auto &l : lines) fputs(l.c_str(), f);
  fclose(f);
}
