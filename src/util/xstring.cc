// Counted strings: xstring keeps its length and buffer size beside the text
// and verifies them on every operation; Vxstring is a fixed array of them
// with finds and multi-key sorting. Live objects and buffer bytes are
// counted class-wide so that leaks and double releases show at once.

#include <strings.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "zapp/containers.h"
#include "zapp/sort.h"

namespace {

// Live objects and their buffer bytes in one word, objects * 2^32 + bytes,
// so that each update and the check after it see both totals of the same
// moment, whatever other threads do meanwhile (producers and consumers of
// a Queue build and drop xstrings concurrently).
std::atomic<int64_t> usage{0};

// Live xstring objects and their buffer bytes, as unpacked from one value of usage.
struct Totals {
  int32_t count;
  int32_t bytes;
};

// The low 32 bits are the signed byte total; subtracting it before the shift undoes the borrow a
// negative total took from the count. Example: 1 object and -8 bytes is the word 2^32 - 8; the low
// bits read -8, and (2^32 - 8 + 8) >> 32 gives count 1.
Totals decode(int64_t word) {
  int32_t bytes = static_cast<int32_t>(static_cast<uint32_t>(word));
  return {static_cast<int32_t>((word - bytes) >> 32), bytes};
}

// Both changes go in with one fetch_add, and the result is the total after this change (old value
// plus change). Example: dropping one object with a 16-byte buffer adds -2^32 - 16.
Totals account(int count_change, int64_t byte_change) {
  int64_t change = static_cast<int64_t>(count_change) * (int64_t(1) << 32) + byte_change;
  return decode(usage.fetch_add(change, std::memory_order_relaxed) + change);
}

// Buffer bytes for a text of cc characters: the next multiple of 8 above cc.
int64_t buffer_for(int64_t cc) { return (cc & 0x7FFFFFF8) + 8; }

// Sizes above INT32_MAX are never allocated. On failure zappcrash is called and null is returned,
// so callers test the pointer before writing.
char *new_buffer(int64_t size) {
  char *p = size <= INT32_MAX ? new (std::nothrow) char[size] : nullptr;
  if (!p) zappcrash("xstring NEW failure");
  return p;
}

// A string argument that lies inside the buffer about to change is copied
// first, so x.insert_text(0, x.text()) works.
const char *detach(const char *s, const char *buffer, int size, std::string &keep) {
  // Only a pointer inside [buffer, buffer + size) is copied. The copy lives in the caller's keep,
  // which must stay in scope while the returned pointer is used.
  if (s >= buffer && s < buffer + size) {
    keep = s;
    return keep.c_str();
  }
  return s;
}

}  // namespace

// ---- xstring ---------------------------------------------------------------

xstring::xstring(int cc) : wmi(integrity_word), xcc(0) {
  // A negative or zero cc still gets an 8-byte buffer; cc 5 gives 8, and cc 8 gives 16, since the
  // text needs room for its NUL.
  xmem = static_cast<int32_t>(buffer_for(cc > 0 ? cc : 0));
  xpp = new_buffer(xmem);
  if (xpp) xpp[0] = 0;
  account(1, xmem);
}

xstring::xstring(const char *s) : wmi(integrity_word) {
  if (!s) s = "";
  size_t len = strlen(s);
  // Longer text is cut so that buffer_for stays within int32: INT32_MAX - 8 characters round up to
  // a 0x7FFFFFF8-byte buffer.
  xcc = len < INT32_MAX - 8 ? static_cast<int32_t>(len) : INT32_MAX - 8;
  xmem = static_cast<int32_t>(buffer_for(xcc));
  xpp = new_buffer(xmem);
  if (xpp) {
    memcpy(xpp, s, xcc);
    xpp[xcc] = 0;
  }
  account(1, xmem);
}

// The copy takes the other buffer's size, not just what its text needs, and copies the text with
// its NUL.
xstring::xstring(const xstring &other) : wmi(integrity_word), xcc(other.xcc), xmem(other.xmem) {
  xpp = new_buffer(xmem);
  if (xpp) memcpy(xpp, other.xpp, xcc + 1);
  account(1, xmem);
}

xstring::~xstring() {
  check_integrity();
  delete[] xpp;
  xpp = nullptr;
  *const_cast<volatile int32_t *>(&wmi) = 0;  // kept: a later use must fail the check
  Totals now = account(-1, -static_cast<int64_t>(xmem));
  // Negative totals show a release with no matching creation; no objects left while bytes remain
  // shows bytes that were never given back.
  if (now.count < 0) zappcrash("xstring count < 0");
  if (now.bytes < 0) zappcrash("xstring memory < 0");
  if (now.count == 0 && now.bytes > 0) zappcrash("xstring memory leak");
}

// One load gives both totals of the same moment.
void xstring::usage_totals(int &count, int &bytes) {
  Totals now = decode(usage.load(std::memory_order_relaxed));
  count = now.count;
  bytes = now.bytes;
}

