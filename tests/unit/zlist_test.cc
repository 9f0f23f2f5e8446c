// zlist: slot growth and shrinking, adding with and without uniqueness,
// exact and wildcard search, the list-building operations, sorting, the
// file round trip, and the fatal messages of misuse (run in a child).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "harness.h"
#include "zapp/zlist.h"

namespace {

// Handed to make, this reaches zlist_set as nullptr, which leaves the slot empty; handed to
// expect_of, it becomes "<empty>".
constexpr const char *E = nullptr;  // an empty slot in expected contents

// Slot contents, "<empty>" for an empty slot.
std::vector<std::string> contents(const zlist *list) {
  std::vector<std::string> out;
  // The bound must be zlist_size, because zlist_get ends the process for any index outside
  // 0..size-1, as the misuse cases below show.
  for (int i = 0; i < zlist_size(list); i++) {
    const char *s = zlist_get(list, i);
    out.push_back(s ? s : "<empty>");
  }
  return out;
}

// Maps nullptr the same way contents does, so an expected list and a real list compare as plain
// string vectors, and gtest can print both when they differ.
std::vector<std::string> expect_of(std::initializer_list<const char *> slots) {
  std::vector<std::string> out;
  for (const char *s : slots) out.push_back(s ? s : "<empty>");
  return out;
}

// A list with the given slots (nullptr: empty slot).
zlist *make(const std::vector<const char *> &slots) {
  // The list is created with exactly slots.size() slots and filled by index. zlist_set keeps its
  // own copy, so the caller's strings only need to live until make returns.
  zlist *list = zlist_create(static_cast<int>(slots.size()));
  int i = 0;
  for (const char *s : slots) zlist_set(list, s, i++);
  return list;
}

// Owns a list for the length of a test.
struct List {
  // Copying is deleted so that zlist_destroy runs once per list. The conversion operator lets a
  // List go wherever a zlist * is expected; a temporary List is destroyed at the end of its full
  // expression.
  zlist *list;
  explicit List(zlist *l) : list(l) {}
  List(std::initializer_list<const char *> slots) : list(make(slots)) {}
  ~List() { zlist_destroy(list); }
  List(const List &) = delete;
  List &operator=(const List &) = delete;
  operator zlist *() const { return list; }
};

}  // namespace

// zlist_log runs in a child and its output is captured there. Each slot is written after its index
// in a field five wide, an empty slot prints as "(null)", and a blank line ends the listing even
// when the list has no slots.
TEST(ZlistCreate, EmptyListLogsCountAndBlankLine) {
  List empty(zlist_create(0));
  EXPECT_EQ(zlist_size(empty), 0);
  EXPECT_EQ(empty.list->slots, nullptr);
  auto r = run_in_child([&] { zlist_log(empty); });
  EXPECT_EQ(r.output, "count: 0 \n\n");

  List some{"a", E, "b c"};
  r = run_in_child([&] { zlist_log(some); });
  EXPECT_EQ(r.output, "count: 3 \n    0  a \n    1  (null) \n    2  b c \n\n");
}

TEST(ZlistSet, ReplacesReleasesAndEmpties) {
  List list(zlist_create(2));
  EXPECT_EQ(contents(list), expect_of({E, E}));
  char text[] = "first";
  zlist_set(list, text, 0);
  strcpy(text, "xxxxx");  // the list holds its own copy
  EXPECT_EQ(contents(list), expect_of({"first", E}));
  // zlist_set receives the very string it is about to replace. The test only needs this call to
  // return; slot 0 is emptied right after.
  zlist_set(list, zlist_get(list, 0), 0);  // the slot's own string
  zlist_set(list, "second", 1);
  zlist_set(list, nullptr, 0);
  EXPECT_EQ(contents(list), expect_of({E, "second"}));
}

// Inserting past the end grows the list. Two slots plus "x" at 5 gives size 6, with slots 2 to 4
// empty. Inserting at 7 when the size is 7 appends.
TEST(ZlistInsert, GrowsShiftsAndFillsGaps) {
  List list{"a", "b"};
  zlist_insert(list, "x", 5);
  EXPECT_EQ(contents(list), expect_of({"a", "b", E, E, E, "x"}));
  zlist_insert(list, "y", 1);
  EXPECT_EQ(contents(list), expect_of({"a", "y", "b", E, E, E, "x"}));
  zlist_insert(list, "end", 7);
  EXPECT_EQ(zlist_size(list), 8);
  EXPECT_STREQ(zlist_get(list, 7), "end");

  List empty(zlist_create(0));
  zlist_insert(empty, "only", 0);
  EXPECT_EQ(contents(empty), expect_of({"only"}));
}

