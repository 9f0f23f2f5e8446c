// Heap sorts over numbers, strings and pointers, the four-thread pointer
// sort, the in-place record sort with its multi-key front end MemSort, and
// the binary searches.

#include "zapp/sort.h"

#include <sys/sysinfo.h>

#include <cstdint>
#include <cstring>

#include "zapp/threads.h"

namespace {

// ---- The one heap sort ----
//
// The array is a heap indexed from 1 (node i at position i - 1). `less(a, b)`
// and `swap(a, b)` take 0-based positions, so each sort supplies only how to
// compare and move its elements. The sift-down descends to the bottom along
// the larger child even where no swap was needed.

// No hint: the elements are compared by value.
struct no_prefetch {
  void operator()(long) const {}
};

template <class Less, class Swap, class Prefetch>
inline void sift_down(long i, long n, Less &less, Swap &swap, Prefetch &prefetch) {
  for (long j = 2 * i; j <= n; i = j, j = 2 * j) {
    // the next level compares two of the four grandchildren: ask for all
    // four early, so the memory they point to is near when it is needed
    long g = 2 * j;
    for (long k = g; k <= n && k < g + 4; k++) prefetch(k - 1);
    if (j < n && less(j - 1, j)) j++;
    if (less(i - 1, j - 1)) swap(i - 1, j - 1);
  }
}

template <class Less, class Swap, class Prefetch = no_prefetch>
void heap_sort(int count, Less less, Swap swap, Prefetch prefetch = Prefetch()) {
  long n = count;
  if (n < 2) return;
  for (long i = n / 2; i >= 1; i--) sift_down(i, n, less, swap, prefetch);
  for (long k = n - 1; k >= 1; k--) {
    swap(0, k);
    sift_down(1, k, less, swap, prefetch);
  }
}

template <class T>
void heap_sort_values(T *values, int count) {
  heap_sort(
      count, [values](long a, long b) { return values[a] < values[b]; },
      [values](long a, long b) {
        T t = values[a];
        values[a] = values[b];
        values[b] = t;
      });
}

template <class T>
inline void swap_entries(T *array, long a, long b) {
  T t = array[a];
  array[a] = array[b];
  array[b] = t;
}

// ---- Record sort ----
//
// Working state is process-wide, as callers are told: one record sort at a
// time in the process.

int *record_order;        // entry p: the record that belongs at position p
int *record_destination;  // entry r: where record r belongs

inline char *record_at(char *base, int reclen, long r) { return base + r * static_cast<long>(reclen); }

// Sorts an index array by `less_records` (two record addresses), then moves
// each record straight to its place through one record-sized buffer.
// `hint_offset`: where in a record the comparison looks first, for the
// prefetch of records about to be compared.
template <class LessRecords>
void sort_records_by(char *base, int reclen, int count, LessRecords less_records, int hint_offset) {
  if (count < 2) return;
  // count + 1 entries: a spare one just past the heap
  record_order = static_cast<int *>(zmem_alloc((count + 1L) * sizeof(int)));
  for (int p = 0; p < count; p++) record_order[p] = p;
  int *order = record_order;

  heap_sort(
      count,
      [&](long a, long b) { return less_records(record_at(base, reclen, order[a]), record_at(base, reclen, order[b])); },
      [order](long a, long b) { swap_entries(order, a, b); },
      [=](long a) { __builtin_prefetch(record_at(base, reclen, order[a]) + hint_offset); });

  record_destination = static_cast<int *>(zmem_alloc((count + 1L) * sizeof(int)));
  int *destination = record_destination;
  for (int p = 0; p < count; p++) destination[order[p]] = p;

  // Each swap puts one record into its final place, so the records move at
  // most count - 1 times in all; the passes repeat until nothing moves.
  char *buffer = static_cast<char *>(zmem_alloc(reclen));
  for (bool moved = true; moved;) {
    moved = false;
    for (int i = 0; i < count; i++) {
      int d = destination[i];
      if (d == i) continue;
      char *ri = record_at(base, reclen, i), *rd = record_at(base, reclen, d);
      memcpy(buffer, ri, reclen);
      memcpy(ri, rd, reclen);
      memcpy(rd, buffer, reclen);
      destination[i] = destination[d];
      destination[d] = d;
      moved = true;
    }
  }

  zmem_free(buffer);
  zmem_free(record_order);
  zmem_free(record_destination);
  record_order = record_destination = nullptr;
}

// ---- MemSort keys ----

MemSortKey memsort_keys[10];  // the current MemSort's keys, most significant first
int memsort_key_count;

template <class T>
inline T load(const char *at) {
  T value;
  memcpy(&value, at, sizeof value);
  return value;
}

// strncmp's order (unsigned bytes, at most `length`, stopping at a NUL),
// inline: keys are short and mostly differ in their first bytes, where a
// library call costs more than the comparison.
inline int string_order(const char *a, const char *b, int length) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  for (int i = 0; i < length; i++) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    if (x[i] == 0) return 0;
  }
  return 0;
}

