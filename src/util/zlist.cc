// zlist: counted tables of owned string slots, with exact and wildcard
// search, set-like operations building new lists, sorting, and saving to
// and loading from text files of one string per line.

#include "zapp/zlist.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "zapp/files.h"
#include "zapp/sort.h"
#include "zapp/wildcards.h"

namespace {

constexpr int line_area = 1000;  // zlist_load reads lines in pieces of 999

// A table of `count` empty slots; none at all for a count of 0.
char **new_table(int count) {
  if (count <= 0) return nullptr;
  return static_cast<char **>(zmem_alloc(static_cast<size_t>(count) * sizeof(char *)));
}

char *copy_or_null(const char *string) { return string ? zstrdup(string) : nullptr; }

bool bad_index(const zlist *list, int index) { return index < 0 || index >= list->count; }

// Moves the non-empty slots to the front, keeping their order; returns
// their number.
int gather_strings(zlist *list) {
  int kept = 0;
  for (int i = 0; i < list->count; i++)
    if (list->slots[i]) list->slots[kept++] = list->slots[i];
  for (int i = kept; i < list->count; i++) list->slots[i] = nullptr;
  return kept;
}

// Reads one piece (at most 999 characters) of a line into `buffer` with
// read_line_trimmed. A piece that filled the buffer takes the rest of its
// line too when that rest is only control characters (a newline, "\r\n")
// which trimming would leave as an empty piece, so a line of exactly 999
// characters counts as one line and not as the line plus an empty one.
char *read_piece(char *buffer, FILE *file) {
  buffer[line_area - 1] = 1;  // fgets puts its NUL here only on a full piece
  if (!read_line_trimmed(buffer, line_area, file, 0)) return nullptr;
  if (buffer[line_area - 1] != 0) return buffer;
  bool ended = false;  // the piece's own last byte was the newline
  if (strlen(buffer) < line_area - 1 && fseek(file, -1, SEEK_CUR) == 0) ended = getc(file) == '\n';
  if (ended) return buffer;
  long mark = ftell(file);
  int next = getc(file);
  if (mark >= 0)
    while (next > 0 && next < 0x20 && next != '\n') next = getc(file);
  if (next == '\n' || next == EOF) return buffer;
  if (mark >= 0)
    fseek(file, mark, SEEK_SET);  // the line goes on
  else
    ungetc(next, file);
  return buffer;
}

}  // namespace

zlist *zlist_create(int count) {
  if (count < 0) {
    zappcrash("zlist_create() invalid count: %d", count);
    count = 0;
  }
  zlist *list = static_cast<zlist *>(zmem_alloc(sizeof(zlist)));
  list->count = count;
  list->slots = new_table(count);
  return list;
}

void zlist_destroy(zlist *list) {
  if (!list) return;
  for (int i = 0; i < list->count; i++) zmem_free(list->slots[i]);
  zmem_free(list->slots);
  zmem_free(list);
}

void zlist_log(const zlist *list) {
  zlog(1, "count: %d \n", list->count);
  for (int i = 0; i < list->count; i++) zlog(1, "%5d  %s \n", i, list->slots[i] ? list->slots[i] : "(null)");
  zlog(1, "\n");
}

int zlist_size(const zlist *list) { return list->count; }

const char *zlist_get(const zlist *list, int index) {
  if (bad_index(list, index)) {
    zappcrash("zlist_get() invalid Nth: %d", index);
    return nullptr;
  }
  return list->slots[index];
}

void zlist_set(zlist *list, const char *string, int index) {
  if (bad_index(list, index)) {
    zappcrash("zlist_set() invalid Nth: %d", index);
    return;
  }
  char *copy = copy_or_null(string);  // before the release: string may be the slot's own
  zmem_free(list->slots[index]);
  list->slots[index] = copy;
}

void zlist_insert(zlist *list, const char *string, int index) {
  if (index < 0 || index == INT_MAX) {
    zappcrash("zlist_insert() invalid Nth: %d", index);
    return;
  }
  int n = list->count;
  int new_count = index < n ? n + 1 : index + 1;
  char *copy = zstrdup(string);
  char **table = new_table(new_count);
  int before = index < n ? index : n;
  if (before) memcpy(table, list->slots, before * sizeof(char *));
  table[index] = copy;
  if (index < n) memcpy(table + index + 1, list->slots + index, (n - index) * sizeof(char *));
  zmem_free(list->slots);
  list->slots = table;
  list->count = new_count;
}

void zlist_remove(zlist *list, int index) {
  if (bad_index(list, index)) {
    zappcrash("zlist_remove() invalid Nth: %d", index);
    return;
  }
  int n = list->count;
  char **table = new_table(n - 1);
  if (index) memcpy(table, list->slots, index * sizeof(char *));
  if (index < n - 1) memcpy(table + index, list->slots + index + 1, (n - 1 - index) * sizeof(char *));
  zmem_free(list->slots[index]);
  zmem_free(list->slots);
  list->slots = table;
  list->count = n - 1;
}

