// Tests of UTF-8 walking and validation (against a byte-by-byte model of the
// rules, and at the edge of an unreadable page), number parsing with its
// status codes and range forms, and number and byte-count formatting.

#include "zapp/utf8.h"
#include "util/utf8_internal.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>

namespace {

// ---- plain models of the walking and validation rules ----

using byte = unsigned char;

size_t model_step(const std::string &s, size_t i) {
  if (static_cast<byte>(s[i]) >= 0x80)
    while (i + 1 < s.size() && static_cast<byte>(s[i + 1]) >= 0x80 && static_cast<byte>(s[i + 1]) <= 0xBF) i++;
  return i + 1;
}

int model_length(const std::string &s) {
  int n = 0;
  for (size_t i = 0; i < s.size(); i = model_step(s, i)) n++;
  return n;
}

int model_offset(const std::string &s, int n) {
  size_t i = 0;
  for (int k = 0; k < n && i < s.size(); k++) i = model_step(s, i);
  return i < s.size() ? static_cast<int>(i) : -1;
}

int model_invalid(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    byte c = s[i];
    int k = c < 0x80 ? 0 : c < 0xC0 ? -1 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : c < 0xFE ? 5 : -1;
    if (k < 0) return 1;
    for (int j = 1; j <= k; j++) {
      if (i + j >= s.size()) return 1;
      byte d = s[i + j];
      if (d < 0x80 || d > 0xBF) return 1;
    }
    i += k + 1;
  }
  return 0;
}

// Random text without NULs from a mix of ASCII runs, well-formed sequences
// and stray bytes, so that every branch of the fast paths is crossed.
std::string random_text(std::mt19937 &rng, size_t length) {
  static const char *pieces[] = {"\xc3\xb1", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf8\x88\x80\x80\x80",
                                 "\xfc\x84\x80\x80\x80\x80", "\xc3", "\x80", "\xbf\xbf", "\xfe", "\xff",
                                 "\xe2\x82", "\xc0\x80"};
  std::string s;
  std::uniform_int_distribution<int> kind(0, 9), ascii(1, 127), piece(0, std::size(pieces) - 1),
      run(1, 40), any(1, 255);
  while (s.size() < length) {
    int k = kind(rng);
    if (k < 5) {
      for (int n = run(rng); n > 0; n--) s += static_cast<char>(ascii(rng));
    } else if (k < 9) {
      s += pieces[piece(rng)];
    } else {
      s += static_cast<char>(any(rng));
    }
  }
  s.resize(length);
  return s;
}

}  // namespace

// ---- walking ----

TEST(Utf8Walk, LengthOffsetExtract) {
  EXPECT_EQ(utf8_length("a\xc3\xb1" "b"), 3);
  EXPECT_EQ(utf8_length(""), 0);
  EXPECT_EQ(utf8_length("\xe2\x82\xac\xf0\x9f\x98\x80"), 2);
  EXPECT_EQ(utf8_length("\x80\x80\x80"), 1);   // a stray continuation run is one step
  EXPECT_EQ(utf8_length("\xc3" "a"), 2);       // a lead without continuation
  EXPECT_EQ(utf8_length("\xfe\xff"), 2);       // 0xFF is no continuation byte
  EXPECT_EQ(utf8_length("\xc3"), 1);           // lone lead at the end

  const char *text = "a\xc3\xb1" "b";
  const int offsets[] = {0, 1, 3, -1, -1};
  for (int n = 0; n < 5; n++) EXPECT_EQ(utf8_offset(text, n), offsets[n]) << n;
  EXPECT_EQ(utf8_offset(text, -1), -1);
  EXPECT_EQ(utf8_offset("", 0), -1);

  struct Case {
    const char *text;
    int start, count;
    const char *out;
    int copied;
  } cases[] = {
      {"a\xc3\xb1" "bc", 1, 2, "\xc3\xb1" "b", 2},
      {"a\xc3\xb1" "bc", 3, 5, "c", 1},
      {"a\xc3\xb1" "bc", 4, 1, "", 0},
      {"a\xc3\xb1" "bc", 9, 1, "", 0},
      {"a\xc3\xb1" "bc", 0, 0, "", 0},
      {"a\xc3\xb1" "bc", 0, 99, "a\xc3\xb1" "bc", 4},
      {"\xe2\x82", 0, 1, "\xe2\x82", 1},
      {"", 0, 3, "", 0},
  };
  for (const auto &c : cases) {
    char out[32];
    memset(out, 'X', sizeof out);
    EXPECT_EQ(utf8_extract(out, c.text, c.start, c.count), c.copied) << c.start << "," << c.count;
    EXPECT_STREQ(out, c.out) << c.start << "," << c.count;
  }
}

