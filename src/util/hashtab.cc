// HashTab: a fixed-size set of short strings stored by value in one table
// of equal slots, open addressing with linear probing; deleted slots are
// marked so that probe chains stay intact.

#include <climits>
#include <cstring>
#include <new>

#include "zapp/containers.h"
#include "zapp/strings.h"

namespace {

constexpr int put_probes = 100;   // slots a put examines at most
constexpr int find_probes = 200;  // slots a find or delete examines at most

constexpr unsigned char slot_empty = 0;
constexpr unsigned char slot_deleted = 0xFF;

// Byte position of HashTab::Next, shared by all tables.
long next_position = 0;

}  // namespace

HashTab::HashTab(int cc, int cap) {
  width = cc + 4 > 1 ? cc + 4 : 1;
  slots = cap > 0 ? cap : 0;
  long bytes = static_cast<long>(width) * slots;
  table = bytes <= INT_MAX ? new (std::nothrow) char[bytes ? bytes : 1]() : nullptr;
  if (!table) {
    zappcrash("HashTab() new %d fail", static_cast<int>(bytes > INT_MAX ? INT_MAX : bytes));
    slots = 0;
  }
}

HashTab::~HashTab() { delete[] table; }

// The probe sequence of `string`: `limit` slots from its home slot on,
// wrapping at the end (never more slots than the table has: going round
// again would meet the same slots). `visit(index, slot)` returns true to
// stop; the result is whether it stopped.
template <class Visit>
static bool probe(const char *string, int32_t slots, int32_t width, char *table, int limit, Visit visit) {
  if (slots <= 0) return false;
  if (limit > slots) limit = slots;
  uint32_t i = string_hash(string, slots);
  for (int n = 0; n < limit; n++) {
    if (visit(static_cast<int>(i), table + static_cast<long>(i) * width)) return true;
    if (++i == static_cast<uint32_t>(slots)) i = 0;
  }
  return false;
}

int HashTab::Put(const char *string) {
  if (strlen(string) > static_cast<size_t>(width) - 1) return hashtab_too_long;
  // a slot's first byte 0xFF marks it deleted: such a string, once stored,
  // would be invisible to Find and Next and stored again by every Put
  if (static_cast<unsigned char>(string[0]) == slot_deleted) return hashtab_unstorable;
  int result = hashtab_full, first_deleted = -1;
  probe(string, slots, width, table, put_probes, [&](int index, char *slot) {
    unsigned char state = static_cast<unsigned char>(slot[0]);
    if (state == slot_empty) {
      int use = first_deleted >= 0 ? first_deleted : index;
      // an empty string is not stored: copied into a deleted slot it would
      // turn the mark into "empty" and cut the probe chains through it
      if (*string) strcpy(table + static_cast<long>(use) * width, string);
      result = use;
      return true;
    }
    if (state == slot_deleted) {
      if (first_deleted < 0) first_deleted = index;
      return false;
    }
    if (strcmp(slot, string) == 0) {
      result = hashtab_present;
      return true;
    }
    return false;
  });
  return result;
}

int HashTab::Find(const char *string) {
  if (strlen(string) > static_cast<size_t>(width) - 1) return hashtab_absent;
  int result = hashtab_absent;
  probe(string, slots, width, table, find_probes, [&](int index, char *slot) {
    unsigned char state = static_cast<unsigned char>(slot[0]);
    if (state == slot_empty) return true;
    if (state != slot_deleted && strcmp(slot, string) == 0) {
      result = index;
      return true;
    }
    return false;
  });
  return result;
}

int HashTab::Del(const char *string) {
  int index = Find(string);
  if (index >= 0) table[static_cast<long>(index) * width] = static_cast<char>(slot_deleted);
  return index;
}

int HashTab::Next(int &first, char *out) {
  if (first) {
    next_position = 0;
    first = 0;
  }
  long end = static_cast<long>(slots) * width;
  long offset = next_position % width;  // a position left by a table of another width
  if (offset) next_position += width - offset;
  for (; next_position < end; next_position += width) {
    unsigned char state = static_cast<unsigned char>(table[next_position]);
    if (state == slot_empty || state == slot_deleted) continue;
    strcpy(out, table + next_position);
    next_position += width;
    return 1;
  }
  return hashtab_end;
}

int HashTab::Log() {
  for (int i = 0; i < slots; i++) {
    const char *slot = table + static_cast<long>(i) * width;
    unsigned char state = static_cast<unsigned char>(slot[0]);
    if (state == slot_deleted)
      zlog(1, "%d, deleted \n", i);
    else if (state != slot_empty)
      zlog(1, "%d, %s \n", i, slot);
  }
  return 1;
}