// +1, -1 or 0 (neither greater, NaN included) for ascending numeric order.
template <class T>
inline int numeric_order(const char *a, const char *b) {
  T x = load<T>(a), y = load<T>(b);
  if (x > y) return 1;
  if (x < y) return -1;
  return 0;
}

int memsort_compare(const char *rec1, const char *rec2) {
  for (int k = 0; k < memsort_key_count; k++) {
    const MemSortKey &key = memsort_keys[k];
    const char *a = rec1 + key.offset, *b = rec2 + key.offset;
    int order;
    switch (key.sort_type) {
      case 1: order = string_order(a, b, key.length); break;
      case 2: order = -string_order(a, b, key.length); break;
      case 3: order = numeric_order<int32_t>(a, b); break;
      case 4: order = -numeric_order<int32_t>(a, b); break;
      case 5: order = numeric_order<float>(a, b); break;
      case 6: order = -numeric_order<float>(a, b); break;
      case 7: order = numeric_order<double>(a, b); break;
      case 8: order = -numeric_order<double>(a, b); break;
      default:
        zappcrash("MemSort, bad KEYS sort type");
        return 0;
    }
    if (order) return order;
  }
  return 0;
}

// ---- Parallel pointer sort ----
//
// Process-wide: the four parts and the comparison of the current call.

char **part_start[4];
int part_count[4];
sort_compare_func *part_compare;

void *sort_part(void *argument) {
  long k = reinterpret_cast<intptr_t>(argument);
  heapsort_pointers(part_start[k], part_count[k], part_compare);
  return nullptr;
}

int processor_count() {
  static const int processors = get_nprocs();
  return processors;
}

// ---- Binary search ----
//
// `order(i)` is the sign of element i against the sought value. Steps halve
// from a quarter of the count; at step 1 the search walks one way and gives
// up when it would turn back (the value lies between two neighbours).
template <class Order>
int binary_search(int n, Order order) {
  if (n < 1) return -1;
  int i = n / 2, step = (i + 1) / 2, direction = 0;
  for (;;) {
    int c = order(i);
    if (c == 0) return i;
    if (c > 0) {
      i -= step;
      if (i < 0) return -1;
    } else {
      i += step;
      if (i > n - 1) return -1;
    }
    step /= 2;
    if (step == 0) {
      step = 1;
      int sign = c > 0 ? 1 : -1;
      if (direction == 0)
        direction = sign;
      else if (sign != direction)
        return -1;
    }
  }
}

inline int sign_of(int x) { return (x > 0) - (x < 0); }

}  // namespace

void heapsort_ints(int *values, int count) { heap_sort_values(values, count); }
void heapsort_floats(float *values, int count) { heap_sort_values(values, count); }
void heapsort_doubles(double *values, int count) { heap_sort_values(values, count); }