TEST(Utf8Invalid, Rules) {
  struct Case {
    const char *text;
    int invalid;
  } cases[] = {
      {"plain ASCII \x7f", 0},
      {"", 0},
      {"a\xc3\xb1" "b\xe2\x82\xac\xf0\x9f\x98\x80", 0},
      {"\xc3", 1},                      // lone lead at the end
      {"abc\xe2\x82", 1},               // cut three-byte character
      {"\xc3" "a", 1},
      {"\x80", 1},                      // text begins with a continuation byte
      {"a\xbf", 1},
      {"\xfe", 1},
      {"ok\xff", 1},
      {"\xc0\x80", 0},                  // overlong forms are not examined
      {"\xed\xa0\x80", 0},              // nor surrogate code points
      {"\xf7\xbf\xbf\xbf", 0},
      {"\xf8\x88\x80\x80\x80", 0},      // five-byte form
      {"\xfc\x84\x80\x80\x80\x80", 0},  // six-byte form
      {"\xfc\x84\x80\x80\x80", 1},
      {"\xc3\xb1\xb1", 1},              // one continuation too many
  };
  for (const auto &c : cases) EXPECT_EQ(utf8_invalid(c.text), c.invalid) << testing::PrintToString(c.text);
}

// The fast paths work in vectors of 32 or 16 bytes within chunks of 4096;
// random texts of many lengths must give the byte-wise model's results on
// every path the processor offers.
class Utf8Paths : public testing::TestWithParam<int> {
protected:
  void SetUp() override {
    width_ = utf8_test_set_vector_width(GetParam());
    if (width_ != GetParam()) GTEST_SKIP() << "processor has no " << GetParam() << "-byte vectors";
  }
  void TearDown() override { utf8_test_set_vector_width(64); }
  int width_ = 0;
};

TEST_P(Utf8Paths, AgreeWithModel) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> small(0, 80);
  for (int round = 0; round < 3000; round++) {
    size_t length = round < 2000 ? small(rng) : 4000 + small(rng) * 60;
    std::string s = random_text(rng, length);
    ASSERT_EQ(utf8_length(s.c_str()), model_length(s)) << testing::PrintToString(s);
    ASSERT_EQ(utf8_invalid(s.c_str()), model_invalid(s)) << testing::PrintToString(s);
    // a valid variant: ASCII runs with well-formed characters, so that the
    // validator goes deep instead of stopping at the first stray byte
    std::string valid;
    for (char c : s) valid += (static_cast<byte>(c) < 0x80) ? std::string(1, c) : std::string("\xe2\x82\xac");
    if (round % 2) valid.insert(std::min(valid.size(), valid.size() / 2 + round % 7), "\xc3");  // one fault somewhere in the middle
    ASSERT_EQ(utf8_invalid(valid.c_str()), model_invalid(valid)) << round;
    ASSERT_EQ(utf8_length(valid.c_str()), model_length(valid)) << round;
  }
}

