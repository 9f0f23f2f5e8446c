// Container classes: counted strings (xstring) and fixed arrays of them
// (Vxstring), a flat hash set of short strings (HashTab), a bounded
// thread-safe queue of texts (Queue) and a tree of named data blocks
// (Tree). Each object carries an integrity word checked by its operations;
// a corrupted, destroyed or foreign object ends the process through
// zappcrash with a message naming the class or the operation.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "zapp/runtime.h"
#include "zapp/sort.h"

// ---- xstring ---------------------------------------------------------------

// A growable text that keeps its length and buffer size beside the text.
// A buffer for n characters has (n & 0x7FFFFFF8) + 8 bytes; buffers never
// shrink. Class-wide accounting counts live objects and their buffer
// bytes: a destructor that drives either below 0, or leaves bytes while no
// object is live, ends the process ("xstring count < 0", "xstring memory
// < 0", "xstring memory leak"). The accounting is safe from any thread; one
// object is used by one thread at a time (Queue locks its entries).
class xstring {
public:
  static constexpr int32_t integrity_word = 0x6245b305;

  xstring(int cc = 0);    // empty text with a buffer for cc characters
  xstring(const char *s);  // copy of s; null gives ""
  xstring(const xstring &other);
  ~xstring();

  // Copy the text (a null string counts as ""); the buffer grows when
  // needed. Both return a copy of the result, as old callers chain them.
  xstring operator=(const xstring &other);
  xstring operator=(const char *s);

  friend xstring operator+(const xstring &a, const xstring &b);
  friend xstring operator+(const xstring &a, const char *b);
  friend xstring operator+(const char *a, const xstring &b);

  // Inserts cc characters of s at pos (cc 0: all of s). A pos past the end
  // is reached with blanks; when s is shorter than cc, blanks fill the
  // rest. A negative pos counts as 0, a null s as "".
  //
  //   xstring x("abc");
  //   x.insert_text(1, "XY");     // "aXYbc"
  //   x.insert_text(7, "Z");      // "aXYbc  Z"
  void insert_text(int pos, const char *s, int cc = 0);

  // Writes cc characters of s over the text from pos (cc 0: all of s),
  // with the same blank filling as insert_text; the text grows when the
  // write passes its end.
  void write_at(int pos, const char *s, int cc = 0);

  const char *text() const { return xpp; }
  int length() const { return xcc; }        // bytes before the NUL
  int buffer_size() const { return xmem; }  // bytes of the buffer

  // Ends the process on a wrong integrity word ("xstring bad wmi"), a
  // buffer too small for the length ("xstring xmem < xcc+1") or a length
  // that disagrees with the text ("xstring xcc != strlen(xpp)").
  void check_integrity() const;

  // Live objects and their total buffer bytes, process-wide.
  static void usage_totals(int &count, int &bytes);

  // Copies cc bytes of s (no NUL among them) as the new text without the
  // copy of the result that assignment returns. For containers.
  void assign(const char *s, int cc);

  // Exchanges texts and buffers with `other`; nothing is copied and the
  // accounting does not change. Both are checked first.
  void swap(xstring &other);

private:
  void grow(int cc, bool keep);  // buffer for cc characters

  int32_t wmi;   // integrity_word in a live object
  int32_t xcc;   // text length
  int32_t xmem;  // buffer size, at least xcc + 1
  char *xpp;     // owned NUL-terminated text
};

// ---- Vxstring --------------------------------------------------------------

// A fixed number of xstring elements with finds and multi-key sorting.
// An index outside 0..count()-1 ends the process ("Vxstring index invalid
// %d %d", count and index).
class Vxstring {
public:
  Vxstring(int n = 0);  // n empty elements (a negative n gives none)
  ~Vxstring();
  Vxstring(const Vxstring &other);
  // Replaces every element by a copy of the other's; self-assignment
  // changes nothing. Returns a copy of the result.
  Vxstring operator=(const Vxstring &other);

  xstring &operator[](int i);
  const xstring &operator[](int i) const;
  int count() const { return nd; }

