// UTF-8 character walking and validation, number parsing with the shared
// status code, and compact number and byte-count formatting. Counting and
// validation work on 32- or 16-byte vectors within chunks measured by
// strnlen first, so no read ever passes the terminating NUL.

#include "zapp/utf8.h"
#include "utf8_internal.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define ZAPP_UTF8_AVX2 1  // 32-byte variants, chosen at run time
#include <immintrin.h>
#endif

namespace {

using byte = unsigned char;

constexpr size_t chunk = 4096;  // bytes measured with strnlen before they are scanned

// Widest vector in use: 32 (AVX2), 16 (SSE2) or 0 (byte-wise); -1 until
// the processor was asked. The test seam can narrow it.
std::atomic<int> vector_width{-1};

int best_vector_width() {
#if defined(ZAPP_UTF8_AVX2)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return 32;
#endif
#if defined(__SSE2__)
  return 16;
#else
  return 0;
#endif
}

int width_in_use() {
  int width = vector_width.load(std::memory_order_relaxed);
  if (width < 0) {
    width = best_vector_width();
    vector_width.store(width, std::memory_order_relaxed);
  }
  return width;
}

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

#if defined(ZAPP_UTF8_AVX2)

// The 32-byte form of the counting loop of absorbed_bytes (see there):
// continues at p[i] while 32 bytes are left, advances i.
[[gnu::target("avx2")]] size_t absorbed_avx2(const byte *p, size_t &i, size_t n) {
  size_t absorbed = 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i cont_limit = _mm256_set1_epi8(-64);
  while (i + 32 <= n) {
    __m256i counts = zero;
    for (int round = 0; round < 255 && i + 32 <= n; round++, i += 32) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
      __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i - 1));
      __m256i taken = _mm256_and_si256(_mm256_cmpgt_epi8(cont_limit, v), _mm256_cmpgt_epi8(zero, before));
      counts = _mm256_sub_epi8(counts, taken);
    }
    __m256i sums = _mm256_sad_epu8(counts, zero);
    absorbed += static_cast<size_t>(_mm256_extract_epi64(sums, 0)) + static_cast<size_t>(_mm256_extract_epi64(sums, 1)) +
                static_cast<size_t>(_mm256_extract_epi64(sums, 2)) + static_cast<size_t>(_mm256_extract_epi64(sums, 3));
  }
  return absorbed;
}

// The 32-byte form of BlockValidator::add (see there).
[[gnu::target("avx2")]] inline void validate_avx2(__m256i v, __m256i &prev_n, __m256i &error) {
  const __m256i zero = _mm256_setzero_si256();
  if (_mm256_movemask_epi8(v) == 0 && _mm256_testz_si256(prev_n, prev_n)) return;
  __m256i high = _mm256_cmpgt_epi8(zero, v);
  __m256i cont = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v);
  __m256i s = _mm256_add_epi8(
      _mm256_add_epi8(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(-65)), _mm256_cmpgt_epi8(v, _mm256_set1_epi8(-33))),
      _mm256_add_epi8(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(-17)), _mm256_cmpgt_epi8(v, _mm256_set1_epi8(-9))));
  s = _mm256_add_epi8(s, _mm256_cmpgt_epi8(v, _mm256_set1_epi8(-5)));
  __m256i n = _mm256_and_si256(_mm256_sub_epi8(zero, s), high);
  __m256i bad = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(-3)), high);
  // [last 16 bytes of prev_n, first 16 of n]: alignr takes the k bytes before each lane
  __m256i carry = _mm256_permute2x128_si256(prev_n, n, 0x21);
  __m256i need = _mm256_alignr_epi8(n, carry, 15);
  need = _mm256_max_epu8(need, _mm256_subs_epu8(_mm256_alignr_epi8(n, carry, 14), _mm256_set1_epi8(1)));
  need = _mm256_max_epu8(need, _mm256_subs_epu8(_mm256_alignr_epi8(n, carry, 13), _mm256_set1_epi8(2)));
  need = _mm256_max_epu8(need, _mm256_subs_epu8(_mm256_alignr_epi8(n, carry, 12), _mm256_set1_epi8(3)));
  need = _mm256_max_epu8(need, _mm256_subs_epu8(_mm256_alignr_epi8(n, carry, 11), _mm256_set1_epi8(4)));
  error = _mm256_or_si256(error, _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_cmpeq_epi8(need, zero), cont), bad));
  prev_n = n;
}

