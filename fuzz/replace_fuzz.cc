// Fuzz target of the text functions: strfind, strreplace_all (its output
// buffer sized exactly for the model's result, so an overrun shows),
// uri_unescape and text_break_lines. Bytes 0 and 1 give mincc and maxcc;
// the rest is split at byte 0x01 into the text, the old text, the new text
// and the break delimiters.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/dragdrop.h"
#include "zapp/replace.h"
#include "fuzz_support.h"

namespace {

void find(const std::string &text, const std::string &pattern) {
  const char *got = strfind(text.c_str(), pattern.c_str());
  size_t at = pattern.empty() ? std::string::npos : text.find(pattern);
  if (at == std::string::npos) check(got == nullptr);
  else check(got == text.c_str() + at);
  check(strfind(text.c_str(), nullptr) == nullptr);
}

void replace(const std::string &text, const std::string &old_text, const std::string &new_text) {
  std::string expect;
  int count = 0;
  size_t pos = 0;
  if (!old_text.empty()) {
    for (size_t hit; (hit = text.find(old_text, pos)) != std::string::npos; pos = hit + old_text.size()) {
      expect += text.substr(pos, hit - pos) + new_text;
      // Each search resumes after the previous hit, so matches never overlap. For example, "aaa"
      // with old text "aa" gives one hit and keeps the trailing "a".
      count++;
    }
  }
  expect += text.substr(pos);
  // The buffer holds exactly the modelled result plus its NUL, so any write past the expected
  // length leaves the vector and shows as an overrun.
  std::vector<char> out(expect.size() + 1);
  check(strreplace_all(text.c_str(), out.data(), old_text.c_str(), new_text.c_str()) == count);
  check(expect == out.data());
}

void unescape(const std::string &text) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string expect;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '%') {
      int high = i + 1 < text.size() ? hex(text[i + 1]) : -1;
      // The low digit is only looked at when the high one is valid. A '%' without two hex digits
      // after it, such as "%4" or "%zz", is copied unchanged.
      int low = high >= 0 && i + 2 < text.size() ? hex(text[i + 2]) : -1;
      // "%00" is kept as is, because decoding it would put a NUL into the result and end the C
      // string early.
      if (high >= 0 && low >= 0 && (high || low)) {
        expect += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    expect += text[i];
  }
  char *got = uri_unescape(text.c_str());
  check(expect == got);
  zmem_free(got);
}

void break_lines(const std::string &text, const std::string &delims, int mincc, int maxcc) {
  char **lines = nullptr;
  // The line array is handed back through the reference. The caller frees each line and then the
  // array itself.
  int n = text_break_lines(text.c_str(), lines, delims.c_str(), mincc, maxcc);
  check(n >= 0 && n <= text_break_max_lines && lines != nullptr);
  size_t total = 0;
  for (int i = 0; i < n; i++) {
    size_t length = strlen(lines[i]);
    check(length <= static_cast<size_t>(maxcc));
    check(strchr(lines[i], '\n') == nullptr);
    total += length;
    zmem_free(lines[i]);
  }
  // The lines may drop line ends and break characters, but they never add bytes, so their lengths
  // together cannot exceed the text.
  check(total <= text.size());
  // a text of one short line without line ends comes back whole
  if (!text.empty() && text.size() <= static_cast<size_t>(maxcc) && text.find('\n') == std::string::npos &&
      text.find("\\n") == std::string::npos && text[0] != ' ')
    check(n == 1);
  zmem_free(lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // mincc falls in 0..63 and maxcc in 0..255, so a maxcc of 0 is also tried.
  int mincc = data[0] % 64, maxcc = data[1];
  std::string bytes(reinterpret_cast<const char *>(data + 2), size - 2);
  std::vector<std::string> parts;
  size_t start = 0;
  // At most three cuts are made, so any later 0x01 bytes stay in the fourth part. The resize then
  // fills missing parts with empty strings.
  for (int k = 0; k < 3; k++) {
    size_t cut = bytes.find('\x01', start);
    if (cut == std::string::npos) break;
    parts.push_back(bytes.substr(start, cut - start));
    start = cut + 1;
  }
  parts.push_back(bytes.substr(start));
  parts.resize(4);
  // Each part is cut at its first NUL, because every function under test reads C strings.
  for (auto &p : parts) p = p.substr(0, strlen(p.c_str()));
  find(parts[0], parts[1]);
  replace(parts[0], parts[1], parts[2]);
  unescape(parts[0]);
  break_lines(parts[0], parts[3], mincc, maxcc);
  return 0;
}
