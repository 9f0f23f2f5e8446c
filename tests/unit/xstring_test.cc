// Counted strings: buffer sizing, assignment growth and its accounting,
// concatenation, insert and write-at with blank padding, integrity and
// accounting failures (in a child, as they end the process), the
// accounting under many threads, and Vxstring's finds and sorts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "zapp/containers.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The documented member layout, for corrupting an object the way a stray
// write would.
struct XstringLayout {
  // Each field stands in for a member the messages name: wmi holds the integrity word, xcc the
  // text length, xmem the buffer size and xpp the text.
  int32_t wmi;
  int32_t xcc;
  int32_t xmem;
  char *xpp;
};
// Equal sizes let raw cover the whole object, but the assertion cannot check that the field order
// matches.
static_assert(sizeof(XstringLayout) == sizeof(xstring));

// Views the object's bytes through the layout, so a test can overwrite members the public
// interface hides.
XstringLayout &raw(xstring &x) { return *reinterpret_cast<XstringLayout *>(&x); }

// A snapshot of the live object count and the byte total; the defaulted == compares both.
struct Totals {
  int count, bytes;
  bool operator==(const Totals &) const = default;
};

Totals totals() {
  Totals t;
  // usage_totals fills the count and the byte total through its two reference arguments.
  xstring::usage_totals(t.count, t.bytes);
  return t;
}

}  // namespace

// ---- sizes and assignment ----

TEST(Xstring, BufferSizeIsTheNextMultipleOfEightAboveTheLength) {
  // The buffer holds (length / 8 + 1) * 8 bytes. So 0 to 7 characters take 8 bytes, the 8
  // characters of "abcdefgh" take 16, and 16 characters take 24, always leaving room for the NUL.
  const struct {
    const char *text;
    int xmem;
  } cases[] = {{"", 8}, {"abc", 8}, {"abcdefg", 8}, {"abcdefgh", 16}, {"0123456789abcdef", 24}};
  for (const auto &c : cases) {
    xstring x(c.text);
    EXPECT_EQ(x.length(), static_cast<int>(strlen(c.text)));
    EXPECT_EQ(x.buffer_size(), c.xmem) << c.text;
    EXPECT_STREQ(x.text(), c.text);
  }
  // The int constructor reserves room for 20 characters (24 bytes) and holds an empty text.
  EXPECT_EQ(xstring(20).buffer_size(), 24);
  EXPECT_EQ(xstring(20).length(), 0);
  EXPECT_STREQ(xstring(static_cast<const char *>(nullptr)).text(), "");
}

TEST(Xstring, AssignmentGrowsTheBufferAndTheByteTotal) {
  xstring x("abc");
  Totals before = totals();
  x = "01234567890123456789";
  EXPECT_EQ(x.buffer_size(), 24);
  // "abc" used 8 bytes and 20 characters need 24, so the byte total rises by 16; the count stays
  // the same, as no object was added.
  EXPECT_EQ(totals().bytes, before.bytes + 16);
  EXPECT_EQ(totals().count, before.count);
  x = "short";
  EXPECT_EQ(x.buffer_size(), 24) << "buffers never shrink";
  EXPECT_STREQ(x.text(), "short");
  x = static_cast<const char *>(nullptr);
  EXPECT_STREQ(x.text(), "");
}

TEST(Xstring, AssignmentFromAnotherAndFromItself) {
  xstring a("first"), b("a longer second text");
  // The value of a = b can build a new xstring that holds the copied text.
  xstring result = (a = b);
  EXPECT_STREQ(a.text(), "a longer second text");
  EXPECT_STREQ(result.text(), "a longer second text");
  a = a;
  EXPECT_STREQ(a.text(), "a longer second text");
  // The source lies 9 bytes into a's own buffer ("second text"), so the copy must give that text
  // even though it writes over the same bytes.
  a = a.text() + 9;  // from inside its own buffer
  EXPECT_STREQ(a.text(), "second text");
}

TEST(Xstring, CopyKeepsTheOthersBufferSize) {
  xstring a(40);
  a = "ab";
  // The copy takes a's reserved buffer size rather than the 8 bytes that two characters would
  // need.
  xstring b(a);
  EXPECT_STREQ(b.text(), "ab");
  EXPECT_EQ(b.buffer_size(), a.buffer_size());
}