void heapsort_strings(char **strings, int count) {
  heap_sort(
      count, [strings](long a, long b) { return strcmp(strings[a], strings[b]) < 0; },
      [strings](long a, long b) { swap_entries(strings, a, b); });
}

void heapsort_strings_paired(char **strings, void **companions, int count) {
  heap_sort(
      count, [strings](long a, long b) { return strcmp(strings[a], strings[b]) < 0; },
      [strings, companions](long a, long b) {
        swap_entries(strings, a, b);
        swap_entries(companions, a, b);
      });
}

void heapsort_pointers(char **items, int count, sort_compare_func *compare) {
  heap_sort(
      count, [items, compare](long a, long b) { return compare(items[a], items[b]) < 0; },
      [items](long a, long b) { swap_entries(items, a, b); },
      [items](long a) { __builtin_prefetch(items[a]); });
}

void heapsort_pointers_parallel(char **items, int count, sort_compare_func *compare) {
  if (count < 100 || processor_count() <= 1) {
    heapsort_pointers(items, count, compare);
    return;
  }

  int quarter = count / 4;
  for (int k = 0; k < 4; k++) {
    part_start[k] = items + k * quarter;
    part_count[k] = k < 3 ? quarter : count - 3 * quarter;
  }
  part_compare = compare;

  pthread_t threads[4];
  for (long k = 0; k < 4; k++) threads[k] = start_joinable_thread(sort_part, reinterpret_cast<void *>(k));
  for (int k = 0; k < 4; k++) join_thread(threads[k]);

  // Merge: the lowest head wins; among equal heads the lowest-numbered part.
  char **merged = static_cast<char **>(zmem_alloc(count * sizeof(char *)));
  char **head[4];
  int left[4];
  for (int k = 0; k < 4; k++) {
    head[k] = part_start[k];
    left[k] = part_count[k];
  }
  for (int out = 0; out < count; out++) {
    int c = 0;
    while (left[c] == 0) c++;
    for (int k = c + 1; k < 4; k++)
      if (left[k] && compare(*head[k], *head[c]) < 0) c = k;
    merged[out] = *head[c]++;
    // the part's next head is compared on every following step: fetch what
    // it points to early (a hint only; it never faults)
    if (--left[c]) __builtin_prefetch(*head[c]);
    if (left[c] > 8) __builtin_prefetch(head[c][8]);
  }

  memcpy(items, merged, count * sizeof(char *));
  zmem_free(merged);
}

void sort_records(void *records, int reclen, int count, sort_compare_func *compare) {
  sort_records_by(static_cast<char *>(records), reclen, count,
                  [compare](const char *a, const char *b) { return compare(a, b) < 0; }, 0);
}

int MemSort(void *records, int reclen, int count, const MemSortKey *keys, int nkeys) {
  if (count <= 1) return 1;
  if (nkeys > 10 || nkeys < 1) {
    zappcrash("MemSort, bad NK");
    return 1;
  }
  memcpy(memsort_keys, keys, nkeys * sizeof(MemSortKey));
  memsort_key_count = nkeys;
  sort_records_by(static_cast<char *>(records), reclen, count,
                  [](const char *a, const char *b) { return memsort_compare(a, b) < 0; }, keys[0].offset);
  return 1;
}

int binsearch_int(int value, int count, const int *values) {
  return binary_search(count, [=](int i) { return (values[i] > value) - (values[i] < value); });
}

int binsearch_records(const char *key, const void *records, int reclen, int count) {
  const char *base = static_cast<const char *>(records);
  return binary_search(
      count, [=](int i) { return sign_of(strcmp(base + i * static_cast<long>(reclen), key)); });
}

int binsearch_pointers(const char *key, char *const *items, int offset, int count) {
  return binary_search(count, [=](int i) { return sign_of(strcmp(items[i] + offset, key)); });
}

int binsearch_indexed(int count, int (*order)(int index, const void *context), const void *context) {
  return binary_search(count, [=](int i) { return sign_of(order(i, context)); });
}
