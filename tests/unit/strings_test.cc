// Tests of the string utilities: field extraction with quoting, parameter
// lists, bounded copies and joins, trims, case, list matching, hex dumps,
// zero trimming, escapes and the string hash, and their fatal misuse paths.

#include "zapp/strings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// substringR result as a string, with a marker for null (released here).
std::string field_of(const char *string, const char *delims, int field) {
  // The result is copied and released with zmem_free. "<null>" tells a null result apart from a
  // valid empty field.
  char *r = substringR(string, delims, field);
  if (!r) return "<null>";
  std::string s = r;
  zmem_free(r);
  return s;
}

}  // namespace

// ---- substringR / substring ----

struct FieldCase {
  const char *string;
  const char *delims;
  int field;
  const char *expected;  // "<null>" for a null result
};

TEST(Substring, FieldsQuotesAndEmptyFields) {
  // The rules shown: each non-blank delimiter separates, so "a,,b" has an empty second field,
  // while a run of blank delimiters separates once. Leading blanks of a field are skipped and
  // trailing ones kept. A quoted run keeps delimiters literally and loses its quotes, even in
  // mid-field. An empty or blank last field, or a field number of 0 or less, gives null; with no
  // delimiters the whole string is field 1.
  const FieldCase cases[] = {
      {"a,,b", ",", 1, "a"},
      {"a,,b", ",", 2, ""},  // two delimiters enclose an empty field
      {"a,,b", ",", 3, "b"},
      {"a,,b", ",", 4, "<null>"},
      {"a,", ",", 2, "<null>"},  // empty last field
      {"a, ", ",", 2, "<null>"},
      {"a,\"\",b", ",", 2, ""},  // empty quoted run inside the text
      {"a,\"\"", ",", 2, "<null>"},  // empty quoted run at the end
      {" a b", " ", 2, "b"},
      {"a  b", " ", 2, "b"},  // a run of blanks separates once
      {"x \"p,q\" y,z", ",", 1, "x p,q y"},
      {"x \"p,q\" y,z", ",", 2, "z"},
      {"ab\"c,d\"e,f", ",", 1, "abc,de"},
      {"a,\"b,c", ",", 2, "b,c"},  // unterminated quote runs to the end
      {"a,\"b,c", ",", 3, "<null>"},
      {"  lead,trail  ,x", ",", 1, "lead"},
      {"  lead,trail  ,x", ",", 2, "trail  "},  // trailing blanks stay
      {"a;b|c", ";|", 3, "c"},
      {"a\tb", ",", 1, "a\tb"},  // a tab is an ordinary character
      {"abc", ",", 1, "abc"},
      {"abc", ",", 2, "<null>"},
      {"abc", ",", 0, "<null>"},
      {"abc", ",", -3, "<null>"},
      {"", ",", 1, "<null>"},
      {"   ", ",", 1, "<null>"},
      {"abc", "", 1, "abc"},
      {"\"", ",", 1, "<null>"},
      {",", ",", 1, ""},
      {",", ",", 2, "<null>"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(field_of(c.string, c.delims, c.field), c.expected)
        << "'" << c.string << "' delims '" << c.delims << "' field " << c.field;
}

TEST(Substring, NullInputs) {
  // A null string gives null from both the allocating and the static form.
  EXPECT_EQ(substringR(nullptr, ",", 1), nullptr);
  EXPECT_EQ(substring(nullptr, ",", 1), nullptr);
  EXPECT_EQ(field_of("a,b", nullptr, 1), "a,b");  // no delimiters at all
}

TEST(Substring, OneCharacterForms) {
  // The _ch forms take a single delimiter character; the R form allocates, so it is freed.
  char *r = substringR_ch("k=v=w", '=', 2);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "v");
  zmem_free(r);
  EXPECT_STREQ(substring_ch("k=v=w", '=', 3), "w");
  EXPECT_EQ(substring_ch("k=v", '=', 3), nullptr);
}

// Both static forms return the same buffer, so the second call overwrites the text under the first
// pointer.
TEST(Substring, StaticBufferIsReusedByEveryCall) {
  char *first = substring("one two", " ", 1);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "one");
  char *second = substring_ch("one two", ' ', 2);
  EXPECT_EQ(second, first);
  EXPECT_STREQ(first, "two");
}