TEST(Xstring, Concatenation) {
  xstring a("abc"), b("defgh");
  xstring ab = a + b;
  EXPECT_STREQ(ab.text(), "abcdefgh");
  // The 8 characters need 16 bytes under the sizing rule.
  EXPECT_EQ(ab.buffer_size(), 16);
  EXPECT_STREQ((a + "12").text(), "abc12");
  EXPECT_STREQ(("12" + a).text(), "12abc");
  // A null operand counts as empty on either side of +.
  EXPECT_STREQ((a + static_cast<const char *>(nullptr)).text(), "abc");
  EXPECT_STREQ((static_cast<const char *>(nullptr) + a).text(), "abc");
}

// ---- insert_text and write_at ----

struct EditCase {
  // A cc of 0 means all of s. A count larger than s pads the rest with blanks, and a smaller one
  // takes only the first cc bytes.
  const char *before;
  int pos;
  const char *s;
  int cc;
  const char *after;
};

TEST(Xstring, InsertText) {
  const EditCase cases[] = {
      {"abc", 1, "XY", 0, "aXYbc"},   {"abc", 5, "Z", 0, "abc  Z"}, {"x", 0, "AB", 4, "AB  x"},
      {"abc", 3, "de", 0, "abcde"},   {"abc", 0, "", 0, "abc"},     {"abc", 1, "XYZ", 2, "aXYbc"},
      {"", 0, "0123456789abcdefghij", 0, "0123456789abcdefghij"},   {"abc", -2, "Q", 0, "Qabc"},
  };
  for (const auto &c : cases) {
    xstring x(c.before);
    x.insert_text(c.pos, c.s, c.cc);
    EXPECT_STREQ(x.text(), c.after) << c.before << " @" << c.pos << " " << c.s << "/" << c.cc;
    EXPECT_EQ(x.length(), static_cast<int>(strlen(c.after)));
    // Whatever the edit, the buffer keeps room for the text and its NUL.
    EXPECT_GE(x.buffer_size(), x.length() + 1);
  }
}

TEST(Xstring, WriteAt) {
  const EditCase cases[] = {
      {"abcd", 1, "ZZ", 0, "aZZd"}, {"ab", 5, "Q", 0, "ab   Q"},  {"wxyz", 0, "A", 3, "A  z"},
      {"abc", 2, "XYZ", 0, "abXYZ"}, {"abc", 0, "", 0, "abc"},   {"", 10, "end", 0, "          end"},
  };
  for (const auto &c : cases) {
    xstring x(c.before);
    x.write_at(c.pos, c.s, c.cc);
    EXPECT_STREQ(x.text(), c.after) << c.before << " @" << c.pos << " " << c.s << "/" << c.cc;
    EXPECT_EQ(x.length(), static_cast<int>(strlen(c.after)));
  }
}

TEST(Xstring, EditsWithItsOwnTextWhileGrowing) {
  xstring x("abcdef");
  // Inserting its own 6 characters doubles the text and outgrows the 8-byte buffer; the inserted
  // bytes must still be the text from before the edit.
  x.insert_text(0, x.text());
  EXPECT_STREQ(x.text(), "abcdefabcdef");
  // Writing at 12, the end of the text, appends a copy of the 12-character text.
  x.write_at(12, x.text());
  EXPECT_STREQ(x.text(), "abcdefabcdefabcdefabcdef");
}

// ---- accounting ----

TEST(Xstring, TotalsReturnToWhereTheyWere) {
  Totals before = totals();
  {
    xstring a("abc"), b(100);
    Vxstring v(10);
    v[3] = "0123456789012345678901234567890";
    xstring c = a + b;
    // The 2 + 10 + 1 counts a and b, the ten elements of v, and c.
    EXPECT_EQ(totals().count, before.count + 2 + 10 + 1);
  }
  // Leaving the scope must return both the count and the byte total, including the growth of v[3],
  // to their earlier values.
  EXPECT_EQ(totals(), before);
}

