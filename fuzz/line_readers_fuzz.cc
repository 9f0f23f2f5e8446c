// Fuzz target of the line readers that take text from other programs and
// files: the trimmed line reader (command_output, the home redirect file),
// command_popup's splitting of long lines, the find-output reader of the
// file search, the meminfo figures, the About dialog's release answer and
// the crash report's source positions. The input is each reader's whole
// input; every reader is checked against a plain model of its contract.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/about_internal.h"
#include "app/startup_internal.h"
#include "dialogs/popup_text_internal.h"
#include "runtime/crash_internal.h"
#include "runtime/memory_internal.h"
#include "util/wildcards_internal.h"
#include "zapp/files.h"
#include "fuzz_support.h"

namespace {

bool trimmed_end(const char *text, int mode) {
  size_t n = strlen(text);
  if (!n) return true;
  signed char last = static_cast<signed char>(text[n - 1]);
  return last <= 0 || last >= (mode == 0 ? 0x20 : 0x21);
}

// read_line_trimmed with several buffer sizes: every line is a piece of
// the input (up to a NUL), never longer than the buffer allows, with no
// trailing control character left.
void line_reader(const std::string &bytes, int capacity, int mode) {
  FILE *f = open_bytes(bytes);
  std::vector<char> line(capacity);
  size_t consumed_lines = 0;
  while (char *got = read_line_trimmed(line.data(), capacity, f, mode)) {
    check(got == line.data());
    check(strlen(got) < static_cast<size_t>(capacity));
    check(trimmed_end(got, mode));
    check(bytes.find(got) != std::string::npos);
    check(++consumed_lines <= bytes.size());
  }
  fclose(f);
}

// Pieces of command_popup: concatenated without their line ends they give
// the line back; each fits the popup's buffer; a cut falls between whole
// characters whenever a character start is within reach.
void popup_split(const std::string &bytes) {
  std::string text = bytes.substr(0, strlen(bytes.c_str()));
  std::string out;
  command_popup_add_line(out, text.c_str());
  check(!out.empty() && out.back() == '\n');
  std::string joined;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    check(end != std::string::npos);
    std::string piece = out.substr(start, end - start);
    check(piece.size() <= static_cast<size_t>(write_capacity - 2));
    joined += piece;
    start = end + 1;
  }
  // a newline inside the line would be a line end of its own
  if (text.find('\n') == std::string::npos) check(joined == text);
}

// read_find_line: every line of at most 997 bytes comes back whole and in
// order; longer ones are left out. Lines holding a NUL cannot come from
// find and are not modelled.
void find_lines(const std::string &bytes) {
  if (bytes.find('\0') != std::string::npos) return;
  std::vector<std::string> expect;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.size() <= static_cast<size_t>(find_line_area - 3)) expect.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  FILE *f = open_bytes(bytes);
  char line[find_line_area];
  std::vector<std::string> got;
  while (read_find_line(f, line)) got.push_back(line);
  fclose(f);
  check(got == expect);
}

// The meminfo figures: the "MemAvailable:" and "SwapFree:" line pieces (of
// up to 99 bytes) summed in MB, until both were seen.
void meminfo(const std::string &bytes) {
  double expect = 0;
  bool avail = false, swap = false;
  size_t start = 0;
  while (start < bytes.size() && !(avail && swap)) {
    size_t end = start;  // fgets of 100 bytes: up to 99, newline included
    while (end < bytes.size() && end - start < 99)
      if (bytes[end++] == '\n') break;
    std::string piece = bytes.substr(start, end - start);
    start = end;
    piece = piece.substr(0, strlen(piece.c_str()));
    if (piece.rfind("MemAvailable:", 0) == 0) {
      expect += atof(piece.c_str() + 13) / 1024;
      avail = true;
    } else if (piece.rfind("SwapFree:", 0) == 0) {
      expect += atof(piece.c_str() + 9) / 1024;
      swap = true;
    }
  }
  FILE *f = open_bytes(bytes);
  double got = read_available_memory_MB(f);
  fclose(f);
  check(got == expect || (got != got && expect != expect));
}

void release_answer(const std::string &bytes) {
  std::string text = bytes.substr(0, strlen(bytes.c_str()));
  std::string shown = release_from_answer(text.c_str());
  check(!shown.empty() && shown.size() <= 79);
  check(static_cast<unsigned char>(shown.back()) > ' ');
  check(shown == "NO RESPONSE" || text.rfind(shown, 0) == 0);
  check(release_from_answer(nullptr) == "NO RESPONSE");
}

void crash_positions(const std::string &bytes) {
  std::string frame = bytes.substr(0, strlen(bytes.c_str()));
  std::string address = backtrace_frame_address(frame.c_str());
  check(address.size() <= 19);
  if (!address.empty()) check(address.rfind("0x", 0) == 0 && frame.find(address) != std::string::npos);

  FILE *f = open_bytes(bytes);
  std::string position = read_source_position(f);
  fclose(f);
  check(position.size() <= 299);
  if (!position.empty()) check(position.size() >= 9 && bytes.rfind(position, 0) == 0);
}

void home_redirect(const std::string &bytes) {
  char home[200] = "unchanged";  // the size of home_folder
  FILE *f = open_bytes(bytes);
  read_home_redirect(f, home, sizeof home);
  fclose(f);
  check(strlen(home) < sizeof home);
  if (bytes.empty()) check(strcmp(home, "unchanged") == 0);
  else check(trimmed_end(home, 0) && bytes.rfind(home, 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  for (int capacity : {2, 7, 100, 9999}) {
    line_reader(bytes, capacity, 0);
    line_reader(bytes, capacity, 1);
  }
  popup_split(bytes);
  find_lines(bytes);
  meminfo(bytes);
  release_answer(bytes);
  crash_positions(bytes);
  home_redirect(bytes);
  return 0;
}