// Only the first failing check is reported, and strlen on xpp runs only after the marker word and
// the sizes have passed.
void xstring::check_integrity() const {
  if (wmi != integrity_word) zappcrash("xstring bad wmi");
  else if (xmem < xcc + 1) zappcrash("xstring xmem < xcc+1");
  else if (xcc != static_cast<int32_t>(strlen(xpp))) zappcrash("xstring xcc != strlen(xpp)");
}

// Replaces the buffer with one sized for cc characters and books only the size difference. With
// keep false the new buffer starts empty, but xcc is left to the caller. If allocation fails, the
// old buffer stays.
void xstring::grow(int cc, bool keep) {
  int32_t size = static_cast<int32_t>(buffer_for(cc));
  char *p = new_buffer(size);
  if (!p) return;
  if (keep) memcpy(p, xpp, xcc + 1);
  else p[0] = 0;
  delete[] xpp;
  xpp = p;
  account(0, static_cast<int64_t>(size) - xmem);
  xmem = size;
}

// The source is detached before grow, because grow with keep false frees the buffer that s may
// point into. This member does no integrity check of its own.
void xstring::assign(const char *s, int cc) {
  std::string keep;
  s = detach(s, xpp, xmem, keep);
  if (xmem < cc + 1) grow(cc, false);
  memcpy(xpp, s, cc);
  xcc = cc;
  xpp[xcc] = 0;
}

// Only text, sizes and buffers change hands, so the class totals stay as they were.
void xstring::swap(xstring &other) {
  check_integrity();
  other.check_integrity();
  std::swap(xcc, other.xcc);
  std::swap(xmem, other.xmem);
  std::swap(xpp, other.xpp);
}

// Self-assignment is skipped. Otherwise assign keeps the current buffer when it already holds the
// other text.
xstring xstring::operator=(const xstring &other) {
  check_integrity();
  other.check_integrity();
  if (this != &other) assign(other.xpp, other.xcc);
  return *this;
}

xstring xstring::operator=(const char *s) {
  check_integrity();
  if (!s) s = "";
  assign(s, static_cast<int>(strlen(s)));
  return *this;
}

namespace {

// sum is sized for both parts, so neither write_at grows it. Example: "ab" and "cd" give a 16-byte
// buffer holding "abcd".
xstring concatenate(const char *a, int alen, const char *b, int blen) {
  xstring sum(alen + blen);
  sum.write_at(0, a, alen);
  sum.write_at(alen, b, blen);
  sum.check_integrity();
  return sum;
}

}  // namespace

xstring operator+(const xstring &a, const xstring &b) {
  a.check_integrity();
  b.check_integrity();
  return concatenate(a.xpp, a.xcc, b.xpp, b.xcc);
}

xstring operator+(const xstring &a, const char *b) {
  a.check_integrity();
  if (!b) b = "";
  return concatenate(a.xpp, a.xcc, b, static_cast<int>(strlen(b)));
}

xstring operator+(const char *a, const xstring &b) {
  b.check_integrity();
  if (!a) a = "";
  return concatenate(a, static_cast<int>(strlen(a)), b.xpp, b.xcc);
}

// A pos past the end is reached with spaces. A cc of 0 or less takes all of s; a shorter s is
// padded with spaces up to cc, and a longer one is cut to cc. Example: "abc" with insert_text(1,
// "XY", 3) moves "bc" to 4 and gives "aXY bc".
void xstring::insert_text(int pos, const char *s, int cc) {
  check_integrity();
  if (!s) s = "";
  if (pos < 0) pos = 0;
  std::string keep;
  s = detach(s, xpp, xmem, keep);
  int len = static_cast<int>(strlen(s));
  if (cc <= 0) cc = len;
  int gap = pos > xcc ? pos - xcc : 0;
  int grown = xcc + gap + cc;
  if (xmem < grown + 1) grow(grown, true);
  memset(xpp + xcc, ' ', gap);
  int old_end = xcc + gap;
  memmove(xpp + pos + cc, xpp + pos, old_end - pos);
  int n = len < cc ? len : cc;
  memcpy(xpp + pos, s, n);
  memset(xpp + pos + n, ' ', cc - n);
  xcc = grown;
  xpp[xcc] = 0;
  check_integrity();
}

// Overwrites in place and lengthens only when the write ends past xcc. Example: "abcdef" with
// write_at(2, "XY", 0) gives "abXYef" at the same length.
void xstring::write_at(int pos, const char *s, int cc) {
  check_integrity();
  if (!s) s = "";
  if (pos < 0) pos = 0;
  std::string keep;
  s = detach(s, xpp, xmem, keep);
  int len = static_cast<int>(strlen(s));
  if (cc <= 0) cc = len;
  int end = pos + cc;
  if (xmem < end + 1) grow(end, true);
  if (xcc < pos) memset(xpp + xcc, ' ', pos - xcc);
  int n = len < cc ? len : cc;
  memcpy(xpp + pos, s, n);
  memset(xpp + pos + n, ' ', cc - n);
  if (xcc < end) xcc = end;
  xpp[xcc] = 0;
  check_integrity();
}