TEST(Xstring, AccountingStaysExactUnderManyThreads) {
  // lost updates would end the process with a false leak or negative count
  ChildResult r = run_in_crash_child([] {
    Totals before = totals();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
      threads.emplace_back([t] {
        for (int i = 0; i < 100000; i++) {
          // Reserves of 0 to 49 mean the 42-character assignment grows some buffers and not
          // others, and the concatenation adds a third object each round, in eight threads at
          // once.
          xstring x(i % 50);
          x = "a text long enough to need a bigger buffer";
          xstring y = x + (t & 1 ? "!" : "?");
        }
      });
    for (auto &t : threads) t.join();
    // A mismatch prints a line and exits with 3; the test wants a normal exit with status 0.
    if (!(totals() == before)) {
      printf("totals moved\n");
      _exit(3);
    }
  });
  EXPECT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
}

// ---- integrity failures ----

struct Corruption {
  // corrupt writes one member through raw, and message is the text zappcrash must report.
  const char *name;
  void (*corrupt)(xstring &);
  const char *message;
};

class XstringIntegrity : public ::testing::TestWithParam<Corruption> {};

TEST_P(XstringIntegrity, EndsTheProcessAtTheNextCheckedOperation) {
  const auto &c = GetParam();
  // insert_text follows the corruption and must detect it, ending the process before it returns.
  ChildResult r = run_in_crash_child([&] {
    xstring x("abcdef");
    c.corrupt(x);
    x.insert_text(0, "z");
    printf("operation returned\n");
    _exit(0);
  });
  EXPECT_TRUE(ended_through_zappcrash(r, c.message));
  EXPECT_THAT(r.output, Not(HasSubstr("operation returned")));
}