// Removing shifts later slots down, empty ones included. Removing the last slot leaves no slot
// table at all.
TEST(ZlistRemove, ShiftsDownToNoTable) {
  List list{"a", E, "c", "d"};
  zlist_remove(list, 1);
  EXPECT_EQ(contents(list), expect_of({"a", "c", "d"}));
  zlist_remove(list, 2);
  zlist_remove(list, 0);
  EXPECT_EQ(contents(list), expect_of({"c"}));
  zlist_remove(list, 0);
  EXPECT_EQ(zlist_size(list), 0);
  EXPECT_EQ(list.list->slots, nullptr);
}

// Compacting keeps the order of the non-empty slots. Truncating to a count at or above the size
// changes nothing, and truncating to 0 frees the table.
TEST(ZlistCompactTruncate, DropEmptySlotsAndTails) {
  List list{E, "a", E, E, "b", E};
  zlist_compact(list);
  EXPECT_EQ(contents(list), expect_of({"a", "b"}));

  List blank{E, E};
  zlist_compact(blank);
  EXPECT_EQ(zlist_size(blank), 0);

  List longer{"a", "b", E, "d"};
  zlist_truncate(longer, 4);
  zlist_truncate(longer, 9);
  EXPECT_EQ(contents(longer), expect_of({"a", "b", E, "d"}));
  zlist_truncate(longer, 2);
  EXPECT_EQ(contents(longer), expect_of({"a", "b"}));
  zlist_truncate(longer, 0);
  EXPECT_EQ(zlist_size(longer), 0);
  EXPECT_EQ(longer.list->slots, nullptr);
}

// With the uniqueness flag set, a string already present is not added and the call returns 1;
// otherwise it returns 0. Trace: {"a",E,"b",E}: "a" without the flag fills slot 1, "c" fills slot
// 3, and with no empty slot left "d" is appended as slot 4.
TEST(ZlistAdd, FillEndFrontAndUniqueness) {
  List list{"a", E, "b", E};
  EXPECT_EQ(zlist_add_fill(list, "a", 1), 1);  // present, though an empty slot exists
  EXPECT_EQ(contents(list), expect_of({"a", E, "b", E}));
  EXPECT_EQ(zlist_add_fill(list, "a", 0), 0);  // fills the first empty slot
  EXPECT_EQ(zlist_add_fill(list, "c", 1), 0);
  EXPECT_EQ(contents(list), expect_of({"a", "a", "b", "c"}));
  EXPECT_EQ(zlist_add_fill(list, "d", 1), 0);  // no empty slot left: appended
  EXPECT_EQ(contents(list), expect_of({"a", "a", "b", "c", "d"}));

  EXPECT_EQ(zlist_add_end(list, "d", 1), 1);
  EXPECT_EQ(zlist_add_end(list, "d", 0), 0);
  EXPECT_EQ(zlist_add_front(list, "b", 1), 1);
  EXPECT_EQ(zlist_add_front(list, "z", 1), 0);
  EXPECT_EQ(contents(list), expect_of({"z", "a", "a", "b", "c", "d", "d"}));

  List empty(zlist_create(0));
  EXPECT_EQ(zlist_add_fill(empty, "x", 1), 0);
  EXPECT_EQ(zlist_add_front(empty, "w", 1), 0);
  EXPECT_EQ(contents(empty), expect_of({"w", "x"}));
}