// 1999 characters, quotes not counted, is the longest field that fits; substring's static result
// is not freed.
TEST(Substring, LongestFieldFits) {
  std::string field(1999, 'x');
  std::string text = "a," + field + ",b";
  EXPECT_EQ(field_of(text.c_str(), ",", 2), field);
  char *r = substring(text.c_str(), ",", 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r), field);
  // a quoted field of 1999 characters (quotes not counted) fits too
  EXPECT_EQ(field_of(("\"" + field + "\"").c_str(), ",", 1), field);
}

// Each child must end through zappcrash before returning. The earlier case shows that a
// 2000-character field before the wanted one counts too.
TEST(SubstringDeath, FieldOf2000CharactersCrashes) {
  const std::string plain(2000, 'x');
  const std::string quoted = "\"" + std::string(2500, 'q');  // unterminated quote
  const std::string earlier = std::string(2000, 'e') + ",b";  // field before the wanted one
  for (const std::string *text : {&plain, &quoted, &earlier}) {
    int wanted = text == &earlier ? 2 : 1;
    ChildResult r = run_in_crash_child([&] {
      char *f = substringR(text->c_str(), ",", wanted);
      printf("returned %p\n", static_cast<void *>(f));
    });
    EXPECT_TRUE(ended_through_zappcrash(r, "substringR() too long"));
    EXPECT_THAT(r.output, Not(HasSubstr("returned")));
  }
}

// ---- strParms ----

struct ParmStep {
  int rc;
  const char *name;
  double value;
};

struct ParmCase {
  const char *input;
  int maxcc;
  std::vector<ParmStep> steps;  // successive calls: status, name, value (value unchecked on 1)
};

// Each call returns the next name[=value] from the '|' list: 0 for a parameter, -1 at the end, 1
// when malformed. A name without '=' gets the value 1. maxcc counts the NUL, so 8 allows 7
// characters, and a name's trailing blank counts toward them.
TEST(StrParms, ParsesListsAndStopsOnMalformed) {
  const ParmCase cases[] = {
      {"size=5|expand| space = 3", 8, {{0, "size", 5}, {0, "expand", 1}, {0, "space", 3}, {-1, "", 0}}},
      {"", 8, {{-1, "", 0}}},
      {"   ", 8, {{-1, "", 0}}},
      {"a|", 8, {{0, "a", 1}, {-1, "", 0}}},
      {"a=5|", 8, {{0, "a", 5}, {-1, "", 0}}},
      {"a=-2.5e1 |b", 8, {{0, "a", -25}, {0, "b", 1}, {-1, "", 0}}},
      {"a=  7", 8, {{0, "a", 7}, {-1, "", 0}}},  // the conversion skips blanks
      {"=5", 8, {{1, "", 0}}},
      {"size=x", 8, {{1, "size", 0}}},
      {"size=", 8, {{1, "size", 0}}},
      {"size=5 x", 8, {{1, "size", 5}}},
      {"size=5x", 8, {{1, "size", 5}}},
      {"a||b", 8, {{0, "a", 1}, {1, "", 0}}},
      {"abcdefg", 8, {{0, "abcdefg", 1}, {-1, "", 0}}},  // 7 characters fit in 8 bytes
      {"abcdefgh", 8, {{1, "", 0}}},
      {"abcdef =1", 8, {{0, "abcdef", 1}}},  // 7 with the trailing blank
      {"abcdefg =1", 8, {{1, "", 0}}},        // 8 with the trailing blank
      {"a b=2", 8, {{0, "a b", 2}}},
  };
  for (const auto &c : cases) {
    int seq = 1;
    for (size_t i = 0; i < c.steps.size(); i++) {
      char name[64];
      // The name is prefilled with 'Z' so STREQ shows a terminated name was written on every
      // outcome; value starts at -99 for the same reason.
      memset(name, 'Z', sizeof name);
      double value = -99;
      int rc = strParms(&seq, c.input, name, c.maxcc, &value);
      const ParmStep &want = c.steps[i];
      // ASSERT ends the case, since later calls depend on this one.
      ASSERT_EQ(rc, want.rc) << "'" << c.input << "' call " << i + 1;
      EXPECT_STREQ(name, want.name) << "'" << c.input << "' call " << i + 1;
      if (rc != 1) {
        EXPECT_EQ(value, want.value) << "'" << c.input << "' call " << i + 1;
      }
    }
  }
}

