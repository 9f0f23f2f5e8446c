// Fuzz target of wild_match and wild_match_nocase: pattern and string are
// exactly sized heap copies (reads past their NUL are caught), and every
// result is checked against a dynamic-programming reference matcher.
// Input: pattern, a NUL byte, string (a missing NUL gives an empty string).

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/wildcards.h"
#include "fuzz_support.h"

namespace {

// Exactly sized heap copy of a text.
struct Text {
  explicit Text(const std::string &s) : bytes(s.begin(), s.end()) { bytes.push_back(0); }
  const char *get() const { return bytes.data(); }
  std::vector<char> bytes;
};

// fits[i][j]: pattern from i matches string from j.
bool reference_match(const std::string &p, const std::string &s, bool nocase) {
  auto same = [nocase](char a, char b) {
    return a == b || (nocase && tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b)));
  };
  const size_t m = p.size(), n = s.size();
  std::vector<std::vector<char>> fits(m + 1, std::vector<char>(n + 1, 0));
  fits[m][n] = 1;
  for (size_t i = m; i-- > 0;)
    for (size_t j = n + 1; j-- > 0;) {
      if (p[i] == '*')
        fits[i][j] = fits[i + 1][j] || (j < n && fits[i][j + 1]);
      else
        fits[i][j] = j < n && (p[i] == '?' || same(p[i], s[j])) && fits[i + 1][j + 1];
    }
  return fits[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1000) return 0;  // keeps the reference table small
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t cut = input.find('\0');
  std::string pattern = input.substr(0, cut);
  std::string string = cut == std::string::npos ? "" : input.substr(cut + 1);
  string = string.substr(0, strlen(string.c_str()));  // up to a second NUL

  Text p(pattern), s(string);
  check(wild_match(p.get(), s.get()) == (reference_match(pattern, string, false) ? 0 : 1));
  check(wild_match_nocase(p.get(), s.get()) == (reference_match(pattern, string, true) ? 0 : 1));
  // the pattern against itself: always a match when it has no wildcard
  if (pattern.find_first_of("*?") == std::string::npos) check(wild_match(p.get(), p.get()) == 0);
  return 0;
}
