// Heap sorts, the parallel pointer sort, record sorts and binary searches.
// All sorts order ascending with respect to their comparison and are not
// stable. Counts and lengths are ints; a count of 0 or 1 leaves any array
// unchanged.
#pragma once

#include <cstdint>

#include "zapp/runtime.h"

// Comparison used by heapsort_pointers and sort_records: returns negative,
// zero or positive like strcmp. For the pointer sorts it receives the two
// item pointers themselves; for the record sorts the addresses of two
// records.
typedef int sort_compare_func(const char *a, const char *b);

// Sort ascending by `<`.
void heapsort_ints(int *values, int count);
void heapsort_floats(float *values, int count);
void heapsort_doubles(double *values, int count);

// Sorts the string pointers ascending by strcmp of the strings. No entry may
// be null. The strings themselves are not moved or copied.
void heapsort_strings(char **strings, int count);

// As heapsort_strings; every move of a string pointer is made on
// `companions` too, so companion i stays with string i.
void heapsort_strings_paired(char **strings, void **companions, int count);

// Sorts the pointers with the caller's comparison of two items.
void heapsort_pointers(char **items, int count, sort_compare_func *compare);

// Same result as heapsort_pointers (up to the order of equal items). From
// 100 items up on a machine with more than one processor, sorts four parts
// on four joinable threads and merges them into a temporary array; so
// `compare` runs on four threads at once and must be safe for that.
// Working state is process-wide: one call at a time in the process. Ends
// the process through zexit only if a thread cannot be started or joined.
void heapsort_pointers_parallel(char **items, int count, sort_compare_func *compare);

// Sorts `count` records of `reclen` bytes each, starting at `records`, in
// place; `compare` receives the addresses of two records. The records move
// through one record-sized buffer, each at most once into its final place.
// Working state is process-wide: one call at a time in the process.
void sort_records(void *records, int reclen, int count, sort_compare_func *compare);

// One key of MemSort, most significant key first.
struct MemSortKey {
  int32_t offset;     // byte offset of the key inside each record
  int32_t length;     // string keys: most bytes compared; ignored otherwise
  int32_t sort_type;  // 1/2 string asc/desc (byte order, stops at NUL),
                      // 3/4 int32 asc/desc, 5/6 float asc/desc,
                      // 7/8 double asc/desc
};

// Sorts records as sort_records does, by up to 10 keys (`nkeys`); numeric
// keys of which neither is greater (NaN included) count as equal and the
// next key decides. Keys need no alignment. Returns 1. A count of 0 or 1
// returns 1 at once without looking at the keys. nkeys outside 1..10 ends
// the process through zappcrash("MemSort, bad NK"); a sort type outside
// 1..8 met while comparing, through zappcrash("MemSort, bad KEYS sort
// type"). Working state is process-wide: one call at a time.
//
//   struct person { char name[20]; int32_t age; };
//   const MemSortKey keys[] = {{offsetof(person, age), 4, 4}, {offsetof(person, name), 20, 1}};
//   MemSort(people, sizeof(person), count, keys, 2);  // oldest first, equal ages by name
int MemSort(void *records, int reclen, int count, const MemSortKey *keys, int nkeys);

// Index of an element of the ascending array `values` equal to `value`, or
// -1. With duplicates any one of the equal elements may be found. -1 for a
// count below 1.
int binsearch_int(int value, int count, const int *values);

// Index of a record whose leading string equals `key`, or -1; `records` are
// `count` records of `reclen` bytes, each beginning with a NUL-terminated
// string, ascending by strcmp. -1 for a count below 1.
int binsearch_records(const char *key, const void *records, int reclen, int count);

// Index of an item whose string at `offset` bytes into the record it points
// to equals `key`, or -1; items ascending by that string. -1 for a count
// below 1.
int binsearch_pointers(const char *key, char *const *items, int offset, int count);

// The search behind the other binsearch functions, for elements of any
// shape: `order(i, context)` gives the sign of element i against the
// sought value (negative: element i is smaller), elements ascending.
// Returns an index whose order is 0, or -1; -1 for a count below 1.
int binsearch_indexed(int count, int (*order)(int index, const void *context), const void *context);
