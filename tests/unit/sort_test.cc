// Heap sorts, the four-thread pointer sort, the record sort, MemSort and the
// binary searches. Results are checked against the standard library; the
// process-ending misuse paths run in a child with its own working folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "zapp/sort.h"

namespace {

// A fixed seed makes each case the same on every run; values are drawn from -range to range
// inclusive.
std::vector<int> random_ints(int count, int range, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-range, range);
  std::vector<int> v(count);
  for (int &x : v) x = dist(gen);
  return v;
}

// ---- Heap sorts of numbers and strings ----

struct IntCase {
  const char *name;
  std::vector<int> values;
};

class HeapsortInts : public ::testing::TestWithParam<IntCase> {};

// The sorted copy from std::sort is the reference; heapsort_ints sorts v in place.
TEST_P(HeapsortInts, MatchesStdSort) {
  std::vector<int> v = GetParam().values, expected = v;
  std::sort(expected.begin(), expected.end());
  heapsort_ints(v.data(), static_cast<int>(v.size()));
  EXPECT_EQ(v, expected);
}

// The shapes cover empty, one and two items in both orders, sorted and reversed runs, duplicates,
// an even and an odd large count, and a wide range. The extremes case puts INT32_MIN beside
// INT32_MAX, whose difference does not fit in an int. Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Shapes, HeapsortInts,
    ::testing::Values(IntCase{"empty", {}}, IntCase{"one", {5}}, IntCase{"two_swapped", {2, 1}},
                      IntCase{"two_sorted", {1, 2}}, IntCase{"three", {3, 1, 2}},
                      IntCase{"sorted", {1, 2, 3, 4, 5, 6, 7, 8}}, IntCase{"reversed", {9, 8, 7, 6, 5, 4, 3, 2, 1}},
                      IntCase{"duplicates", {4, 1, 4, 1, 4, 1, 0, 0}},
                      IntCase{"extremes", {INT32_MAX, INT32_MIN, 0, -1, 1, INT32_MIN, INT32_MAX}},
                      IntCase{"random_1000", random_ints(1000, 100, 1)},
                      IntCase{"random_1001_wide", random_ints(1001, 1 << 30, 2)}),
    [](const auto &info) { return std::string(info.param.name); });

// With count 1 the smaller second value stays behind 9, showing that only the first count items
// are touched.
TEST(HeapsortNumbers, CountOfZeroOrOneLeavesArrayUnchanged) {
  int ints[2] = {9, 1};
  heapsort_ints(ints, 1);
  heapsort_ints(ints, 0);
  EXPECT_EQ(ints[0], 9);
  EXPECT_EQ(ints[1], 1);
}

// Two equal -0.0 values check that ties sort cleanly. The float and double versions get 777 and
// 778 items, one odd count and one even.
TEST(HeapsortNumbers, FloatsAndDoublesSortAscending) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<float> f(777);
  std::vector<double> d(778);
  for (float &x : f) x = static_cast<float>(dist(gen));
  for (double &x : d) x = dist(gen);
  d[5] = d[6] = -0.0;  // equal values
  auto fe = f;
  auto de = d;
  std::sort(fe.begin(), fe.end());
  std::sort(de.begin(), de.end());
  heapsort_floats(f.data(), static_cast<int>(f.size()));
  heapsort_doubles(d.data(), static_cast<int>(d.size()));
  EXPECT_EQ(f, fe);
  EXPECT_EQ(d, de);
}

// The order is by unsigned bytes: "Apple" comes before "app" because 'A' < 'a', and the UTF-8 text
// beginning with byte 0xc3 comes after "zebra". The set of pointers is unchanged, so the function
// permutes pointers and leaves the text in place.
TEST(HeapsortStrings, SortsPointersByByteOrderWithoutCopying) {
  std::vector<std::string> texts = {"pear", "Apple", "apple", "", "\xc3\xa9t\xc3\xa9", "app", "pear", "zebra", "b"};
  std::vector<char *> ptrs;
  for (auto &t : texts) ptrs.push_back(t.data());
  std::set<char *> before(ptrs.begin(), ptrs.end());
  heapsort_strings(ptrs.data(), static_cast<int>(ptrs.size()));
  std::vector<std::string> got(ptrs.begin(), ptrs.end());
  EXPECT_EQ(got, (std::vector<std::string>{"", "Apple", "app", "apple", "b", "pear", "pear", "zebra",
                                           "\xc3\xa9t\xc3\xa9"}));
  EXPECT_EQ(std::set<char *>(ptrs.begin(), ptrs.end()), before);
}

