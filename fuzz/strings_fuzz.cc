// Fuzz target of the string utilities: fields with quotes, parameter lists,
// bounded copies and joins, trims, case, zero trimming, escapes, hex dumps
// and hashes, each on exactly sized heap copies so any overrun is caught.
// Input: two control bytes, then the text (NULs end it early).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/strings.h"
#include "fuzz_support.h"

namespace {

// Exactly sized heap copy of a text, so reads past its NUL are detected.
struct Text {
  explicit Text(const std::string &s) : bytes(s.begin(), s.end()) { bytes.push_back(0); }
  char *get() { return bytes.data(); }
  std::vector<char> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const uint8_t a = data[0], b = data[1];
  std::string s(reinterpret_cast<const char *>(data + 2), size - 2);
  s = s.substr(0, strlen(s.c_str()));  // up to the first NUL
  const size_t length = s.size();

  // Fields: a text under 2000 bytes cannot hold a field of 2000 characters,
  // so the crash path (which ends the process group) is never reached.
  if (length < 2000) {
    static const char *delim_sets[] = {",", " ", ",;", "|", "=", "\"", "", ", "};
    const char *delims = delim_sets[a % 8];
    Text t(s);
    for (int field = 0; field <= 1 + b % 8; field++) {
      char *r = substringR(t.get(), delims, field);
      char *st = substring(t.get(), delims, field);
      check((r == nullptr) == (st == nullptr));
      if (r) {
        check(strlen(r) <= length && strcmp(r, st) == 0);
        zmem_free(r);
      }
    }
    char *r = substringR_ch(t.get(), static_cast<char>(b ? b : ','), 1 + a % 4);
    zmem_free(r);
  }

  // Parameter lists: the loop ends at -1 or 1 and each call moves on.
  {
    Text t(s);
    int maxcc = 1 + a % 40;
    std::vector<char> name(maxcc);
    int seq = 1;
    double value;
    for (size_t calls = 0;; calls++) {
      check(calls <= length + 1);
      int rc = strParms(&seq, t.get(), name.data(), maxcc, &value);
      check(rc >= -1 && rc <= 1);
      if (rc != 0) break;
      check(strlen(name.data()) < static_cast<size_t>(maxcc));
    }
  }

  // Bounded copy and join into exactly sized buffers.
  {
    size_t cap = 1 + b % 64;
    std::vector<char> dest(cap);
    int cut = strcopy_bounded(dest.data(), s.c_str(), cap);
    check(cut == (length >= cap));
    check(strlen(dest.data()) == (cut ? cap - 1 : length));

    std::vector<char> joined(cap);
    size_t start = a % cap;
    memset(joined.data(), 'j', start);
    joined[start] = 0;
    Text t(s);
    std::string half = s.substr(0, length / 2);
    cut = strjoin_bounded(joined.data(), static_cast<int>(cap), t.get(), half.c_str(), "", t.get(), nullptr);
    size_t total = start + 2 * length + half.size();
    check(cut == (total > cap - 1));
    check(strlen(joined.data()) == (total < cap - 1 ? total : cap - 1));

    std::vector<char> pad(cap);
    strpad_blanks(pad.data(), s.c_str(), static_cast<int>(cap));
  }

  // In-place editors on exact copies.
  {
    Text t1(s), t2(s), t3(s), t4(s), t5(s), t6(s);
    check(strtrim_trailing(t1.get()) <= static_cast<int>(length));
    check(strtrim_both(t2.get()) <= static_cast<int>(length));
    check(strremove_blanks(t3.get()) <= static_cast<int>(length));
    strcase_upper(t4.get());
    strcase_lower(t4.get());
    int consumed = strunescape(t5.get());
    check(strlen(t5.get()) + consumed == length);
    strtrim_zeros(t6.get());
    check(strlen(t6.get()) <= length);
    str_blank_kind(t1.get());
  }

  // Hex dump of exactly the requested bytes, and the hashes.
  {
    std::vector<char> out(3 * length + 1);
    Text t(s);
    strhex_dump(out.data(), t.get(), 0);
    check(strlen(out.data()) == 3 * length);
    check(string_hash(t.get(), 1 + a) < 1u + a);
    check(string_hash64(t.get(), 1 + b) < 1u + b);
  }
  return 0;
}