// For "abcdef", xcc is 6. An xmem of 4 is below xcc + 1 = 7, and an xcc of 2 differs from strlen
// 6. A NUL at byte 1 makes strlen 1 against xcc 6, which gives the same message as the xcc row.
INSTANTIATE_TEST_SUITE_P(
    Corruptions, XstringIntegrity,
    ::testing::Values(Corruption{"wmi", [](xstring &x) { raw(x).wmi = 0x12345678; }, "xstring bad wmi"},
                      Corruption{"xmem", [](xstring &x) { raw(x).xmem = 4; }, "xstring xmem < xcc+1"},
                      Corruption{"xcc", [](xstring &x) { raw(x).xcc = 2; }, "xstring xcc != strlen(xpp)"},
                      Corruption{"text", [](xstring &x) { raw(x).xpp[1] = 0; }, "xstring xcc != strlen(xpp)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(XstringIntegrityDestroy, DestroyingTwiceEndsTheProcess) {
  ChildResult r = run_in_crash_child([] {
    // Local storage and placement new let the destructor run twice on memory the test owns, with
    // no delete involved.
    alignas(xstring) char storage[sizeof(xstring)];
    xstring *x = new (storage) xstring("abc");
    x->~xstring();
    x->~xstring();
    _exit(0);
  });
  // The first destructor leaves a word the integrity check rejects, so the second call ends the
  // process.
  EXPECT_TRUE(ended_through_zappcrash(r, "xstring bad wmi"));
}

// Destroying an object the accounting never saw (a stray bitwise copy with
// a buffer of its own) unbalances the totals in three ways.
struct Unbalanced {
  const char *name;
  int live_cc;    // a real object alongside (-1: none)
  int fake_xmem;  // buffer size the stray object claims
  const char *message;
};

class XstringAccounting : public ::testing::TestWithParam<Unbalanced> {};

TEST_P(XstringAccounting, EndsTheProcess) {
  const auto &c = GetParam();
  ChildResult r = run_in_crash_child([&] {
    xstring *live = c.live_cc >= 0 ? new xstring(c.live_cc) : nullptr;
    // The fake carries the valid integrity word, a length of 0 and a zeroed buffer, so its text is
    // "" and the integrity checks pass; only the accounting, which never saw the object, is off.
    XstringLayout fake{xstring::integrity_word, 0, c.fake_xmem, new char[c.fake_xmem]()};
    alignas(xstring) char storage[sizeof(xstring)];
    memcpy(storage, &fake, sizeof fake);
    // The bytes copied into storage form an object no constructor counted, so destroying it
    // subtracts one object and fake_xmem bytes.
    reinterpret_cast<xstring *>(storage)->~xstring();
    printf("destroyed quietly\n");
    delete live;
    _exit(0);
  });
  EXPECT_TRUE(ended_through_zappcrash(r, c.message));
}

// If no other xstring is alive in the child, the rows trace as follows. With no object alongside,
// the count drops to -1. A live empty object holds 8 bytes against the fake's 1000, so the byte
// total goes below zero. A live object reserving 8 characters holds 16 bytes, so after the fake's
// 8 the count is 0 with 8 bytes still recorded.
INSTANTIATE_TEST_SUITE_P(Cases, XstringAccounting,
                         ::testing::Values(Unbalanced{"count_below_zero", -1, 8, "xstring count < 0"},
                                           Unbalanced{"bytes_below_zero", 0, 1000, "xstring memory < 0"},
                                           Unbalanced{"bytes_left_behind", 8, 8, "xstring memory leak"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Vxstring ----

namespace {

// Sizes the vector first, then assigns each element from the std::string's text.
Vxstring vector_of(const std::vector<std::string> &texts) {
  Vxstring v(static_cast<int>(texts.size()));
  for (size_t i = 0; i < texts.size(); i++) v[static_cast<int>(i)] = texts[i].c_str();
  return v;
}

// Copies each element's text out, so vectors can be compared as std::vector<std::string>.
std::vector<std::string> texts_of(const Vxstring &v) {
  std::vector<std::string> out;
  for (int i = 0; i < v.count(); i++) out.push_back(v[i].text());
  return out;
}

}  // namespace

TEST(Vxstring, CopyAndAssignment) {
  Vxstring a = vector_of({"one", "two", "three"});
  Vxstring b(a);
  EXPECT_EQ(texts_of(b), texts_of(a));
  // Writing to b leaves a unchanged, so the copy holds its own elements.
  b[0] = "changed";
  EXPECT_STREQ(a[0].text(), "one") << "elements are copies";
  Vxstring c(7);
  // Assignment resizes c from 7 elements to a's 3.
  c = a;
  EXPECT_EQ(c.count(), 3);
  EXPECT_EQ(texts_of(c), texts_of(a));
  c = c;
  EXPECT_EQ(texts_of(c), texts_of(a));
}

TEST(Vxstring, Finds) {
  Vxstring v = vector_of({"pear", "apple", "fig", "apple"});
  // With a duplicate, find_linear returns the first index, 1. An absent text gives -1, as does
  // either find in an empty vector.
  EXPECT_EQ(v.find_linear("apple"), 1);
  EXPECT_EQ(v.find_linear("kiwi"), -1);
  Vxstring empty;
  EXPECT_EQ(empty.find_sorted("a"), -1);
  EXPECT_EQ(empty.find_linear("a"), -1);

  std::vector<std::string> words;
  // The words run from w1000 to w1200 in steps of 2. Their equal lengths make byte order match
  // numeric order, so the vector is already sorted for find_sorted.
  for (int i = 0; i < 101; i++) words.push_back("w" + std::to_string(1000 + 2 * i));
  Vxstring sorted = vector_of(words);
  for (int i = 0; i < 101; i++) EXPECT_EQ(sorted.find_sorted(words[i].c_str()), i);
  // w1001 falls between two entries, "a" sorts before all and "z" after all; each gives -1.
  EXPECT_EQ(sorted.find_sorted("w1001"), -1);
  EXPECT_EQ(sorted.find_sorted("a"), -1);
  EXPECT_EQ(sorted.find_sorted("z"), -1);
}

TEST(Vxstring, SortByAColumn) {
  Vxstring v = vector_of({"abd", "abcX", "abcA"});
  // Comparing only bytes 0 to 2, "abcX" and "abcA" tie while "abd" sorts last; the test also pins
  // the return value of 1.
  EXPECT_EQ(v.sort(0, 3), 1);
  EXPECT_STREQ(v[2].text(), "abd");
  Vxstring w = vector_of({"zz3", "aa1", "mm2", "x"});
  // From byte 2 the keys are "3", "1", "2", and "" for the one-byte "x".
  w.sort(2);  // from byte 2; "x" is shorter and sorts as ""
  EXPECT_EQ(texts_of(w), (std::vector<std::string>{"x", "aa1", "mm2", "zz3"}));
}

TEST(Vxstring, CaseBlindAndByteOrder) {
  // The third field picks the comparison: 1 compares bytes and 3 ignores case. By bytes, 'B'
  // (0x42) sorts before 'a' (0x61).
  MemSortKey blind{0, 10, 3}, bytes{0, 10, 1};
  Vxstring v = vector_of({"Banana", "apple"});
  v.sort(1, &blind);
  EXPECT_STREQ(v[0].text(), "apple");
  v.sort(1, &bytes);
  EXPECT_STREQ(v[0].text(), "Banana");
}

TEST(Vxstring, ManyKeysMatchAReferenceSortAndMoveNoText) {
  std::mt19937 gen(7);
  std::vector<std::string> texts(2000);
  for (auto &t : texts) {
    // Two letters from aAbB, a blank at byte 2, then a short tail of a, b and c letters; with 2000
    // texts and so few letters, most texts tie on the first key.
    for (int i = 0; i < 2; i++) t += "aAbB"[gen() % 4];
    t += ' ';
    for (int i = 0; i < static_cast<int>(gen() % 6); i++) t += static_cast<char>('a' + gen() % 3);
  }
  Vxstring v = vector_of(texts);
  std::set<const char *> buffers;
  for (int i = 0; i < v.count(); i++) buffers.insert(v[i].text());

  // case-blind descending on the first two bytes, then bytes ascending from 3
  MemSortKey keys[2] = {{0, 2, 4}, {3, 999, 1}};
  // Type 4 is the case-blind descending key on bytes 0 and 1, and type 1 the byte key from byte 3
  // on.
  v.sort(2, keys);
  auto less = [](const std::string &a, const std::string &b) {
    // The arguments are swapped, so the reference is descending on the first key.
    int c = strncasecmp(b.c_str(), a.c_str(), 2);
    if (c) return c < 0;
    return strcmp(a.c_str() + 3, b.c_str() + 3) < 0;
  };
  auto got = texts_of(v);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), less));
  // The texts form the same multiset, so the sort lost or duplicated nothing.
  std::multiset<std::string> a(got.begin(), got.end()), b(texts.begin(), texts.end());
  EXPECT_EQ(a, b);
  std::set<const char *> after;
  for (int i = 0; i < v.count(); i++) after.insert(v[i].text());
  EXPECT_EQ(after, buffers) << "elements move, their texts are not copied";
}

struct VxstringMisuse {
  const char *name;
  void (*body)();
  const char *message;
};

class VxstringEndsProcess : public ::testing::TestWithParam<VxstringMisuse> {};

TEST_P(VxstringEndsProcess, WithItsMessage) {
  // Each misuse runs in a child, since it ends the process through zappcrash with the given
  // message.
  ChildResult r = run_in_crash_child([&] {
    GetParam().body();
    _exit(0);
  });
  EXPECT_TRUE(ended_through_zappcrash(r, GetParam().message));
}

// Index 3 is one past the last of three elements, and the message gives the count, then the index.
// Eleven keys are more than sort accepts, and sort type 5 is rejected.
INSTANTIATE_TEST_SUITE_P(
    Misuse, VxstringEndsProcess,
    ::testing::Values(
        VxstringMisuse{"index_equal_to_count", [] { Vxstring v(3); v[3] = "x"; }, "Vxstring index invalid 3 3"},
        VxstringMisuse{"negative_index", [] { Vxstring v(3); (void)v[-1].text(); }, "Vxstring index invalid 3 -1"},
        VxstringMisuse{"eleven_keys",
                       [] {
                         Vxstring v(2);
                         MemSortKey keys[11] = {};
                         v.sort(11, keys);
                       },
                       "Vxstring::sort, bad NK"},
        VxstringMisuse{"bad_sort_type",
                       [] {
                         Vxstring v(2);
                         MemSortKey key{0, 5, 5};
                         v.sort(1, &key);
                       },
                       "Vxstring::sort, bad KEYS sort type"}),
    [](const auto &info) { return std::string(info.param.name); });