TEST(HeapsortStrings, PairedKeepsEachCompanionWithItsString) {
  std::mt19937 gen(4);
  std::vector<std::string> texts(500);
  // Numbers below 200 over 500 items repeat often; as text they order by strcmp, so "10" sorts
  // before "9".
  for (auto &t : texts) t = std::to_string(gen() % 200);  // many duplicates
  std::vector<char *> strings;
  std::vector<void *> companions;
  for (auto &t : texts) {
    strings.push_back(t.data());
    companions.push_back(&t);  // companion i: the std::string that owns string i
  }
  heapsort_strings_paired(strings.data(), companions.data(), static_cast<int>(strings.size()));
  for (size_t i = 0; i < strings.size(); i++) {
    // Each companion is the address of the std::string owning its string, so after sorting
    // companions[i] must still point at the owner of strings[i].
    EXPECT_EQ(static_cast<std::string *>(companions[i])->data(), strings[i]) << i;
    if (i) {
      EXPECT_LE(strcmp(strings[i - 1], strings[i]), 0) << i;
    }
  }
}

// ---- Pointer sorts with a comparison ----

std::atomic<int> comparisons{0};

// Reports every pair as equal and counts the calls, so the number of comparisons can be checked.
int count_equal(const char *, const char *) {
  comparisons++;
  return 0;
}

// Identical to count_equal, for the record sort.
int count_records_equal(const char *, const char *) {
  comparisons++;
  return 0;
}

// The sift-down descends to the bottom of the heap even where no swap is
// needed. With seven equal items the heap is walked along left children:
// building costs 2 + 2 + 4 comparisons, the extractions 4 + 4 + 3 + 2 + 1,
// 22 in all (a sift-down that stops early would make 15).
TEST(HeapsortPointers, SiftDownDescendsToTheBottom) {
  // Seven 2-byte rows ("a" and its NUL) lie contiguously, so the same array serves as pointer
  // targets and as records of length 2.
  char items[7][2] = {"a", "a", "a", "a", "a", "a", "a"};
  char *ptrs[7];
  for (int i = 0; i < 7; i++) ptrs[i] = items[i];
  comparisons = 0;
  heapsort_pointers(ptrs, 7, count_equal);
  EXPECT_EQ(comparisons, 22);

  comparisons = 0;
  // The record sort must make the same 22 comparisons, so it walks the heap the same way.
  sort_records(items, 2, 7, count_records_equal);
  EXPECT_EQ(comparisons, 22);
}

// Orders by length, then bytes: differs from strcmp, so the comparison is
// really the one used.
int by_length(const char *a, const char *b) {
  size_t la = strlen(a), lb = strlen(b);
  if (la != lb) return la < lb ? -1 : 1;
  return strcmp(a, b);
}

// Words of 1 to 6 letters from a, b and c, so many words repeat.
std::vector<std::string> random_words(int count, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::string> words(count);
  for (auto &w : words) {
    int len = 1 + gen() % 6;
    for (int i = 0; i < len; i++) w += static_cast<char>('a' + gen() % 3);
  }
  return words;
}

// Copies the pointed-to texts so orders can be compared by content.
std::vector<std::string> texts_of(const std::vector<char *> &ptrs) { return {ptrs.begin(), ptrs.end()}; }

// Under by_length, equal items are identical texts, so std::sort's result fixes the only correct
// order.
TEST(HeapsortPointers, UsesTheCallersComparison) {
  auto words = random_words(300, 5);
  std::vector<char *> ptrs;
  for (auto &w : words) ptrs.push_back(w.data());
  auto expected = words;
  std::sort(expected.begin(), expected.end(),
            [](const std::string &a, const std::string &b) { return by_length(a.c_str(), b.c_str()) < 0; });
  heapsort_pointers(ptrs.data(), static_cast<int>(ptrs.size()), by_length);
  EXPECT_EQ(texts_of(ptrs), expected);
}