// A malformed parameter does not advance the position, so the same parameter fails again.
TEST(StrParms, MalformedLeavesPositionInPlace) {
  int seq = 1;
  char name[8];
  double value;
  EXPECT_EQ(strParms(&seq, "a=x|b", name, 8, &value), 1);
  EXPECT_EQ(strParms(&seq, "a=x|b", name, 8, &value), 1);  // same parameter again
}

// The seed 1 in each word is replaced by a serial above 3579246, and the next parse started gets
// the next serial, so b is a + 1.
TEST(StrParms, SerialsIncreaseAboveSeed) {
  int a = 1, b = 1;
  char name[8];
  double value;
  strParms(&a, "x", name, 8, &value);
  strParms(&b, "x", name, 8, &value);
  EXPECT_GT(a, 3579246);
  EXPECT_EQ(b, a + 1);
}

// Starting a parse with a second word and then resuming the first ends the process: only the
// latest parse may continue.
TEST(StrParmsDeath, InterleavedParsesCrash) {
  ChildResult r = run_in_crash_child([] {
    int first = 1, second = 1;
    char name[8];
    double value;
    strParms(&first, "a|b", name, 8, &value);
    strParms(&second, "c|d", name, 8, &value);  // starts another parse
    strParms(&first, "a|b", name, 8, &value);
    printf("returned\n");
  });
  EXPECT_TRUE(ended_through_zappcrash(r, "strParms call error"));
  EXPECT_THAT(r.output, Not(HasSubstr("returned")));
}

// A word holding 0 is not a valid start and ends the process.
TEST(StrParmsDeath, UninitialisedWordCrashes) {
  ChildResult r = run_in_crash_child([] {
    int seq = 0;
    char name[8];
    double value;
    strParms(&seq, "a", name, 8, &value);
  });
  EXPECT_TRUE(ended_through_zappcrash(r, "strParms call error"));
}

// ---- bounded copies and joins ----

TEST(StrcopyBounded, CutsTerminatesAndFills) {
  struct Case {
    const char *src;
    size_t size;
    const char *expected;
    int cut;
  } cases[] = {
      {"abcdef", 4, "abc", 1}, {"abc", 4, "abc", 0}, {"abcd", 4, "abc", 1},
      {"", 4, "", 0},          {"abc", 1, "", 1},    {"", 1, "", 0},
  };
  for (const auto &c : cases) {
    char dest[16];
    memset(dest, 'X', sizeof dest);
    EXPECT_EQ(strcopy_bounded(dest, c.src, c.size), c.cut) << c.src << " " << c.size;
    EXPECT_STREQ(dest, c.expected);
    for (size_t i = strlen(c.expected); i < c.size; i++) EXPECT_EQ(dest[i], 0) << "byte " << i;
    EXPECT_EQ(dest[c.size], 'X') << "wrote past size";
  }
  char untouched = 'X';
  EXPECT_EQ(strcopy_bounded(&untouched, "a", 0), 1);
  EXPECT_EQ(untouched, 'X');
}