// A character cut by the end of the text at every position relative to the
// vector and chunk boundaries.
TEST_P(Utf8Paths, CutCharacterAtEveryBoundary) {
  for (size_t prefix = 4070; prefix < 4130; prefix++) {
    for (const char *tail : {"\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xfc\x84\x80\x80\x80", "\xe2\x82\xac"}) {
      std::string s = std::string(prefix, 'a') + tail;
      ASSERT_EQ(utf8_invalid(s.c_str()), model_invalid(s)) << prefix;
      ASSERT_EQ(utf8_length(s.c_str()), model_length(s)) << prefix;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, Utf8Paths, testing::Values(0, 16, 32),
                         [](const testing::TestParamInfo<int> &info) { return "Width" + std::to_string(info.param); });

TEST(Utf8Walk, OffsetsAgreeWithModel) {
  std::mt19937 rng(7);
  for (int round = 0; round < 500; round++) {
    std::string s = random_text(rng, round % 90);
    for (int n : {0, 1, 5, 17, 100}) ASSERT_EQ(utf8_offset(s.c_str(), n), model_offset(s, n));
  }
}

// A character of 2, 3 and 4 bytes between two letters, cut at every byte:
// a cut inside it keeps only the letter before it.
TEST(Utf8Cut, WholeCharactersAtEveryLimit) {
  for (std::string character : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}) {
    std::string text = "a" + character + "z";
    for (size_t limit = 0; limit <= text.size() + 2; limit++) {
      size_t expected = limit <= 1 ? limit : limit < 1 + character.size() ? 1 : std::min(limit, text.size());
      EXPECT_EQ(utf8_cut(text.c_str(), limit), expected) << character.size() << "-byte character, limit " << limit;
    }
  }
}

struct CutCase {
  const char *what;
  std::string text;
  size_t limit, kept;
};

TEST(Utf8Cut, InvalidBytesAndLimits) {
  const CutCase cases[] = {
      {"empty text", "", 3, 0},
      {"limit 0", "abc", 0, 0},
      {"limit at the end", "abc", 3, 3},
      {"limit beyond the text", "abc", 50, 3},
      {"a text that fits is never cut, even with a broken end", "ab\xc3", 3, 3},
      {"lone lead byte just before the cut", "ab\xc3z", 3, 2},
      {"lead byte whose character the cut splits", "ab\xe2\x82\xac", 4, 2},
      {"lead byte run short before the cut", "\xe2\x82z", 2, 0},
      {"stray continuation bytes after ASCII", "ab\x80\x80\x80", 4, 4},
      {"a stray continuation byte at the start", "\x80\x80x", 1, 1},
      {"continuation bytes beyond a whole character", "\xc3\xa9\x80\x80", 3, 3},
      {"more continuation bytes than any lead announces", "\xc3\x80\x80\x80\x80\x80\x80\x80\x80", 8, 8},
      {"0xFF cannot begin a character", "a\xff\x80", 2, 2},
      {"0xFE cannot begin a character", "a\xfe\x80\x80", 3, 3},
      {"five-byte form cut short", "\xf8\x88\x80\x80\x80z", 4, 0},
      {"five-byte form whole", "\xf8\x88\x80\x80\x80z", 5, 5},
      {"six-byte form cut short", "x\xfc\x84\x80\x80\x80\x80", 6, 1},
      {"overlong form counts as whole", "\xc0\x80z", 2, 2},
  };
  for (const auto &c : cases) EXPECT_EQ(utf8_cut(c.text.c_str(), c.limit), c.kept) << c.what;
  EXPECT_EQ(utf8_cut(nullptr, 5), 0u);
}

// Texts that end exactly before an unreadable page: any read past the NUL
// faults, so walking a lone lead byte at the end stays inside the text.
TEST(Utf8Walk, NeverReadsPastTheEnd) {
  long page = sysconf(_SC_PAGESIZE);
  char *area = static_cast<char *>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
  const std::string endings[] = {"\xc3", "\xfc", "\xf0\x9f", "\x80", "abc", "", "\xfc\x84\x80\x80\x80"};
  for (const auto &ending : endings) {
    for (size_t prefix : {0, 1, 15, 16, 17, 100, 4095 - 8}) {
      std::string text = std::string(prefix, 'a') + ending;
      if (text.size() + 1 > static_cast<size_t>(page)) continue;
      char *start = area + page - text.size() - 1;
      memcpy(start, text.c_str(), text.size() + 1);
      EXPECT_EQ(utf8_length(start), model_length(text));
      EXPECT_EQ(utf8_invalid(start), model_invalid(text));
      EXPECT_EQ(utf8_offset(start, 1 << 20), -1);
      EXPECT_EQ(utf8_cut(start, text.size() + 1), text.size());
      char out[4096];
      utf8_extract(out, start, 0, 1 << 20);
      EXPECT_EQ(std::string(out), text);
    }
  }
  munmap(area, 2 * page);
}

// ---- number parsing ----

struct IntCase {
  const char *text;
  int status, value, end;  // end: offset of the position after the number
};

TEST(StrToInt, Status) {
  const IntCase cases[] = {
      {"42", 0, 42, 2},   {"42 x", 0, 42, 2}, {"42x", 1, 42, 2},   {"x", 4, 0, 0},
      {"", 4, 0, 0},      {"  -7", 0, -7, 4}, {"+3\t", 1, 3, 2},   {"4.5", 1, 4, 1},
      {"-", 4, 0, 0},     {"0x10", 1, 0, 1},  {"\t12", 0, 12, 3},  // white space skipped by the conversion
      {"99999999999", 0, INT_MAX, 11},        {"-99999999999", 0, INT_MIN, 12},
  };
  for (const auto &c : cases) {
    int value = -1;
    const char *end = nullptr;
    EXPECT_EQ(str_to_int(c.text, &value, &end), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(end - c.text, c.end) << c.text;
  }
  int value = 5;
  EXPECT_EQ(str_to_int("7", &value), 0);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(str_to_int(nullptr, &value), 4);
  EXPECT_EQ(value, 0);
}

TEST(StrToInt, RangeForms) {
  struct Case {
    const char *text;
    int low, high, status, value;
  } cases[] = {
      {"42x", 0, 10, 2, 42}, {"x", 0, 10, 4, 0},  {"5", 0, 10, 0, 5},    {"10", 0, 10, 0, 10},
      {"0", 0, 10, 0, 0},    {"-1", 0, 10, 2, -1}, {"11 ", 0, 10, 2, 11}, {"5;", 0, 10, 1, 5},
      {"4294967296", INT_MIN, INT_MAX, 2, INT_MAX},  // outside 32 bits is outside any int range
  };
  for (const auto &c : cases) {
    int value = -99;
    EXPECT_EQ(str_to_int_range(c.text, &value, c.low, c.high), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(StrToDouble, StatusAndRanges) {
  struct Case {
    const char *text;
    int status;
    double value;
    int end;
  } cases[] = {
      {"  1.5", 0, 1.5, 5}, {"1.5e3 m", 0, 1500, 5}, {"2.5mm", 1, 2.5, 3}, {".5", 0, 0.5, 2},
      {"x", 4, 0, 0},       {"", 4, 0, 0},           {"-0", 0, 0, 2},      {"1,5", 1, 1, 1},
  };
  for (const auto &c : cases) {
    double value = -1;
    const char *end = nullptr;
    EXPECT_EQ(str_to_double(c.text, &value, &end), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(end - c.text, c.end) << c.text;
    float f = -1;
    EXPECT_EQ(str_to_float(c.text, &f, &end), c.status) << c.text;
    EXPECT_EQ(f, static_cast<float>(c.value)) << c.text;
  }

  double d;
  EXPECT_EQ(str_to_double_range("5", &d, nullptr, 0, 10), 0);
  EXPECT_EQ(str_to_double_range("10.5", &d, nullptr, 0, 10), 2);
  EXPECT_EQ(d, 10.5);
  EXPECT_EQ(str_to_double_range("-0.1x", &d, nullptr, 0, 10), 2);
  EXPECT_EQ(str_to_double_range("5x", &d, nullptr, 0, 10), 1);
  EXPECT_EQ(str_to_double_range("x", &d, nullptr, 0, 10), 4);
  EXPECT_EQ(str_to_double_range("nan", &d, nullptr, 0, 10), 2);  // NaN is in no range
  EXPECT_EQ(str_to_double_range("inf", &d, nullptr, 0, INFINITY), 0);

  float f;
  // 0.1 read as a double lies below the float 0.1f seen in double precision
  EXPECT_EQ(str_to_float_range("0.1", &f, nullptr, 0.1f, 1.0f), 2);
  EXPECT_EQ(f, 0.1f);
  EXPECT_EQ(str_to_float_range("0.5", &f, nullptr, 0.1f, 1.0f), 0);
  EXPECT_EQ(str_to_float_range("1e300", &f, nullptr, 0.0f, 3e38f), 2);
  EXPECT_EQ(str_to_float_range("", &f, nullptr, 0.0f, 1.0f), 4);
}

TEST(DecimalToDouble, CommaAndLengthLimit) {
  EXPECT_EQ(decimal_to_double("3,25"), 3.25);
  EXPECT_EQ(decimal_to_double("3.25"), 3.25);
  EXPECT_EQ(decimal_to_double("1,5,7"), 1.5);  // only the first comma
  EXPECT_EQ(decimal_to_double("x"), 0);
  EXPECT_EQ(decimal_to_double("1234567890123456789123"), 1234567890123456789.0);  // 19 characters
  EXPECT_EQ(decimal_to_double("0000000000000000001234"), 1);
  char text[] = "2,5";
  decimal_to_double(text);
  EXPECT_STREQ(text, "2,5");  // the caller's text is not changed
}

// ---- formatting ----

TEST(IntToStr, DecimalAndLength) {
  char out[12];
  int length = -1;
  for (int v : {0, 7, -7, 123456, INT_MAX, INT_MIN}) {
    EXPECT_EQ(int_to_str(v, out, &length), 0);
    EXPECT_EQ(std::string(out), std::to_string(v));
    EXPECT_EQ(length, static_cast<int>(std::to_string(v).size()));
  }
  EXPECT_EQ(int_to_str(5, out), 0);
  EXPECT_STREQ(out, "5");
}

TEST(FormatGCompact, ExponentCompaction) {
  struct Case {
    int digits;
    double value;
    const char *out;
  } cases[] = {
      {3, 123456, "1.23e5"},  {3, 0.5, "0.5"},       {2, 1.5e5, "1.5e5"},  {1, 2e-7, "2e-7"},
      {3, 1e100, "1e100"},    {3, -4.56e-12, "-4.56e-12"}, {4, 1e-5, "1e-5"}, {6, 1e15, "1e15"},
      {25, 1.0 / 3, "0.33333333333333331"},  // cut to 19 characters
      {3, 0, "0"},
  };
  for (const auto &c : cases) {
    char out[20];
    int length = -1;
    EXPECT_EQ(format_g_compact(c.digits, out, &length, c.value), 0);
    EXPECT_STREQ(out, c.out) << c.value;
    EXPECT_EQ(length, static_cast<int>(strlen(c.out)));
  }
}

TEST(FormatBytes, UnitsAndWidenedDigits) {
  struct Case {
    int digits;
    double value;
    const char *out;
  } cases[] = {
      {3, 1024, "1024 B "},      {3, 1536, "1.5 KB"},       {2, 1000.0 * 1048576, "1000 MB"},
      {3, 3.0 * 1073741824, "3 GB"},  {3, 1048576, "1024 KB"},  {3, 1073741824, "1024 MB"},
      {2, 99.4, "99 B "},        {2, 99.5, "99.5 B "},      {2, 0, "0 B "},
      {3, -2048, "-2 KB"},       {6, 999999.5 * 1073741824, "999999.5 GB"},
      {2, 5e14, "465661 GB"},
  };
  for (const auto &c : cases) EXPECT_STREQ(format_bytes(c.digits, c.value), c.out) << c.value;
}

TEST(FormatBytes, RingOfHundredBuffers) {
  std::set<const char *> seen;
  const char *first = format_bytes(3, 1);
  seen.insert(first);
  for (int i = 1; i < 100; i++) seen.insert(format_bytes(3, i));
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_STREQ(first, "1 B ");  // still valid after 99 more calls
  EXPECT_EQ(format_bytes(3, 2), first);  // the 101st call reuses it
}