// Several threads call the comparison in the parallel sort, so the shared set is guarded.
std::mutex threads_seen_mutex;
std::set<std::thread::id> threads_seen;

int by_length_noting_thread(const char *a, const char *b) {
  {
    std::lock_guard<std::mutex> hold(threads_seen_mutex);
    threads_seen.insert(std::this_thread::get_id());
  }
  return by_length(a, b);
}

class ParallelSort : public ::testing::TestWithParam<int> {};

// Same order as the plain sort (up to equal items, which here are equal
// texts), for counts around the threshold and every remainder of count / 4.
TEST_P(ParallelSort, GivesTheSameOrderAsThePlainSort) {
  int count = GetParam();
  auto words = random_words(count, 6 + count);
  std::vector<char *> plain, parallel;
  for (auto &w : words) plain.push_back(w.data());
  parallel = plain;
  heapsort_pointers(plain.data(), count, by_length);
  heapsort_pointers_parallel(parallel.data(), count, by_length);
  EXPECT_EQ(texts_of(parallel), texts_of(plain));
  // The multisets check that every original pointer appears exactly once.
  std::multiset<char *> a(plain.begin(), plain.end()), b(parallel.begin(), parallel.end());
  EXPECT_EQ(a, b);
}

// 0, 1 and 2 are trivial, 99 sits just under the 100-item threshold, 100 to 103 give every
// remainder of count / 4, and 1000 and 4099 are larger.
INSTANTIATE_TEST_SUITE_P(Counts, ParallelSort, ::testing::Values(0, 1, 2, 99, 100, 101, 102, 103, 1000, 4099));