// A start at or past the size, or below zero, gives -1 rather than ending the process as zlist_get
// would. Empty slots never match. The wildcard match is case-sensitive: "*.jpg" finds slot 2 but
// not "Y.JPG". An empty pattern matches nothing, even under wildcard search.
TEST(ZlistSearch, ExactAndWildFromStart) {
  List list{"abc", E, "x.jpg", "abc", "Y.JPG"};
  struct Case {
    const char *text;
    int start;
    int exact;
    int wild;
  } cases[] = {
      {"abc", 0, 0, 0},    {"abc", 1, 3, 3},  {"abc", 4, -1, -1}, {"abc", 5, -1, -1},
      {"abc", -1, -1, -1}, {"*.jpg", 0, -1, 2}, {"*", 1, -1, 2},  {"?bc", 0, -1, 0},
      {"", 0, -1, -1},     {"*.JPG", 3, -1, 4},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(zlist_search(list, c.text, c.start), c.exact) << c.text << " " << c.start;
    EXPECT_EQ(zlist_search_wild(list, c.text, c.start), c.wild) << c.text << " " << c.start;
  }
  List empty(zlist_create(0));
  EXPECT_EQ(zlist_search(empty, "a", 0), -1);
  EXPECT_EQ(zlist_search_wild(empty, "*", 0), -1);
}

// Each copied slot has its own allocation, so the pointers differ and a later change to the
// original leaves the copy as it was.
TEST(ZlistDuplicate, CopiesAreIndependent) {
  List list{"a", E, "b"};
  List copy(zlist_duplicate(list));
  EXPECT_EQ(contents(copy), expect_of({"a", E, "b"}));
  EXPECT_NE(zlist_get(copy, 0), zlist_get(list, 0));
  zlist_set(list, "changed", 0);
  EXPECT_STREQ(zlist_get(copy, 0), "a");
}

// A position of -1 appends. A position past the end pads with empty slots: 4 on a two-slot list
// adds empty slots 2 and 3, then "x" and E, for size 6. Neither input is changed.
TEST(ZlistMergeAt, PositionsInsideAppendAndPastEnd) {
  List a{"a", "b"};
  List x{"x", E};
  struct Case {
    int position;
    std::vector<std::string> expected;
  } cases[] = {
      {0, expect_of({"x", E, "a", "b"})},
      {1, expect_of({"a", "x", E, "b"})},
      {2, expect_of({"a", "b", "x", E})},
      {-1, expect_of({"a", "b", "x", E})},
      {4, expect_of({"a", "b", E, E, "x", E})},
  };
  for (const auto &c : cases) {
    List merged(zlist_merge_at(a, x, c.position));
    EXPECT_EQ(contents(merged), c.expected) << c.position;
  }
  EXPECT_EQ(contents(a), expect_of({"a", "b"}));
  EXPECT_EQ(contents(x), expect_of({"x", E}));

  List empty(zlist_create(0));
  List merged(zlist_merge_at(empty, empty, 2));
  EXPECT_EQ(contents(merged), expect_of({E, E}));
}

// Each string in the second list removes the first equal string in the first list. Empty slots are
// dropped from the result, and strings absent from the first list are ignored. Trace:
// {"a",E,"b","a"} minus {E,"a","z"} gives {"b","a"}.
TEST(ZlistSubtract, EachStringRemovesOneOccurrence) {
  struct Case {
    std::vector<const char *> first, second;
    std::vector<std::string> expected;
  } cases[] = {
      {{"a", "a", "b"}, {"a"}, expect_of({"a", "b"})},
      {{"a", E, "b", "a"}, {E, "a", "z"}, expect_of({"b", "a"})},
      {{"a", "a"}, {"a", "a", "a"}, {}},
      {{"b", "a"}, {}, expect_of({"b", "a"})},
  };
  for (const auto &c : cases) {
    List first(make(c.first)), second(make(c.second));
    List result(zlist_subtract(first, second));
    EXPECT_EQ(contents(result), c.expected);
    EXPECT_EQ(zlist_size(first), static_cast<int>(c.first.size()));  // input unchanged
  }
}

// strcmp compares bytes as unsigned, so capitals (0x41 to 0x5A) come before lower case, and the
// UTF-8 lead byte 0xC3 comes after both.
TEST(ZlistSort, ByteOrderAndCallerComparison) {
  List list{"pear", "Apple", "apple", "\xc3\xa9t\xc3\xa9", "banana", "Zoo"};
  zlist_sort_strings(list);
  EXPECT_EQ(contents(list), expect_of({"Apple", "Zoo", "apple", "banana", "pear", "\xc3\xa9t\xc3\xa9"}));

  // by length, longest first; equal lengths by byte order
  zlist_sort_with(list, [](const char *a, const char *b) {
    // A negative result puts a first, so longer strings go first. "\xc3\xa9t\xc3\xa9" is five
    // bytes long, so it sorts among "Apple" and "apple", after them by byte order.
    int d = static_cast<int>(strlen(b)) - static_cast<int>(strlen(a));
    return d ? d : strcmp(a, b);
  });
  EXPECT_EQ(contents(list), expect_of({"banana", "Apple", "apple", "\xc3\xa9t\xc3\xa9", "pear", "Zoo"}));  // bytes
}

