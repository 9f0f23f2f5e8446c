// UTF-8 character walking and validation, number parsing with the shared
// status code, and compact number and byte-count formatting. The length and
// validation loops have block-wise fast paths for ASCII; each block is
// bounded by strnlen first, so no read ever passes the terminating NUL.

#include "zapp/utf8.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using byte = unsigned char;

constexpr size_t chunk = 4096;  // bytes measured with strnlen before they are scanned

// One step of the character walk: a byte of 0x80 or more also takes every
// continuation byte after it. Never passes the NUL.
inline const byte *step(const byte *p) {
  if (*p >= 0x80)
    while (p[1] >= 0x80 && p[1] <= 0xBF) p++;
  return p + 1;
}

// Continuation bytes announced by a first byte; -1 when it cannot begin a
// character (ASCII gives 0).
constexpr signed char continuation_count(byte c) {
  return c < 0x80 ? 0 : c < 0xC0 ? -1 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : c < 0xFE ? 5 : -1;
}

struct ContinuationTable {
  signed char count[256];
  constexpr ContinuationTable() : count() {
    for (int c = 0; c < 256; c++) count[c] = continuation_count(static_cast<byte>(c));
  }
};
constexpr ContinuationTable continuation_table;

// Number of continuation bytes in p[0 .. n) that directly follow a byte of
// 0x80 or more (those that the walk takes into a multi-byte character).
// `before_high` tells whether the byte before p[0] is 0x80 or more; it is
// updated for the byte p[n-1].
size_t absorbed_bytes(const byte *p, size_t n, bool &before_high) {
  size_t absorbed = 0;
  size_t i = 0;
#if defined(__SSE2__)
  uint32_t carry = before_high ? 1 : 0;
  const __m128i cont_limit = _mm_set1_epi8(static_cast<char>(0xC0));
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(v));
    if (high == 0) {  // ASCII block
      carry = 0;
      continue;
    }
    // signed compare: 0x80..0xBF are the bytes below (signed) 0xC0
    uint32_t cont = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(v, cont_limit)));
    uint32_t prev_high = (high << 1) | carry;
    absorbed += static_cast<size_t>(__builtin_popcount(cont & prev_high & 0xFFFF));
    carry = high >> 15;
  }
  before_high = carry != 0;
#endif
  for (; i < n; i++) {
    byte c = p[i];
    if (c >= 0x80 && c <= 0xBF && before_high) absorbed++;
    before_high = c >= 0x80;
  }
  return absorbed;
}

// True when the n bytes at p are all ASCII (none is 0x80 or more).
inline bool ascii_block16(const byte *p) {
#if defined(__SSE2__)
  return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))) == 0;
#else
  uint64_t a, b;
  memcpy(&a, p, 8);
  memcpy(&b, p + 8, 8);
  return ((a | b) & 0x8080808080808080ull) == 0;
#endif
}

}  // namespace

// ---- UTF-8 -----------------------------------------------------------------

int utf8_length(const char *text) {
  const byte *p = reinterpret_cast<const byte *>(text);
  size_t bytes = 0, absorbed = 0;
  bool before_high = false;
  for (;;) {
    size_t n = strnlen(reinterpret_cast<const char *>(p), chunk);
    absorbed += absorbed_bytes(p, n, before_high);
    bytes += n;
    if (n < chunk) break;
    p += n;
  }
  return static_cast<int>(bytes - absorbed);
}

int utf8_extract(char *out, const char *text, int start, int count) {
  const byte *p = reinterpret_cast<const byte *>(text);
  for (int i = 0; i < start && *p; i++) p = step(p);
  const byte *from = p;
  int copied = 0;
  while (copied < count && *p) {
    p = step(p);
    copied++;
  }
  size_t n = static_cast<size_t>(p - from);
  memmove(out, from, n);
  out[n] = 0;
  return copied;
}

int utf8_offset(const char *text, int n) {
  if (n < 0) return -1;
  const byte *p = reinterpret_cast<const byte *>(text);
  for (int i = 0; i < n && *p; i++) p = step(p);
  if (!*p) return -1;
  return static_cast<int>(p - reinterpret_cast<const byte *>(text));
}

int utf8_invalid(const char *text) {
  const byte *p = reinterpret_cast<const byte *>(text);
  while (*p) {
    // [p, end) holds no NUL; a multi-byte character may run past end, the
    // byte-wise checks below stop at the NUL since it is no continuation byte
    const byte *end = p + strnlen(reinterpret_cast<const char *>(p), chunk);
    while (p < end) {
      while (end - p >= 16 && ascii_block16(p)) p += 16;
      if (p >= end) break;
      byte c = *p;
      if (c < 0x80) {
        p++;
        continue;
      }
      int k = continuation_table.count[c];
      if (k < 0) return 1;
      for (int j = 1; j <= k; j++)
        if ((p[j] & 0xC0) != 0x80) return 1;
      p += k + 1;
    }
  }
  return 0;
}