  // Index of the first element equal to s (byte comparison), or -1.
  int find_linear(const char *s) const;
  // Index of an element equal to s in a vector sorted ascending by byte
  // comparison (binary search), or -1; -1 for an empty vector.
  int find_sorted(const char *s) const;

  // Sorts by up to 10 keys, most significant first. A key compares the
  // texts from its offset (a shorter text takes part as "") over at most
  // its length in bytes; sort types: 1 ascending, 2 descending (bytes),
  // 3 ascending, 4 descending (case-blind). Returns 1. nkeys outside 1..10
  // ends the process ("Vxstring::sort, bad NK"), another sort type met in
  // a comparison too ("Vxstring::sort, bad KEYS sort type"). Not stable;
  // the key table is process-wide: one sort at a time in the process.
  //
  //   MemSortKey keys[2] = {{0, 3, 1}, {4, 10, 4}};
  //   v.sort(2, keys);   // bytes 0-2 ascending, then 4-13 case-blind descending
  int sort(int nkeys, const MemSortKey *keys);
  // One ascending byte key from `column`, `length` bytes long (0: 999999).
  int sort(int column = 0, int length = 0);

private:
  int32_t nd;       // element count
  xstring *pdata;   // owned elements; null when nd is 0
};

// ---- HashTab ---------------------------------------------------------------

// Result codes of HashTab.
constexpr int hashtab_absent = -1;    // Find, Del: not present
constexpr int hashtab_present = -2;   // Put: already stored
constexpr int hashtab_full = -3;      // Put: no empty slot within the probe limit
constexpr int hashtab_end = -4;       // Next: no string left
constexpr int hashtab_too_long = -5;  // Put: longer than the table's maximum length
constexpr int hashtab_unstorable = -6;  // Put: begins with byte 0xFF, the deleted-slot mark

// A set of short strings stored by value in one fixed table of slots, with
// open addressing and linear probing from string_hash(string, slots).
// Deleted slots are marked, never moved. Put examines at most 100 slots,
// Find and Del at most 200. Not locked; the iteration position of Next is
// process-wide (one iteration at a time, on one thread).
class HashTab {
public:
  // Slots of cc + 4 bytes (a string of up to cc + 3 bytes), cap of them,
  // zero-filled. A failed allocation ends the process ("HashTab() new %d
  // fail" with the table bytes).
  HashTab(int cc, int cap);
  ~HashTab();
  HashTab(const HashTab &) = delete;
  HashTab &operator=(const HashTab &) = delete;

  // Slot index where `string` was stored; hashtab_present,
  // hashtab_full, or hashtab_too_long or hashtab_unstorable (nothing
  // stored: it could never be found). A deleted slot is reused only when an empty slot follows
  // within the limit. An empty string gets a slot index but is not
  // stored and is never found.
  int Put(const char *string);
  // Slot index of the deleted string, or hashtab_absent.
  int Del(const char *string);
  // Slot index of the string, or hashtab_absent.
  int Find(const char *string);
  // Copies the next stored string in slot order to `out` (at least slot
  // width bytes) and returns 1; hashtab_end when none is left. A non-zero
  // `first` restarts at slot 0 and is set to 0.
  int Next(int &first, char *out);
  // Logs every used slot ("%d, %s \n") and deleted slot ("%d, deleted \n")
  // at level 1, in slot order. Returns 1.
  int Log();

  int slot_width() const { return width; }
  int slot_count() const { return slots; }

private:
  int32_t slots;  // number of slots
  int32_t width;  // bytes per slot: maximum string length + 4
  char *table;    // slots * width bytes, owned
};

// ---- Queue -----------------------------------------------------------------

// A bounded ring of texts behind one mutex, for passing entries between
// threads: producers push at the tail, consumers take the oldest (pop1)
// or the newest (popN). Any number of threads may use one queue. Misuse
// (a destroyed or foreign queue) ends the process with the operation's
// message, for example "Queue::push wmi fail".
class Queue {
public:
  explicit Queue(int capacity);
  ~Queue();
  Queue(const Queue &) = delete;
  Queue &operator=(const Queue &) = delete;