// Both sorts move empty slots to the end, and the caller's comparison is never given a null.
TEST(ZlistSort, EmptySlotsGoLastAndReachNoComparison) {
  List list{"c", E, "a", E, "b"};
  zlist_sort_strings(list);
  EXPECT_EQ(contents(list), expect_of({"a", "b", "c", E, E}));

  List other{E, "y", "x"};
  zlist_sort_with(other, [](const char *a, const char *b) {
    if (!a || !b) ADD_FAILURE() << "null passed to the comparison";
    return strcmp(b, a);
  });
  EXPECT_EQ(contents(other), expect_of({"y", "x", E}));
}

// Only empty slots are dropped. An empty string "" is a real slot and is saved as an empty line,
// and trailing blanks are kept. Saving a list with no slots writes an empty file, which loads as a
// non-null list of size 0.
TEST(ZlistFile, SaveLoadRoundTripDropsEmptySlots) {
  TempDir d;
  List list{"one", E, "two  ", "", E, "\xc3\xa9"};
  ASSERT_EQ(zlist_save(list, (d / "list").c_str()), 0);
  EXPECT_EQ(read_file(d / "list"), "one\ntwo  \n\n\xc3\xa9\n");
  List loaded(zlist_load((d / "list").c_str()));
  ASSERT_NE(loaded.list, nullptr);
  EXPECT_EQ(contents(loaded), expect_of({"one", "two  ", "", "\xc3\xa9"}));

  ASSERT_EQ(zlist_save(List(zlist_create(0)), (d / "list").c_str()), 0);  // emptied
  EXPECT_EQ(read_file(d / "list"), "");
  List none(zlist_load((d / "list").c_str()));
  ASSERT_NE(none.list, nullptr);
  EXPECT_EQ(zlist_size(none), 0);
}

// Trailing control characters (the \r of CRLF) are stripped, but blanks are kept. Each slot holds
// at most 999 bytes: 2100 bytes split as 999 + 999 + 102. A final line without a newline is still
// read.
TEST(ZlistFile, LoadTrimsControlsAndSplitsLongLines) {
  TempDir d;
  const std::string exact(999, 'e'), crlf(998, 'c'), longer(2100, 'l');
  write_file(d / "in", "dos line\r\n  blanks  \n" + exact + "\n" + crlf + "\r\n" + longer + "\nlast without newline");
  List loaded(zlist_load((d / "in").c_str()));
  ASSERT_NE(loaded.list, nullptr);
  EXPECT_EQ(contents(loaded), (std::vector<std::string>{"dos line", "  blanks  ", exact, crlf, std::string(999, 'l'),
                                                        std::string(999, 'l'), std::string(102, 'l'),
                                                        "last without newline"}));
}

// A line that fills whole pieces exactly gives no extra empty slot for the
// line end that follows, whatever control characters that end has; a rest
// with anything else in it is a piece of its own.
TEST(ZlistFile, LineFillingWholePiecesGivesNoEmptySlot) {
  // Each case puts a 999-byte piece before a line end. Trailing control characters alone add no
  // slot. Text after them ("\ry") or a blank (" ") makes a slot of its own, keeping a leading tab.
  const std::string piece(999, 'p');
  struct Case {
    std::string text;
    std::vector<std::string> slots;
  } cases[] = {
      {piece + "\nb\n", {piece, "b"}},
      {piece + "\r\nb\n", {piece, "b"}},
      {piece + "\r\r\nb\n", {piece, "b"}},
      {piece + piece + "\r\nb\n", {piece, piece, "b"}},
      {piece + "\r", {piece}},
      {piece + "\r\n", {piece}},
      {piece + "\ry\nb\n", {piece, "\ry", "b"}},
      {piece + "\t x\r\n", {piece, "\t x"}},
      {piece + " \r\n", {piece, " "}},
  };
  TempDir d;
  for (const Case &c : cases) {
    write_file(d / "in", c.text);
    List loaded(zlist_load((d / "in").c_str()));
    ASSERT_NE(loaded.list, nullptr);
    // The failure message prints only the tail after the run of 'p', so the line end that broke
    // the case can be read.
    EXPECT_EQ(contents(loaded), c.slots) << "line end after the pieces: " << testing::PrintToString(c.text.substr(c.text.find_first_not_of('p')));
  }
}