// Exactly width bytes are written: the source cut or padded with blanks and no NUL, so dest[width]
// keeps its 'X'.
TEST(StrpadBlanks, FixedWidthWithoutTerminator) {
  struct Case {
    const char *src;
    int width;
    const char *expected;
  } cases[] = {{"ab", 5, "ab   "}, {"abcdef", 3, "abc"}, {"", 2, "  "}, {"abc", 3, "abc"}, {"abc", 0, ""}};
  for (const auto &c : cases) {
    char dest[16];
    memset(dest, 'X', sizeof dest);
    strpad_blanks(dest, c.src, c.width);
    EXPECT_EQ(std::string(dest, c.width), c.expected);
    EXPECT_EQ(dest[c.width], 'X');
  }
}

// The null-ended strings are appended while the whole with its NUL fits in size; the result is 1
// if anything was cut. For "ab" + "cd" + "ef" at size 6 there is room for 5 characters, giving
// "abcde".
TEST(StrjoinBounded, AppendsWithinCapacity) {
  struct Case {
    const char *dest;
    int size;
    const char *a, *b;
    const char *expected;
    int cut;
  } cases[] = {
      {"ab", 6, "cd", "ef", "abcde", 1},
      {"ab", 6, "cd", nullptr, "abcd", 0},
      {"ab", 5, "cd", "", "abcd", 0},     // an empty string at room 0 cuts nothing
      {"ab", 5, "cd", "x", "abcd", 1},    // a string at room 0 appends nothing, cut
      {"abcd", 5, "x", nullptr, "abcd", 1},
      {"abcde", 5, "x", nullptr, "abcde", 1},  // dest already over capacity
      {"", 1, "", nullptr, "", 0},
      {"", 3, "abcdef", "g", "ab", 1},
  };
  for (const auto &c : cases) {
    char dest[32];
    memset(dest, 'X', sizeof dest);
    strcpy(dest, c.dest);
    // The variadic list must end with nullptr; the second string is passed only when the case has
    // one.
    int cut = c.b ? strjoin_bounded(dest, c.size, c.a, c.b, nullptr) : strjoin_bounded(dest, c.size, c.a, nullptr);
    EXPECT_EQ(cut, c.cut) << c.dest << " + " << c.a;
    EXPECT_STREQ(dest, c.expected) << c.dest << " + " << c.a;
    // used is one past the larger of the capacity and the original string, so a dest longer than
    // its capacity is allowed its own bytes; nothing from there on may change.
    size_t used = strlen(c.dest) + 1 > static_cast<size_t>(c.size) ? strlen(c.dest) + 1 : c.size;
    EXPECT_EQ(dest[used], 'X') << "wrote past capacity";
  }
}

// ---- trims, blanks and case ----

TEST(Trim, TrailingBothAndBlanks) {
  struct Case {
    const char *in;
    const char *trailing, *both, *removed;
  } cases[] = {
      {"   ", "", "", ""},
      {"  a b  ", "  a b", "a b", "ab"},
      {"", "", "", ""},
      {"abc", "abc", "abc", "abc"},
      {"\ta\t ", "\ta\t", "\ta\t", "\ta\t"},  // only blanks are trimmed
      {" x", " x", "x", "x"},
  };
  // Each function returns the new length. The one-argument forms work in place and the
  // two-argument forms write into d; only ' ' counts as blank.
  for (const auto &c : cases) {
    char a[32], b[32], d[32];
    strcpy(a, c.in);
    EXPECT_EQ(strtrim_trailing(a), static_cast<int>(strlen(c.trailing)));
    EXPECT_STREQ(a, c.trailing);
    EXPECT_EQ(strtrim_trailing(d, c.in), static_cast<int>(strlen(c.trailing)));
    EXPECT_STREQ(d, c.trailing);

    strcpy(a, c.in);
    EXPECT_EQ(strtrim_both(a), static_cast<int>(strlen(c.both)));
    EXPECT_STREQ(a, c.both);
    EXPECT_EQ(strtrim_both(d, c.in), static_cast<int>(strlen(c.both)));
    EXPECT_STREQ(d, c.both);

    strcpy(b, c.in);
    EXPECT_EQ(strremove_blanks(b), static_cast<int>(strlen(c.removed)));
    EXPECT_STREQ(b, c.removed);
    EXPECT_EQ(strremove_blanks(d, c.in), static_cast<int>(strlen(c.removed)));
    EXPECT_STREQ(d, c.removed);
  }
}