TEST(ParallelSortThreads, BelowOneHundredItemsSortsInTheCallingThread) {
  auto words = random_words(99, 7);
  std::vector<char *> ptrs;
  for (auto &w : words) ptrs.push_back(w.data());
  // threads_seen is shared between tests, so it is cleared before each sort.
  threads_seen.clear();
  heapsort_pointers_parallel(ptrs.data(), 99, by_length_noting_thread);
  EXPECT_EQ(threads_seen, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(ParallelSortThreads, FromOneHundredItemsSortsOnFourWorkers) {
  // On one processor the plain sort is used and five threads would never appear.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: the plain sort is used";
  auto words = random_words(100, 8);
  std::vector<char *> ptrs;
  for (auto &w : words) ptrs.push_back(w.data());
  threads_seen.clear();
  heapsort_pointers_parallel(ptrs.data(), 100, by_length_noting_thread);
  // the four workers sort, the caller merges
  EXPECT_EQ(threads_seen.size(), 5u);
  EXPECT_TRUE(threads_seen.count(std::this_thread::get_id()));
}

// Items compare by their first byte only; the second byte names the part
// (quarter) they started in. Among equal heads the lowest-numbered part is
// taken first, so within each run of equal items the parts ascend.
int by_first_byte(const char *a, const char *b) { return (unsigned char)a[0] - (unsigned char)b[0]; }

TEST(ParallelSortThreads, EqualHeadsAreTakenFromTheLowestPart) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: the plain sort is used";
  // part = min(i / 100, 3), so i = 402 gives 402 / 100 = 4, capped at 3; the last 103 items all
  // carry '3'.
  const int count = 403;  // parts of 100, 100, 100, 103
  std::mt19937 gen(9);
  std::vector<std::array<char, 3>> items(count);
  for (int i = 0; i < count; i++) {
    int part = std::min(i / 100, 3);
    items[i] = {static_cast<char>('a' + gen() % 4), static_cast<char>('0' + part), 0};
  }
  std::vector<char *> ptrs;
  for (auto &it : items) ptrs.push_back(it.data());
  heapsort_pointers_parallel(ptrs.data(), count, by_first_byte);
  for (int i = 1; i < count; i++) {
    // Heads must not decrease. Among equal heads, the part digits must not decrease either, which
    // checks the tie rule of the merge.
    ASSERT_LE(ptrs[i - 1][0], ptrs[i][0]) << i;
    if (ptrs[i - 1][0] == ptrs[i][0]) {
      EXPECT_LE(ptrs[i - 1][1], ptrs[i][1]) << i;
    }
  }
}

// ---- Record sort ----

// Record of `reclen` bytes: a 4-byte key, then filler derived from the key
// and the record's original number, so a record torn apart shows.
std::vector<char> make_records(int count, int reclen, unsigned seed) {
  std::mt19937 gen(seed);
  // Records lie back to back; the size is computed in size_t before multiplying.
  std::vector<char> data(static_cast<size_t>(count) * reclen);
  for (int r = 0; r < count; r++) {
    char *rec = data.data() + static_cast<size_t>(r) * reclen;
    int32_t key = static_cast<int32_t>(gen() % 50);
    memcpy(rec, &key, 4);
    // The filler depends on the record's original number r, so each record's bytes differ, and a
    // record mixed from two others would change the multiset.
    for (int b = 4; b < reclen; b++) rec[b] = static_cast<char>(key * 7 + r * 13 + b);
  }
  return data;
}

// memcpy reads keys at any alignment, and (x > y) - (x < y) gives -1, 0 or 1 without the overflow
// a subtraction could hit.
int by_leading_int(const char *a, const char *b) {
  int32_t x, y;
  memcpy(&x, a, 4);
  memcpy(&y, b, 4);
  return (x > y) - (x < y);
}

class SortRecords : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(SortRecords, MovesWholeRecordsIntoOrder) {
  auto [count, reclen] = GetParam();
  // The seed comes from count and reclen, so every combination gets its own data.
  auto data = make_records(count, reclen, count * 31 + reclen);
  std::multiset<std::string> before;
  for (int r = 0; r < count; r++) before.insert(std::string(data.data() + r * reclen, reclen));
  // Sorted in place; afterwards neighbours must be in key order and the multiset of whole records
  // must match the one taken before.
  sort_records(data.data(), reclen, count, by_leading_int);
  std::multiset<std::string> after;
  for (int r = 0; r < count; r++) {
    const char *rec = data.data() + r * reclen;
    after.insert(std::string(rec, reclen));
    if (r) {
      EXPECT_LE(by_leading_int(rec - reclen, rec), 0) << r;
    }
  }
  EXPECT_EQ(after, before);
}

// Counts include 0 to 3; record lengths include key only (4), odd sizes (5, 129) and 64.
INSTANTIATE_TEST_SUITE_P(CountsAndLengths, SortRecords,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 17, 1000),
                                            ::testing::Values(4, 5, 64, 129)));

// ---- MemSort ----

// name (12 bytes), int, float, double; the double sits unaligned at offset
// 21 to show keys need no alignment. 29 bytes per record.
struct Row {
  std::string name;
  int32_t number;
  float f;
  double d;
};
constexpr int row_len = 29;

std::vector<char> pack(const std::vector<Row> &rows) {
  std::vector<char> data(rows.size() * row_len, 0);
  for (size_t i = 0; i < rows.size(); i++) {
    char *rec = data.data() + i * row_len;
    // At most 12 name bytes are copied; byte 12 is never written and stays zero, so unpack's
    // std::string(rec) always ends within the record.
    strncpy(rec, rows[i].name.c_str(), 12);
    memcpy(rec + 13, &rows[i].number, 4);
    memcpy(rec + 17, &rows[i].f, 4);
    memcpy(rec + 21, &rows[i].d, 8);
  }
  return data;
}

// "name/number" of each record in order.
std::vector<std::string> unpack(const std::vector<char> &data) {
  // The record count comes from the buffer size divided by row_len.
  std::vector<std::string> out;
  for (size_t i = 0; i < data.size() / row_len; i++) {
    const char *rec = data.data() + i * row_len;
    int32_t n;
    memcpy(&n, rec + 13, 4);
    out.push_back(std::string(rec) + "/" + std::to_string(n));
  }
  return out;
}