// utf8_invalid in 32-byte blocks, within chunks measured by strnlen.
[[gnu::target("avx2")]] int invalid_avx2(const byte *p) {
  __m256i prev_n = _mm256_setzero_si256(), error = _mm256_setzero_si256();
  for (;;) {
    size_t n = strnlen(reinterpret_cast<const char *>(p), chunk);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) validate_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)), prev_n, error);
    if (n < chunk) {
      alignas(32) byte block[32] = {};  // the tail, the NUL and zeros after it
      memcpy(block, p + i, n - i);
      validate_avx2(_mm256_load_si256(reinterpret_cast<const __m256i *>(block)), prev_n, error);
      return _mm256_testz_si256(error, error) ? 0 : 1;
    }
    if (!_mm256_testz_si256(error, error)) return 1;
    p += n;
  }
}

#endif

// Continuation bytes in p[1 .. n) that directly follow a byte of 0x80 or
// more: those the walk takes into a multi-byte character. p[0] is counted
// against `before_high` (whether the byte before it is 0x80 or more), which
// is updated to p[n-1]. The vector loop reads p[i-1] for i >= 1 only.
size_t absorbed_bytes(const byte *p, size_t n, bool &before_high, int width) {
  (void)width;  // no vectors on some processors
  if (n == 0) return 0;
  size_t absorbed = (p[0] >= 0x80 && p[0] <= 0xBF && before_high) ? 1 : 0;
  size_t i = 1;
#if defined(ZAPP_UTF8_AVX2)
  if (width >= 32) absorbed += absorbed_avx2(p, i, n);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i cont_limit = _mm_set1_epi8(-64);  // signed: 0x80..0xBF lie below 0xC0
  while (width >= 16 && i + 16 <= n) {
    // per-byte counters, summed before any of them can pass 255
    __m128i counts = zero;
    for (int round = 0; round < 255 && i + 16 <= n; round++, i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i - 1));
      __m128i taken = _mm_and_si128(_mm_cmplt_epi8(v, cont_limit), _mm_cmplt_epi8(before, zero));
      counts = _mm_sub_epi8(counts, taken);  // taken is -1 where a byte is absorbed
    }
    __m128i sums = _mm_sad_epu8(counts, zero);
    absorbed += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < n; i++)
    if (p[i] >= 0x80 && p[i] <= 0xBF && p[i - 1] >= 0x80) absorbed++;
  before_high = p[n - 1] >= 0x80;
  return absorbed;
}

#if defined(__SSE2__)

// Validation in blocks of 16 bytes. For every byte, n is the number of
// continuation bytes it announces (0 for ASCII and continuation bytes);
// a byte is covered when some byte k places before it announces k or more.
// The text is valid exactly when the covered bytes are the continuation
// bytes, no 0xFE or 0xFF occurs, and the terminating NUL is not covered.
class BlockValidator {
public:
  // Checks the 16 bytes of v, which follow the bytes last given.
  void add(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(v) == 0 && _mm_movemask_epi8(_mm_cmpeq_epi8(prev_n_, zero)) == 0xFFFF) return;
    __m128i high = _mm_cmplt_epi8(v, zero);
    __m128i cont = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));  // 0x80..0xBF
    // thresholds 0xC0, 0xE0, 0xF0, 0xF8, 0xFC as signed bytes; ASCII passes
    // them too and is masked out by `high`
    __m128i s = _mm_add_epi8(_mm_add_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-65)), _mm_cmpgt_epi8(v, _mm_set1_epi8(-33))),
                             _mm_add_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-17)), _mm_cmpgt_epi8(v, _mm_set1_epi8(-9))));
    s = _mm_add_epi8(s, _mm_cmpgt_epi8(v, _mm_set1_epi8(-5)));
    __m128i n = _mm_and_si128(_mm_sub_epi8(zero, s), high);
    __m128i bad = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-3)), high);  // 0xFE, 0xFF

    __m128i need = shifted<1>(n);
    need = _mm_max_epu8(need, _mm_subs_epu8(shifted<2>(n), _mm_set1_epi8(1)));
    need = _mm_max_epu8(need, _mm_subs_epu8(shifted<3>(n), _mm_set1_epi8(2)));
    need = _mm_max_epu8(need, _mm_subs_epu8(shifted<4>(n), _mm_set1_epi8(3)));
    need = _mm_max_epu8(need, _mm_subs_epu8(shifted<5>(n), _mm_set1_epi8(4)));
    // an error where "not covered" equals "is a continuation byte"
    error_ = _mm_or_si128(error_, _mm_or_si128(_mm_cmpeq_epi8(_mm_cmpeq_epi8(need, zero), cont), bad));
    prev_n_ = n;
  }

  // Checks the last `count` (< 16) bytes followed by the NUL.
  void finish(const byte *tail, size_t count) {
    alignas(16) byte block[16] = {};
    memcpy(block, tail, count);
    add(_mm_load_si128(reinterpret_cast<const __m128i *>(block)));
  }

  bool failed() const { return _mm_movemask_epi8(error_) != 0; }