TEST(Trim, BothMovesWithinOneBuffer) {
  // "xx   hello  " trimmed from offset 2 into offset 0 gives "hello" with length 5, so overlapping
  // source and destination must work.
  char buffer[32] = "xx   hello  ";
  // destination overlaps the source two bytes earlier
  EXPECT_EQ(strtrim_both(buffer, buffer + 2), 5);
  EXPECT_STREQ(buffer, "hello");
  char same[32] = "  a  ";
  EXPECT_EQ(strtrim_trailing(same, same), 3);
  EXPECT_STREQ(same, "  a");
}

// Only ASCII letters change: the UTF-8 bytes and '[', '`', '{' and '@', which sit next to the
// letter ranges, stay as they are. The two-argument forms also accept the same buffer as source
// and destination.
TEST(Case, AsciiOnly) {
  char s[32] = "abcXYZ \xc3\xa9\xc3\x89 019[`{@";
  strcase_upper(s);
  EXPECT_STREQ(s, "ABCXYZ \xc3\xa9\xc3\x89 019[`{@");
  strcase_lower(s);
  EXPECT_STREQ(s, "abcxyz \xc3\xa9\xc3\x89 019[`{@");
  char d[32];
  strcase_upper(d, "Mixed Case");
  EXPECT_STREQ(d, "MIXED CASE");
  strcase_lower(d, "Mixed Case");
  EXPECT_STREQ(d, "mixed case");
  strcase_upper(d, d);
  EXPECT_STREQ(d, "MIXED CASE");
}

// ---- lists ----

TEST(MatchList, StringsAndInts) {
  // strmatch_list returns the 1-based position of the first match in a null-ended list, and 0 for
  // none or for a null string.
  EXPECT_EQ(strmatch_list("b", "a", "b", "b", nullptr), 2);
  EXPECT_EQ(strmatch_list("B", "a", "b", nullptr), 0);  // exact bytes
  EXPECT_EQ(strmatch_list("", "a", "", nullptr), 2);
  EXPECT_EQ(strmatch_list("a", nullptr), 0);
  EXPECT_EQ(strmatch_list(nullptr, "a", nullptr), 0);
  // intmatch_list returns the matched value itself, not a position. The list ends at its first 0,
  // so 0 can never be found and values after it are never seen.
  EXPECT_EQ(intmatch_list(5, 1, 5, 9, 0), 5);
  EXPECT_EQ(intmatch_list(-7, 1, -7, 0), -7);
  EXPECT_EQ(intmatch_list(4, 1, 5, 9, 0), 0);
  EXPECT_EQ(intmatch_list(0, 1, 0), 0);
  EXPECT_EQ(intmatch_list(9, 1, 0, 9, 0), 0);  // the list ends at its first 0
}

// ---- other conversions and tests ----

TEST(HexDump, UpperCaseDigitsAndBlanks) {
  char out[64];
  // A length of 0 means strlen is used; a given length includes NUL bytes. Each byte becomes two
  // upper-case hex digits and a blank.
  strhex_dump(out, "A\x01\xff", 0);
  EXPECT_STREQ(out, "41 01 FF ");
  const char with_nul[] = {'a', 0, 'z'};
  strhex_dump(out, with_nul, 3);
  EXPECT_STREQ(out, "61 00 7A ");
  strhex_dump(out, "", 0);
  EXPECT_STREQ(out, "");
}