// ---- Number parsing --------------------------------------------------------

namespace {

// Status after a conversion that started at `text` and stopped at `stop`.
int conversion_status(const char *text, const char *stop) {
  if (stop == text) return 4;
  if (*stop == 0 || *stop == ' ') return 0;
  return 1;
}

long parse_long(const char *text, int &status, const char **end) {
  if (!text) {
    status = 4;
    if (end) *end = text;
    return 0;
  }
  char *stop = nullptr;
  long value = strtol(text, &stop, 10);
  status = conversion_status(text, stop);
  if (end) *end = stop;
  return value;
}

double parse_double(const char *text, int &status, const char **end) {
  if (!text) {
    status = 4;
    if (end) *end = text;
    return 0;
  }
  char *stop = nullptr;
  double value = strtod(text, &stop);
  status = conversion_status(text, stop);
  if (end) *end = stop;
  return value;
}

int clamp_int(long value) {
  if (value < INT_MIN) return INT_MIN;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

}  // namespace

int str_to_int(const char *text, int *value, const char **end) {
  int status;
  *value = clamp_int(parse_long(text, status, end));
  return status;
}

int str_to_int_range(const char *text, int *value, int low, int high, const char **end) {
  int status;
  long number = parse_long(text, status, end);
  *value = clamp_int(number);
  if (status != 4 && (number < low || number > high)) status = 2;
  return status;
}

int str_to_double(const char *text, double *value, const char **end) {
  int status;
  *value = parse_double(text, status, end);
  return status;
}

int str_to_double_range(const char *text, double *value, const char **end, double low, double high) {
  int status;
  *value = parse_double(text, status, end);
  if (status != 4 && !(*value >= low && *value <= high)) status = 2;
  return status;
}

int str_to_float(const char *text, float *value, const char **end) {
  int status;
  *value = static_cast<float>(parse_double(text, status, end));
  return status;
}

int str_to_float_range(const char *text, float *value, const char **end, float low, float high) {
  int status;
  double number = parse_double(text, status, end);
  *value = static_cast<float>(number);
  if (status != 4 && !(number >= low && number <= high)) status = 2;
  return status;
}

double decimal_to_double(const char *text) {
  if (!text) return 0;
  char buffer[20];
  size_t n = strnlen(text, 19);
  memcpy(buffer, text, n);
  buffer[n] = 0;
  if (char *comma = strchr(buffer, ',')) *comma = '.';
  return strtod(buffer, nullptr);
}

// ---- Formatting ------------------------------------------------------------

int int_to_str(int value, char *out, int *length) {
  int n = snprintf(out, 12, "%d", value);
  if (length) *length = n;
  return 0;
}

namespace {

// Deletes the character at p, moving the rest of the text one place left.
void delete_at(char *p) { memmove(p, p + 1, strlen(p + 1) + 1); }

}  // namespace

int format_g_compact(int digits, char *out, int *length, double value) {
  snprintf(out, 20, "%.*g", digits, value);
  if (char *p = strstr(out, "e+")) delete_at(p + 1);
  for (int i = 0; i < 2; i++)
    if (char *p = strstr(out, "e0")) delete_at(p + 1);
  for (int i = 0; i < 2; i++)
    if (char *p = strstr(out, "e-0")) delete_at(p + 2);
  if (length) *length = static_cast<int>(strlen(out));
  return 0;
}

const char *format_bytes(int digits, double value) {
  constexpr int ring_size = 100, buffer_size = 20;
  static char *ring = nullptr;
  static int position = -1;
  if (!ring) ring = static_cast<char *>(zmem_alloc(ring_size * buffer_size));

  constexpr double KB = 1024, MB = 1048576, GB = 1073741824;
  double magnitude = fabs(value);
  const char *unit = "B ";
  if (magnitude > GB) {
    value /= GB;
    unit = "GB";
  } else if (magnitude > MB) {
    value /= MB;
    unit = "MB";
  } else if (magnitude > KB) {
    value /= KB;
    unit = "KB";
  }

  magnitude = fabs(value);
  if (digits == 2 && magnitude >= 99.5) digits = 3;
  if (digits == 3 && magnitude >= 999.5) digits = 4;
  if (digits == 4 && magnitude >= 9999.5) digits = 5;
  if (digits == 5 && magnitude >= 99999.5) digits = 6;
  if (digits == 6 && magnitude >= 999999.5) digits = 7;

  position = (position + 1) % ring_size;
  char *out = ring + position * buffer_size;
  snprintf(out, buffer_size, "%.*g %s", digits, value, unit);
  return out;
}