private:
  // n of the byte k places before each byte of the current block.
  template <int k>
  __m128i shifted(__m128i n) const {
    return _mm_or_si128(_mm_slli_si128(n, k), _mm_srli_si128(prev_n_, 16 - k));
  }

  __m128i prev_n_ = _mm_setzero_si128();
  __m128i error_ = _mm_setzero_si128();
};

#endif

}  // namespace

// ---- UTF-8 -----------------------------------------------------------------

int utf8_length(const char *text) {
  const byte *p = reinterpret_cast<const byte *>(text);
  size_t bytes = 0, absorbed = 0;
  bool before_high = false;
  const int width = width_in_use();
  for (;;) {
    size_t n = strnlen(reinterpret_cast<const char *>(p), chunk);
    absorbed += absorbed_bytes(p, n, before_high, width);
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
  const int width = width_in_use();
#if defined(ZAPP_UTF8_AVX2)
  if (width >= 32) return invalid_avx2(p);
#endif
#if defined(__SSE2__)
  if (width >= 16) {
    BlockValidator validator;
    for (;;) {
      size_t n = strnlen(reinterpret_cast<const char *>(p), chunk);
      size_t i = 0;
      for (; i + 16 <= n; i += 16) validator.add(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
      if (n < chunk) {
        validator.finish(p + i, n - i);
        return validator.failed() ? 1 : 0;
      }
      if (validator.failed()) return 1;
      p += n;
    }
  }
#endif
  (void)width;
  while (*p) {
    if (*p < 0x80) {
      p++;
      continue;
    }
    int k = continuation_table.count[*p];
    if (k < 0) return 1;
    // the NUL is no continuation byte, so the checks stop at it
    for (int j = 1; j <= k; j++)
      if ((p[j] & 0xC0) != 0x80) return 1;
    p += k + 1;
  }
  return 0;
}

size_t utf8_cut(const char *text, size_t max_bytes) {
  if (!text) return 0;
  size_t length = strnlen(text, max_bytes);
  if (length < max_bytes || text[max_bytes] == 0) return length;  // nothing to cut
  const byte *p = reinterpret_cast<const byte *>(text);
  // The last byte before the cut that is no continuation byte; a lead byte
  // announces at most five continuation bytes, so a longer run means the
  // cut splits nothing that could be whole.
  size_t start = max_bytes;
  for (int run = 0; start > 0 && run < 6 && (p[start - 1] & 0xC0) == 0x80; run++) start--;
  if (start == 0) return max_bytes;
  int announced = continuation_table.count[p[start - 1]];
  if (announced > 0 && start + announced > max_bytes) return start - 1;
  return max_bytes;
}

int utf8_test_set_vector_width(int width) {
  int best = best_vector_width();
  int use = width >= 32 ? 32 : width >= 16 ? 16 : 0;
  if (use > best) use = best;
  vector_width.store(use, std::memory_order_relaxed);
  return use;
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