void zlist_compact(zlist *list) {
  int kept = gather_strings(list);
  if (kept == list->count) return;
  char **table = new_table(kept);
  if (kept) memcpy(table, list->slots, kept * sizeof(char *));
  zmem_free(list->slots);
  list->slots = table;
  list->count = kept;
}

void zlist_truncate(zlist *list, int count) {
  if (count < 0) {
    zappcrash("zlist_truncate() invalid count: %d", count);
    return;
  }
  if (count >= list->count) return;
  for (int i = count; i < list->count; i++) zmem_free(list->slots[i]);
  char **table = new_table(count);
  if (count) memcpy(table, list->slots, count * sizeof(char *));
  zmem_free(list->slots);
  list->slots = table;
  list->count = count;
}

int zlist_add_fill(zlist *list, const char *string, int unique) {
  if (unique && zlist_search(list, string, 0) >= 0) return 1;
  for (int i = 0; i < list->count; i++) {
    if (!list->slots[i]) {
      list->slots[i] = zstrdup(string);
      return 0;
    }
  }
  zlist_insert(list, string, list->count);
  return 0;
}

int zlist_add_end(zlist *list, const char *string, int unique) {
  if (unique && zlist_search(list, string, 0) >= 0) return 1;
  zlist_insert(list, string, list->count);
  return 0;
}

int zlist_add_front(zlist *list, const char *string, int unique) {
  if (unique && zlist_search(list, string, 0) >= 0) return 1;
  zlist_insert(list, string, 0);
  return 0;
}

int zlist_search(const zlist *list, const char *string, int start) {
  if (start < 0) return -1;
  for (int i = start; i < list->count; i++)
    if (list->slots[i] && strcmp(list->slots[i], string) == 0) return i;
  return -1;
}

int zlist_search_wild(const zlist *list, const char *pattern, int start) {
  if (start < 0) return -1;
  for (int i = start; i < list->count; i++)
    if (list->slots[i] && wild_match(pattern, list->slots[i]) == 0) return i;
  return -1;
}

zlist *zlist_duplicate(const zlist *list) {
  zlist *copy = zlist_create(list->count);
  for (int i = 0; i < list->count; i++) copy->slots[i] = copy_or_null(list->slots[i]);
  return copy;
}

zlist *zlist_merge_at(const zlist *list1, const zlist *list2, int position) {
  int a = list1->count, b = list2->count;
  int p = position < 0 ? a : position;
  long long total = static_cast<long long>(p > a ? p : a) + b;
  if (total > INT_MAX) {
    zappcrash("zlist_merge_at() invalid position: %d", position);
    return zlist_create(0);
  }
  zlist *merged = zlist_create(static_cast<int>(total));
  int head = p < a ? p : a;  // slots of list1 before the insertion
  for (int i = 0; i < head; i++) merged->slots[i] = copy_or_null(list1->slots[i]);
  for (int i = 0; i < b; i++) merged->slots[p + i] = copy_or_null(list2->slots[i]);
  for (int i = head; i < a; i++) merged->slots[b + i] = copy_or_null(list1->slots[i]);
  return merged;
}

zlist *zlist_subtract(const zlist *list1, const zlist *list2) {
  zlist *result = zlist_duplicate(list1);
  for (int i = 0; i < list2->count; i++) {
    if (!list2->slots[i]) continue;
    int found = zlist_search(result, list2->slots[i], 0);
    if (found < 0) continue;
    zmem_free(result->slots[found]);
    result->slots[found] = nullptr;
  }
  zlist_compact(result);
  return result;
}

// Both sorts work on the strings gathered at the front, so neither the
// comparison nor strcmp ever sees an empty slot.
// Ascending byte order, as heapsort_strings gives it; equal strings are
// alike whichever copy comes first, so the faster introsort gives the
// same list.
void zlist_sort_strings(zlist *list) {
  int count = gather_strings(list);
  std::sort(list->slots, list->slots + count, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
}

void zlist_sort_with(zlist *list, zlist_compare compare) {
  heapsort_pointers(list->slots, gather_strings(list), compare);
}

int zlist_save(const zlist *list, const char *path) {
  AtomicFile out(path);
  if (!out.file()) return out.error_number();
  for (int i = 0; i < list->count; i++) {
    if (!list->slots[i]) continue;
    fputs(list->slots[i], out.file());
    fputc('\n', out.file());
  }
  return out.commit();  // a failed write above is caught here
}

// One pass: the pieces are kept as they are read and the table is made
// for their number, which gives the list two passes over the file would
// give (one to count, one to read) at half the reading.
zlist *zlist_load(const char *path) {
  FILE *file = open_regular_file(path);  // not a folder, device or FIFO
  if (!file) return nullptr;
  char buffer[line_area];
  std::vector<char *> lines;
  while (lines.size() < INT_MAX && read_piece(buffer, file)) lines.push_back(zstrdup(buffer));
  fclose(file);
  zlist *list = zlist_create(static_cast<int>(lines.size()));
  std::copy(lines.begin(), lines.end(), list->slots);
  return list;
}