  // Appends a copy of `entry`. On a full queue retries every millisecond
  // without holding the lock, for `wait` seconds counted in those steps
  // (0: fails at once). Returns the new count, or -1 when it stayed full.
  int push(const xstring &entry, double wait);
  int push(const char *entry, double wait);

  // The oldest (pop1) or newest (popN) entry, or null when empty. The
  // entry is copied out of the ring under the lock into storage of the
  // calling thread, so no push can change it: the pointer stays valid
  // until the same thread's next pop on any queue, or its end. The caller
  // does not free it.
  //
  //   while (xstring *e = queue.pop1()) handle(e->text());
  xstring *pop1();
  xstring *popN();

  // Entries waiting now; a snapshot, taken without the lock.
  int getCount();

private:
  void lock();
  void unlock();
  int store(const char *text, int length, double wait);  // push after the checks
  xstring *take(bool newest, const char *wmi_failure);    // pop1 (oldest) or popN (newest)

  char wmi[8];                 // "queue" in a live object; first byte 0 after destruction
  Vxstring *entries;           // the ring, owned
  pthread_mutex_t mutex;       // guards the entries and the indexes
  int32_t capacity;            // number of slots
  std::atomic<int32_t> count;  // entries waiting (read without the lock by getCount)
  int32_t oldest;              // slot of the entry pop1 takes
  int32_t next_free;           // slot of the next push
};

// ---- Tree ------------------------------------------------------------------

// A tree of nodes, each with an optional name and one data block. Paths of
// names (each step: the first sub-node of that name) or of indexes (each
// step: the sub-node at that position) address a node below this one;
// store creates what is missing ("noname" nodes for index steps), fetch
// never creates. A node owns its name, data and sub-nodes. One thread at a
// time. A node with a wrong integrity word ends the process ("not a
// Tree"); so does a failed allocation ("Tree, no memory").
class Tree {
public:
  static constexpr int32_t integrity_word = 0x51eec66b;

  explicit Tree(const char *name = nullptr);
  ~Tree();
  Tree(const Tree &) = delete;
  Tree &operator=(const Tree &) = delete;

  // Stores a copy of `size` bytes (0 or less: no data) at the node of the
  // path, replacing its old block. A path of depth 0 or less is this node.
  // Returns 1; 0 (nothing stored) for a negative index.
  //
  //   const char *path[] = {"photos", "2024"};
  //   root.store(&summary, sizeof summary, path, 2);
  //   root.fetch(&summary, sizeof summary, path, 2);   // sizeof summary
  int store(const void *data, int size, const char *const *names, int depth);
  int store(const void *data, int size, const int *indexes, int depth);

  // Copies min(data size, maxsize) bytes of the node's block to `buffer`
  // and returns that number; 0 when the node does not exist or has no data.
  int fetch(void *buffer, int maxsize, const char *const *names, int depth);
  int fetch(void *buffer, int maxsize, const int *indexes, int depth);

  // Logs this node and its sub-nodes, depth first, one line each at level
  // 1: "%*s level: %d  name: %s  subs: %d  mem: %d \n".
  void log_nodes(int level = 0);

  // Adds 1 to nodes[0] and the data size to bytes[0], then the same for
  // each sub-node one level further. The caller zeroes both arrays and
  // makes them as long as the tree is deep.
  void count_levels(int *nodes, int *bytes);

private:
  void check(const char *message) const;
  Tree *find(const char *const *names, int depth);
  Tree *find(const int *indexes, int depth);
  Tree *make(const char *const *names, int depth);
  Tree *make(const int *indexes, int depth);
  void set_data(const void *data, int size);
  void append(Tree *node);

  int32_t wmi;      // integrity_word in a live node
  char *name;       // owned copy, or null
  int32_t dsize;    // data block bytes
  char *data;       // owned block, or null
  int32_t nsubs;    // entries in subs
  Tree **subs;      // owned sub-nodes; an entry may be null
};