// ---- Vxstring --------------------------------------------------------------

namespace {

// For n of 0 or less, the array stays null and the Vxstring holds no elements.
xstring *new_elements(int n) {
  if (n <= 0) return nullptr;
  xstring *p = new (std::nothrow) xstring[n];
  if (!p) zappcrash("Vxstring NEW fail");
  return p;
}

// Set by sort just before sort_records and read by compare_elements, which gets no context
// argument, so these keys are shared by every Vxstring.
MemSortKey sort_keys[10];  // keys of the running Vxstring::sort
int sort_key_count;

const char *key_text(const xstring &x, int offset) {
  if (offset < 0) offset = 0;
  return offset <= x.length() ? x.text() + offset : "";
}

// Keys are tried in order, and the first one that differs decides. Types 1 and 3 compare a to b,
// with 3 ignoring case; types 2 and 4 swap them for descending order. A key length of 0 or less
// compares nothing and counts as equal.
int compare_elements(const char *a, const char *b) {
  const xstring &xa = *reinterpret_cast<const xstring *>(a);
  const xstring &xb = *reinterpret_cast<const xstring *>(b);
  for (int k = 0; k < sort_key_count; k++) {
    const MemSortKey &key = sort_keys[k];
    const char *ta = key_text(xa, key.offset), *tb = key_text(xb, key.offset);
    size_t length = key.length > 0 ? key.length : 0;
    int c;
    switch (key.sort_type) {
      case 1: c = strncmp(ta, tb, length); break;
      case 2: c = strncmp(tb, ta, length); break;
      case 3: c = strncasecmp(ta, tb, length); break;
      case 4: c = strncasecmp(tb, ta, length); break;
      default:
        zappcrash("Vxstring::sort, bad KEYS sort type");
        return 0;
    }
    if (c) return c;
  }
  return 0;
}

struct SortedFind {
  const Vxstring *vector;
  const char *key;
};

// Gives the search the strcmp order of the element at index against the key.
int order_of(int index, const void *context) {
  auto *find = static_cast<const SortedFind *>(context);
  return strcmp((*find->vector)[index].text(), find->key);
}

}  // namespace

Vxstring::Vxstring(int n) : nd(n > 0 ? n : 0) {
  pdata = new_elements(nd);
  if (!pdata) nd = 0;
}

Vxstring::~Vxstring() {
  delete[] pdata;
  pdata = nullptr;
  nd = 0;
}

Vxstring::Vxstring(const Vxstring &other) : nd(other.nd) {
  pdata = new_elements(nd);
  if (!pdata) nd = 0;
  // Elements are default-built first and then take the other's text, so the buffers are sized by
  // assign.
  for (int i = 0; i < nd; i++) pdata[i].assign(other.pdata[i].text(), other.pdata[i].length());
}

Vxstring Vxstring::operator=(const Vxstring &other) {
  if (this == &other) return *this;
  // The old elements are released before the new array is built.
  delete[] pdata;
  nd = other.nd;
  pdata = new_elements(nd);
  if (!pdata) nd = 0;
  for (int i = 0; i < nd; i++) pdata[i].assign(other.pdata[i].text(), other.pdata[i].length());
  return *this;
}

xstring &Vxstring::operator[](int i) {
  // Forwards to the const form so that both share one bounds check.
  return const_cast<xstring &>(static_cast<const Vxstring &>(*this)[i]);
}

const xstring &Vxstring::operator[](int i) const {
  if (i >= 0 && i < nd) return pdata[i];
  zappcrash("Vxstring index invalid %d %d", nd, i);
  static const xstring spare;  // only while another thread's crash report is under way
  return spare;
}

int Vxstring::find_linear(const char *s) const {
  if (!s) return -1;
  for (int i = 0; i < nd; i++)
    if (strcmp(pdata[i].text(), s) == 0) return i;
  return -1;
}

int Vxstring::find_sorted(const char *s) const {
  if (!s) return -1;
  SortedFind find{this, s};
  return binsearch_indexed(nd, order_of, &find);
}

// Returns 1 in every case. At most 10 keys are copied into the shared key table before records are
// sorted in place.
int Vxstring::sort(int nkeys, const MemSortKey *keys) {
  if (nd <= 1) return 1;
  if (nkeys < 1 || nkeys > 10) {
    zappcrash("Vxstring::sort, bad NK");
    return 1;
  }
  memcpy(sort_keys, keys, nkeys * sizeof(MemSortKey));
  sort_key_count = nkeys;
  sort_records(pdata, sizeof(xstring), nd, compare_elements);
  return 1;
}

int Vxstring::sort(int column, int length) {
  // A length of 0 becomes 999999, which stands for the rest of each text.
  MemSortKey key{column, length ? length : 999999, 1};
  return sort(1, &key);
}