// Trailing fraction zeros are dropped, but one digit stays after the point, and text after the
// number, such as an exponent or "x", moves up. "100." and "105" have no fraction digits to trim.
TEST(TrimZeros, SurplusFractionZeros) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"1.2300", "1.23"},     {"2.000", "2.0"},       {"1.2300e5", "1.23e5"},
      {"1.0", "1.0"},         {"105", "105"},         {"0.000", "0.0"},
      {"12.50x", "12.5x"},    {"1.050", "1.05"},      {"100.", "100."},
      {"1.2", "1.2"},         {"-3.1400e-07", "-3.14e-07"},  // the exponent's zero is no fraction zero
      {"1.000000000000000000", "1.000000000000000000"},       // 20 characters: unchanged
      {"1.00000000000000000", "1.0"},                         // 19 characters
      {"5.0 7.00", "5.0 7.00"},                               // a blank ends the scan
  };
  for (const auto &c : cases) {
    char s[64];
    strcpy(s, c.in);
    strtrim_zeros(s);
    EXPECT_STREQ(s, c.out) << c.in;
  }
}

TEST(BlankKind, NullEmptyBlanksOther) {
  // The codes are 1 for null, 2 for empty, 3 for blanks only and 0 otherwise; a tab is not a
  // blank.
  EXPECT_EQ(str_blank_kind(nullptr), 1);
  EXPECT_EQ(str_blank_kind(""), 2);
  EXPECT_EQ(str_blank_kind("  "), 3);
  EXPECT_EQ(str_blank_kind(" x"), 0);
  EXPECT_EQ(str_blank_kind("\t"), 0);
}

// The result is the number of escapes replaced. A backslash before any other character leaves that
// character, so "\\q" becomes "q".
TEST(Unescape, EscapesInPlace) {
  struct Case {
    const char *in;
    std::string out;
    int count;
  } cases[] = {
      {"a\\tb", "a\tb", 1},
      {"\\a\\b\\t\\n\\v\\f\\r", "\a\b\t\n\v\f\r", 7},
      {"\\\\", "\\", 1},
      {"\\\\n", "\\n", 1},
      {"\\q\\\"", "q\"", 2},
      {"plain", "plain", 0},
      {"end\\", "end\\", 0},    // a final lone backslash is kept, not counted
      {"\\\\\\", "\\\\", 1},   // escaped backslash, then a final lone one
      {"", "", 0},
  };
  for (const auto &c : cases) {
    char s[32];
    strcpy(s, c.in);
    EXPECT_EQ(strunescape(s), c.count) << c.in;
    EXPECT_EQ(std::string(s), c.out) << c.in;
  }
}

TEST(StringHash, KnownValues) {
  EXPECT_EQ(string_hash("abc", 0), 3907430u);
  EXPECT_EQ(string_hash64("abc", 0), 322674534u);
  // A nonzero second argument reduces the raw hash modulo it; 0 returns the raw hash.
  EXPECT_EQ(string_hash("abc", 1000), 3907430u % 1000);
  EXPECT_EQ(string_hash64("abc", 1000), 322674534u % 1000);
  // The empty key hashes to 1, so modulo 1 gives 0.
  EXPECT_EQ(string_hash("", 0), 1u);
  EXPECT_EQ(string_hash("", 1), 0u);
  EXPECT_EQ(string_hash64("", 7), 1u);
  // bytes count as unsigned: 1*255 = 255, ^(255>>7) = 254, *7 = 1778
  EXPECT_EQ(string_hash("\xff", 0), 1778u);
  EXPECT_EQ(string_hash64("\xff", 0), 1778u);
  for (const char *key : {"alpha", "beta", "a longer key with blanks", "\xc3\xa9t\xc3\xa9"}) {
    EXPECT_LT(string_hash(key, 97), 97u);
    // The raw hashes stay within 24 bits for string_hash and 56 bits for string_hash64.
    EXPECT_LE(string_hash(key, 0), 0xFFFFFFu);
    EXPECT_LE(string_hash64(key, 0), 0x00FFFFFFFFFFFFFFull);
  }
}
