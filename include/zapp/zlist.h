// zlist: a counted table of owned string slots. Each slot is either empty
// (null) or holds the list's own copy of a string (made with zstrdup and
// released with zmem_free). The dialog engine keeps one per combo box.
//
// Common rules: slots are addressed from 0. A list is used by one thread
// at a time; nothing here locks. Reading or replacing a slot outside the
// list, or inserting before slot 0, is a programming error that ends the
// process through zappcrash. Strings handed in are only read; the list
// stores copies. A null string where a copy is to be stored ends the
// process through zstrdup's null check. The list argument is never null
// (except for zlist_destroy).
#pragma once

#include "zapp/runtime.h"

// One list, allocated with zmem_alloc by the functions below. Invariants:
// `slots` has exactly `count` entries (no spare capacity) and every
// non-null entry is owned by the list. Change it only through the API.
struct zlist {
  int count;     // number of slots, empty ones included; 0 or more
  char **slots;  // slot table; null entries are empty slots; null as a
                 // whole when count is 0
};

// Comparison of two slot strings for zlist_sort_with: negative, zero or
// positive like strcmp. It never receives null.
typedef int (*zlist_compare)(const char *a, const char *b);

// New list of `count` empty slots; the caller releases it with
// zlist_destroy. A negative count ends the process:
// zappcrash("zlist_create() invalid count: %d").
zlist *zlist_create(int count);

// Releases every string, the table and the record. Null is ignored.
void zlist_destroy(zlist *list);

// Writes the list to the log with zlog level 1: "count: %d \n", then
// "%5d  %s \n" per slot (index and string; an empty slot shows "(null)"),
// then "\n".
void zlist_log(const zlist *list);

// Number of slots, empty ones included.
int zlist_size(const zlist *list);

// The string of slot `index`, owned by the list (not a copy; valid until
// the slot changes); null for an empty slot. An index below 0 or not below
// the count ends the process: zappcrash("zlist_get() invalid Nth: %d").
const char *zlist_get(const zlist *list, int index);

// Releases the string of slot `index`, then stores a copy of `string`, or
// leaves the slot empty when `string` is null. A bad index (as for
// zlist_get) ends the process: zappcrash("zlist_set() invalid Nth: %d").
void zlist_set(zlist *list, const char *string, int index);

// Inserts a copy of `string` as slot `index`; the slots from `index` on
// move up by one. Inserting at or past the end grows the list to
// index + 1 slots, the slots between the old end and `index` empty.
// An index below 0 (or INT_MAX, which cannot grow the count) ends the
// process: zappcrash("zlist_insert() invalid Nth: %d").
void zlist_insert(zlist *list, const char *string, int index);

// Removes slot `index` and releases its string; the slots after it move
// down by one. A bad index (as for zlist_get) ends the process:
// zappcrash("zlist_remove() invalid Nth: %d").
void zlist_remove(zlist *list, int index);

// Removes every empty slot, keeping the order of the others.
void zlist_compact(zlist *list);

// Keeps the first `count` slots and releases the strings of the others;
// nothing happens when `count` is not below the slot count. Truncating to
// 0 leaves a list without a table. A negative count ends the process:
// zappcrash("zlist_truncate() invalid count: %d").
void zlist_truncate(zlist *list, int count);

// Adding. When `unique` is non-zero and a slot already holds an equal
// string (byte comparison), each returns 1 and changes nothing. Otherwise
// it stores a copy of `string` and returns 0:
//   zlist_add_fill   in the first empty slot, or as a new last slot when
//                    there is none;
//   zlist_add_end    as a new last slot;
//   zlist_add_front  as a new slot 0 (the others move up).
int zlist_add_fill(zlist *list, const char *string, int unique);
int zlist_add_end(zlist *list, const char *string, int unique);
int zlist_add_front(zlist *list, const char *string, int unique);

// Index of the first non-empty slot at `start` or later whose string
// equals `string` byte for byte; -1 when there is none, and -1 when
// `start` is below 0 or not below the count.
int zlist_search(const zlist *list, const char *string, int start);

// The same, a slot matching when its string matches the wildcard
// `pattern` (wild_match: '*' any run, '?' one character).
int zlist_search_wild(const zlist *list, const char *pattern, int start);

// New list of the same slot count holding copies of all strings; empty
// slots stay empty. The caller releases it with zlist_destroy.
zlist *zlist_duplicate(const zlist *list);

// New list: copies of the slots of list1 with copies of all slots of
// list2 inserted at `position` (a negative position appends). With a
// position past the end of list1 the slots between are empty; the new
// count is count1 + count2, or position + count2 when position > count1.
// The inputs are unchanged; the caller releases the result with
// zlist_destroy. A result of more than INT_MAX slots ends the process:
// zappcrash("zlist_merge_at() invalid position: %d").
zlist *zlist_merge_at(const zlist *list1, const zlist *list2, int position);

// New list: a copy of list1 without the strings of list2, compacted. Each
// string of list2 removes one occurrence (the first remaining one), so
// duplicates in list1 survive unless list2 holds as many. The inputs are
// unchanged; the caller releases the result with zlist_destroy.
zlist *zlist_subtract(const zlist *list1, const zlist *list2);

// Sorts the strings ascending by byte comparison (strcmp). Lists are
// expected to have no empty slots; any empty slots end up after all
// strings (the count stays the same).
void zlist_sort_strings(zlist *list);

// Sorts the strings with the caller's comparison (ascending with respect
// to it; not stable). Empty slots end up after all strings and are never
// passed to `compare`.
void zlist_sort_with(zlist *list, zlist_compare compare);

// Writes the string of every non-empty slot and a newline as the new
// content of `path` (through AtomicFile, zapp/files.h). Returns 0, or the
// system error number when the file cannot be written, a write fails or
// closing it fails; the old file is then intact.
int zlist_save(const zlist *list, const char *path);

// New list with one slot per line of the text file `path`, trailing
// control characters (newline, carriage return) removed and trailing
// blanks kept; an empty file gives a list without slots. A line longer
// than 999 characters is split into pieces of 999, each its own slot.
// Returns null when `path` cannot be opened or is not a regular file (a
// folder, a device, a FIFO). The caller releases the result with
// zlist_destroy.
zlist *zlist_load(const char *path);
