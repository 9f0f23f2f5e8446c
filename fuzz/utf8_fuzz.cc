// Fuzz target of UTF-8 walking and validation: the vector paths (32, 16
// bytes) and the byte-wise one must agree with a model of the rules and
// never read past the NUL of an exactly sized copy (lone lead bytes at the
// end included).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/utf8.h"
#include "../src/util/utf8_internal.h"
#include "fuzz_support.h"

namespace {

using byte = unsigned char;

size_t model_step(const std::string &s, size_t i) {
  if (static_cast<byte>(s[i]) >= 0x80)
    while (i + 1 < s.size() && static_cast<byte>(s[i + 1]) >= 0x80 && static_cast<byte>(s[i + 1]) <= 0xBF) i++;
  return i + 1;
}

int model_invalid(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    byte c = s[i];
    int k = c < 0x80 ? 0 : c < 0xC0 ? -1 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : c < 0xFE ? 5 : -1;
    if (k < 0) return 1;
    for (int j = 1; j <= k; j++)
      if (i + j >= s.size() || static_cast<byte>(s[i + j]) < 0x80 || static_cast<byte>(s[i + j]) > 0xBF) return 1;
    i += k + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string s(reinterpret_cast<const char *>(data), size);
  s = s.substr(0, strlen(s.c_str()));
  std::vector<char> text(s.begin(), s.end());
  text.push_back(0);
  const char *t = text.data();

  std::vector<size_t> starts;  // byte offset of every character
  for (size_t i = 0; i < s.size(); i = model_step(s, i)) starts.push_back(i);
  const int count = static_cast<int>(starts.size());

  const int invalid = model_invalid(s);
  for (int width : {32, 16, 0}) {  // every vector path the processor has
    utf8_test_set_vector_width(width);
    check(utf8_length(t) == count);
    check(utf8_invalid(t) == invalid);
  }
  utf8_test_set_vector_width(64);
  for (int n = 0; n <= count && n < 64; n++)
    check(utf8_offset(t, n) == (n < count ? static_cast<int>(starts[n]) : -1));
  check(utf8_offset(t, count) == -1);

  int start = size ? data[0] % (count + 2) : 0;
  int want = size > 1 ? data[1] % (count + 2) : 1;
  std::vector<char> out(s.size() + 1);
  int copied = utf8_extract(out.data(), t, start, want);
  int expect = start >= count ? 0 : (want < count - start ? want : count - start);
  check(copied == expect);
  size_t from = start < count ? starts[start] : s.size();
  size_t to = start + copied < count ? starts[start + copied] : s.size();
  check(s.compare(from, to - from, out.data()) == 0 && strlen(out.data()) == to - from);
  return 0;
}