// As used here a key gives offset, length and type. Types 1 and 2 are strings ascending and
// descending, 3 and 4 int, 5 and 6 float, 7 and 8 double. Numeric keys pass 0 as length, and
// string keys compare only their length bytes.
constexpr MemSortKey name_asc{0, 12, 1}, name_desc{0, 12, 2}, name3_asc{0, 3, 1};
constexpr MemSortKey int_asc{13, 0, 3}, int_desc{13, 0, 4};
constexpr MemSortKey float_asc{17, 0, 5}, float_desc{17, 0, 6};
constexpr MemSortKey double_asc{21, 0, 7}, double_desc{21, 0, 8};

struct MemSortCase {
  const char *name;
  std::vector<MemSortKey> keys;
  std::vector<Row> rows;
  std::vector<std::string> expected;  // "name/number" in sorted order
};

class MemSortKeys : public ::testing::TestWithParam<MemSortCase> {};

TEST_P(MemSortKeys, OrdersRecordsKeyByKey) {
  const auto &c = GetParam();
  auto data = pack(c.rows);
  // MemSort returns 1 when it has sorted.
  EXPECT_EQ(MemSort(data.data(), row_len, static_cast<int>(c.rows.size()), c.keys.data(),
                    static_cast<int>(c.keys.size())),
            1);
  EXPECT_EQ(unpack(data), c.expected);
}

// NaN compares neither less nor greater, so MemSort treats it as equal and the next key decides.
const float nan_f = std::nanf("");

