// Fuzz target of the sorts and binary searches: whatever the bytes, MemSort
// must keep every record whole and leave neighbours in key order, the int
// heap sort must agree with std::sort and the binary search must find every
// element and nothing else. Input: record length, key count and three bytes
// per key, then the records.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/sort.h"
#include "fuzz_support.h"

namespace {

template <class T>
int numeric(const char *a, const char *b) {
  T x, y;
  memcpy(&x, a, sizeof x);
  memcpy(&y, b, sizeof y);
  return (x > y) - (x < y);
}

// The key order written out independently: the result of key k on two
// records, before the descending types reverse it.
int key_order(const MemSortKey &key, const char *a, const char *b) {
  a += key.offset;
  b += key.offset;
  switch ((key.sort_type + 1) / 2) {
    case 1:
      for (int i = 0; i < key.length; i++) {
        unsigned char x = a[i], y = b[i];
        if (x != y) return x < y ? -1 : 1;
        if (!x) break;
      }
      return 0;
    case 2: return numeric<int32_t>(a, b);
    case 3: return numeric<float>(a, b);
    default: return numeric<double>(a, b);
  }
}

int records_order(const std::vector<MemSortKey> &keys, const char *a, const char *b) {
  for (const auto &key : keys) {
    int order = key_order(key, a, b);
    if (key.sort_type % 2 == 0) order = -order;
    if (order) return order;
  }
  return 0;
}

void fuzz_memsort(const uint8_t *data, size_t size) {
  if (size < 2) return;
  int reclen = 8 + data[0] % 25;
  int nkeys = 1 + data[1] % 3;
  size_t at = 2;
  std::vector<MemSortKey> keys;
  for (int k = 0; k < nkeys && at + 3 <= size; k++, at += 3) {
    MemSortKey key{};
    key.sort_type = 1 + data[at] % 8;
    int width = key.sort_type <= 2 ? 1 : key.sort_type <= 6 ? 4 : 8;
    key.offset = data[at + 1] % (reclen - width + 1);
    key.length = key.sort_type <= 2 ? 1 + data[at + 2] % (reclen - key.offset) : data[at + 2];
    keys.push_back(key);
  }
  if (keys.empty()) return;
  int count = static_cast<int>(std::min<size_t>((size - at) / reclen, 400));
  std::vector<char> records(data + at, data + at + static_cast<size_t>(count) * reclen);

  // Not-a-number keys count as equal to everything, so their order is not
  // transitive and neighbours prove nothing: zero them (again, where keys
  // overlap) before sorting.
  for (bool changed = true; changed;) {
    changed = false;
    for (int r = 0; r < count; r++)
      for (const auto &key : keys) {
        if (key.sort_type < 5) continue;
        char *at_key = records.data() + r * reclen + key.offset;
        float f = 0;
        double d = 0;
        if (key.sort_type <= 6)
          memcpy(&f, at_key, 4);
        else
          memcpy(&d, at_key, 8);
        if (std::isnan(f) || std::isnan(d)) {
          memset(at_key, 0, key.sort_type >= 7 ? 8 : 4);
          changed = true;
        }
      }
  }

  std::vector<std::string> before;
  for (int r = 0; r < count; r++) before.emplace_back(records.data() + r * reclen, reclen);
  check(MemSort(records.data(), reclen, count, keys.data(), static_cast<int>(keys.size())) == 1);
  std::vector<std::string> after;
  for (int r = 0; r < count; r++) {
    after.emplace_back(records.data() + r * reclen, reclen);
    if (r) check(records_order(keys, records.data() + (r - 1) * reclen, records.data() + r * reclen) <= 0);
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  check(before == after);
}

void fuzz_ints(const uint8_t *data, size_t size) {
  int count = static_cast<int>(size / 4);
  std::vector<int> values(count);
  if (count) memcpy(values.data(), data, count * 4);
  for (int &v : values) v /= 2;  // room for an odd value between neighbours
  std::vector<int> expected = values;
  std::sort(expected.begin(), expected.end());
  heapsort_ints(values.data(), count);
  check(values == expected);
  for (int i = 0; i < count; i++) {
    int found = binsearch_int(values[i], count, values.data());
    check(found >= 0 && values[found] == values[i]);
    int gap = values[i] * 2 + 1;  // odd, outside the halved range
    int at = binsearch_int(gap, count, values.data());
    if (std::binary_search(values.begin(), values.end(), gap))
      check(at >= 0 && values[at] == gap);
    else
      check(at == -1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_memsort(data, size);
  fuzz_ints(data, size);
  return 0;
}