// zlist_save returns the errno of the step that failed: ENOENT for a missing folder, EISDIR for a
// directory, and ENOSPC from /dev/full. zlist_load returns nullptr when the file is missing.
TEST(ZlistFile, ErrorsAreReturned) {
  TempDir d;
  List list{"a"};
  EXPECT_EQ(zlist_save(list, (d / "missing/list").c_str()), ENOENT);
  EXPECT_EQ(zlist_save(list, d.path().c_str()), EISDIR);
  EXPECT_EQ(zlist_save(list, "/dev/full"), ENOSPC);  // the write itself fails
  EXPECT_EQ(zlist_load((d / "missing").c_str()), nullptr);
}

// One child per case: each ends in a crash report, which takes a while on
// a loaded machine.
struct ZlistMisuseCase {
  // Becomes the test name through the generator passed to INSTANTIATE_TEST_SUITE_P, so each entry
  // needs a distinct name made of letters, digits and underscores.
  const char *name;
  const char *message;
  void (*misuse)(zlist *);  // given a list of two slots
};

// gtest uses this to print the parameter in failure output, showing the expected message instead
// of the struct's raw bytes.
void PrintTo(const ZlistMisuseCase &c, std::ostream *os) { *os << c.message; }

class ZlistMisuse : public testing::TestWithParam<ZlistMisuseCase> {};

TEST_P(ZlistMisuse, EndsTheProcessWithTheIndex) {
  // The list is built inside the child, so the process that ends is never the test runner.
  auto r = crash_in_child([] {
    zlist *list = make({"a", "b"});
    GetParam().misuse(list);
  });
  // The expected message is checked framed by a blank before it and a blank and line end after it.
  EXPECT_TRUE(ended_through_zappcrash(r, " " + std::string(GetParam().message) + " \n"));
}

// zlist_insert only ends the process for a negative index, since an index past the end grows the
// list. Both null cases end in zstrdup's message, because the string is copied with zstrdup.
INSTANTIATE_TEST_SUITE_P(
    Calls, ZlistMisuse,
    testing::Values(
        ZlistMisuseCase{"get_minus_one", "zlist_get() invalid Nth: -1", [](zlist *l) { zlist_get(l, -1); }},
        ZlistMisuseCase{"get_past_end", "zlist_get() invalid Nth: 2", [](zlist *l) { zlist_get(l, 2); }},
        // the empty list has no slot 0
        ZlistMisuseCase{"get_from_empty", "zlist_get() invalid Nth: 0",
                        [](zlist *) { zlist_get(List(zlist_create(0)), 0); }},
        ZlistMisuseCase{"set_past_end", "zlist_set() invalid Nth: 7", [](zlist *l) { zlist_set(l, "x", 7); }},
        ZlistMisuseCase{"set_negative", "zlist_set() invalid Nth: -3", [](zlist *l) { zlist_set(l, nullptr, -3); }},
        ZlistMisuseCase{"insert_negative", "zlist_insert() invalid Nth: -1", [](zlist *l) { zlist_insert(l, "x", -1); }},
        ZlistMisuseCase{"remove_past_end", "zlist_remove() invalid Nth: 2", [](zlist *l) { zlist_remove(l, 2); }},
        ZlistMisuseCase{"remove_negative", "zlist_remove() invalid Nth: -1", [](zlist *l) { zlist_remove(l, -1); }},
        ZlistMisuseCase{"truncate_negative", "zlist_truncate() invalid count: -1",
                        [](zlist *l) { zlist_truncate(l, -1); }},
        ZlistMisuseCase{"create_negative", "zlist_create() invalid count: -4", [](zlist *) { zlist_create(-4); }},
        ZlistMisuseCase{"add_end_null", "zstrdup() null arg", [](zlist *l) { zlist_add_end(l, nullptr, 0); }},
        ZlistMisuseCase{"insert_null", "zstrdup() null arg", [](zlist *l) { zlist_insert(l, nullptr, 0); }}),
    [](const testing::TestParamInfo<ZlistMisuseCase> &info) { return std::string(info.param.name); });