// For instance, in string_key_length_limits_comparison the 3-byte name key sees "abcX", "abcY" and
// "abcZ" as equal, so int_asc orders them 1, 2, 3, and "abb" comes first.
INSTANTIATE_TEST_SUITE_P(
    Keys, MemSortKeys,
    ::testing::Values(
        MemSortCase{"name_then_int_descending",
                    {name_asc, int_desc},
                    {{"bob", 1, 0, 0}, {"al", 5, 0, 0}, {"bob", 9, 0, 0}, {"al", 7, 0, 0}, {"bob", 4, 0, 0}},
                    {"al/7", "al/5", "bob/9", "bob/4", "bob/1"}},
        MemSortCase{"name_descending",
                    {name_desc},
                    {{"b", 1, 0, 0}, {"c", 2, 0, 0}, {"a", 3, 0, 0}, {"ab", 4, 0, 0}},
                    {"c/2", "b/1", "ab/4", "a/3"}},
        MemSortCase{"string_key_length_limits_comparison",
                    {name3_asc, int_asc},
                    {{"abcY", 2, 0, 0}, {"abcX", 3, 0, 0}, {"abcZ", 1, 0, 0}, {"abb", 9, 0, 0}},
                    {"abb/9", "abcZ/1", "abcY/2", "abcX/3"}},
        MemSortCase{"int_ascending_with_extremes",
                    {int_asc},
                    {{"a", INT32_MAX, 0, 0}, {"b", -1, 0, 0}, {"c", INT32_MIN, 0, 0}, {"d", 0, 0, 0}},
                    {"c/-2147483648", "b/-1", "d/0", "a/2147483647"}},
        MemSortCase{"float_then_name",
                    {float_desc, name_asc},
                    {{"x", 1, 1.5f, 0}, {"y", 2, -2.0f, 0}, {"w", 3, 1.5f, 0}, {"v", 4, 9.0f, 0}},
                    {"v/4", "w/3", "x/1", "y/2"}},
        MemSortCase{"nan_counts_as_equal_so_next_key_decides",
                    {float_asc, int_asc},
                    {{"p", 2, nan_f, 0}, {"q", 1, 3.0f, 0}},
                    {"q/1", "p/2"}},
        MemSortCase{"unaligned_double_keys",
                    {double_asc},
                    {{"a", 1, 0, 1e10}, {"b", 2, 0, -1e-10}, {"c", 3, 0, 0.5}, {"d", 4, 0, -1e300}},
                    {"d/4", "b/2", "c/3", "a/1"}},
        MemSortCase{"double_descending_then_float_ascending",
                    {double_desc, float_asc},
                    {{"a", 1, 2.0f, 1.0}, {"b", 2, 1.0f, 1.0}, {"c", 3, 0, 2.0}},
                    {"c/3", "b/2", "a/1"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MemSort, TenKeysAreAccepted) {
  std::vector<MemSortKey> keys(10, int_asc);
  // Nine int keys and then a name key; rows b and c tie on number 1, so the descending name puts c
  // before b.
  keys[9] = name_desc;
  auto data = pack({{"a", 2, 0, 0}, {"b", 1, 0, 0}, {"c", 1, 0, 0}});
  EXPECT_EQ(MemSort(data.data(), row_len, 3, keys.data(), 10), 1);
  EXPECT_EQ(unpack(data), (std::vector<std::string>{"c/1", "b/1", "a/2"}));
}

TEST(MemSort, LargeRandomSortAgreesWithStdSort) {
  std::mt19937 gen(11);
  std::vector<Row> rows(5000);
  for (auto &r : rows) {
    // One-letter names, seven float values and numbers below 1000 make ties on the first keys
    // common.
    r.name = std::string(1, static_cast<char>('a' + gen() % 5));
    r.number = static_cast<int32_t>(gen() % 1000);
    r.f = static_cast<float>(gen() % 7);
    r.d = 0;
  }
  auto data = pack(rows);
  MemSortKey keys[3] = {name_asc, float_desc, int_asc};
  MemSort(data.data(), row_len, static_cast<int>(rows.size()), keys, 3);
  std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
    if (a.name != b.name) return a.name < b.name;
    if (a.f != b.f) return a.f > b.f;
    return a.number < b.number;
  });
  // rows equal on all keys are identical here, so the order is unique
  EXPECT_EQ(data, pack(rows));
}

// With a count of 0 or 1 the keys are never checked: a null key array with 0 or 99 keys still
// returns 1, although 0 keys ends the process when two records are sorted.
TEST(MemSort, CountOfOneOrLessIgnoresTheKeys) {
  auto data = pack({{"z", 1, 0, 0}});
  EXPECT_EQ(MemSort(data.data(), row_len, 1, nullptr, 0), 1);
  EXPECT_EQ(MemSort(data.data(), row_len, 0, nullptr, 99), 1);
  EXPECT_EQ(unpack(data), std::vector<std::string>{"z/1"});
}

struct MemSortMisuse {
  const char *name;
  int nkeys;
  int sort_type;
  const char *message;
};

class MemSortEndsProcess : public ::testing::TestWithParam<MemSortMisuse> {};

TEST_P(MemSortEndsProcess, WithACrashReport) {
  const auto &c = GetParam();
  auto r = crash_in_child([&] {
    // Eleven keys are allocated, so even the eleven-key case reads only real entries before
    // MemSort rejects the count.
    std::vector<MemSortKey> keys(11, MemSortKey{13, 0, c.sort_type});
    auto data = pack({{"a", 2, 0, 0}, {"b", 1, 0, 0}});
    MemSort(data.data(), row_len, 2, keys.data(), c.nkeys);
  });
  // The valid key counts here run from 1 to 10 and the valid types from 1 to 8; any other value
  // ends the process with the given message.
  EXPECT_TRUE(ended_through_zappcrash(r, c.message));
}

INSTANTIATE_TEST_SUITE_P(Misuse, MemSortEndsProcess,
                         ::testing::Values(MemSortMisuse{"eleven_keys", 11, 3, "MemSort, bad NK"},
                                           MemSortMisuse{"no_keys", 0, 3, "MemSort, bad NK"},
                                           MemSortMisuse{"negative_keys", -1, 3, "MemSort, bad NK"},
                                           MemSortMisuse{"type_nine", 1, 9, "MemSort, bad KEYS sort type"},
                                           MemSortMisuse{"type_zero", 2, 0, "MemSort, bad KEYS sort type"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Binary searches ----

struct IntSearch {
  std::vector<int> values;
  int value;
  int expected;
};

class BinsearchInt : public ::testing::TestWithParam<IntSearch> {};

TEST_P(BinsearchInt, FindsOrReportsAbsent) {
  const auto &c = GetParam();
  // Arguments are value, count and array; the result is the index found or -1.
  EXPECT_EQ(binsearch_int(c.value, static_cast<int>(c.values.size()), c.values.data()), c.expected);
}

// In {2, 2, 2} the expected index is 1, any of the equal elements being a valid find.
INSTANTIATE_TEST_SUITE_P(Cases, BinsearchInt,
                         ::testing::Values(IntSearch{{1, 3, 5, 7}, 5, 2}, IntSearch{{1, 3, 5, 7}, 4, -1},
                                           IntSearch{{1, 3, 5, 7}, 0, -1}, IntSearch{{1, 3, 5, 7}, 8, -1},
                                           IntSearch{{1, 3, 5, 7}, 1, 0}, IntSearch{{1, 3, 5, 7}, 7, 3},
                                           IntSearch{{4}, 4, 0}, IntSearch{{4}, 3, -1}, IntSearch{{4}, 5, -1},
                                           IntSearch{{}, 4, -1}, IntSearch{{2, 2, 2}, 2, 1}));

// Every present value is found and every gap reported, for every size up to
// a few hundred (the step halving rounds down, so sizes matter).
TEST(BinsearchAllSizes, FindsEveryElementAndNoGap) {
  // Values are the even numbers 0 to 2(n-1). Every even number must be found at its index, and
  // every odd number from -1 to 2n-1 must be absent, which covers gaps before, between and after
  // the elements. ASSERT stops at the first failure.
  for (int n = 1; n <= 300; n++) {
    std::vector<int> values(n);
    for (int i = 0; i < n; i++) values[i] = 2 * i;
    for (int i = 0; i < n; i++) ASSERT_EQ(binsearch_int(2 * i, n, values.data()), i) << "n " << n;
    for (int i = -1; i < n; i++) ASSERT_EQ(binsearch_int(2 * i + 1, n, values.data()), -1) << "n " << n;
  }
}

// Any index holding the searched value is accepted.
TEST(BinsearchAllSizes, DuplicatesFindOneOfTheEqualElements) {
  std::vector<int> values = {1, 1, 2, 2, 2, 2, 2, 3, 9, 9};
  for (int v : {1, 2, 3, 9}) {
    int i = binsearch_int(v, static_cast<int>(values.size()), values.data());
    ASSERT_GE(i, 0) << v;
    EXPECT_EQ(values[i], v);
  }
}

TEST(BinsearchStrings, RecordsAndPointersFindTheirKeys) {
  const int reclen = 16, count = 97;
  // Each 16-byte record holds a NUL-terminated key followed by 'x' filler, which the search must
  // not read.
  std::vector<char> records(count * reclen, 'x');  // bytes after each NUL are noise
  std::vector<std::string> texts;
  for (int i = 0; i < count; i++) {
    char key[8];
    // Three digits with zero padding keep strcmp order equal to numeric order, from "k000" to
    // "k288".
    snprintf(key, sizeof key, "k%03d", i * 3);
    texts.push_back(key);
    memcpy(records.data() + i * reclen, key, strlen(key) + 1);
  }
  // the pointer search looks 2 bytes into each record
  std::vector<std::string> holders;
  for (auto &t : texts) holders.push_back("##" + t);
  std::vector<char *> items;
  for (auto &h : holders) items.push_back(h.data());

  for (int i = 0; i < count; i++) {
    EXPECT_EQ(binsearch_records(texts[i].c_str(), records.data(), reclen, count), i);
    // The pointer search compares from offset 2, skipping each holder's "##".
    EXPECT_EQ(binsearch_pointers(texts[i].c_str(), items.data(), 2, count), i);
  }
  // "k001" falls between keys, "a", "" and "k" come before all of them, and "z" comes after.
  for (const char *absent : {"k001", "a", "z", "", "k"}) {
    EXPECT_EQ(binsearch_records(absent, records.data(), reclen, count), -1) << absent;
    EXPECT_EQ(binsearch_pointers(absent, items.data(), 2, count), -1) << absent;
  }
  EXPECT_EQ(binsearch_records("k000", records.data(), reclen, 0), -1);
  EXPECT_EQ(binsearch_pointers("k000", items.data(), 2, 0), -1);
}

}  // namespace
