// String utilities: delimited fields, parameter lists, bounded copies and
// joins, trims, case changes, list membership, hex dumps, escapes and the
// string hash. Only substring and strParms keep (process-wide) state.

#include "zapp/strings.h"

#include <cstdarg>
#include <cstring>

#include "zapp/utf8.h"

namespace {

// substring_buffer has the same size, so copying a substringR result into it, which is at most
// field_area - 1 characters, never cuts anything.
constexpr int field_area = 2000;  // a field holds at most field_area - 1 characters

// One buffer shared by every caller in the process: each substring or substring_ch call overwrites
// the result that the previous call returned.
char substring_buffer[field_area];  // result of substring / substring_ch

// Each new parse increments this and hands the value to the caller through *seq. A caller still
// holding an older serial is rejected, so only one strParms parse can be in progress at a time.
int parse_serial = 3579246;  // serial of the current strParms parse
// Offset where the next name starts. It is kept between calls, so every call of one parse must
// pass the same input.
size_t parse_position = 0;   // index into the current strParms input

// The NUL test keeps strchr from matching the terminator of delims. A null delims means that no
// character ends a field.
bool is_delimiter(const char *delims, char c) { return c && delims && strchr(delims, c); }

}  // namespace

// ---- Field extraction ------------------------------------------------------

char *substringR(const char *string, const char *delims, int field) {
  // Fields are numbered from 1. A null or empty string has no fields.
  if (!string || !*string || field < 1) return nullptr;
  char area[field_area];
  const char *p = string;
  for (int number = 1;; number++) {
    while (*p == ' ') p++;
    int length = 0;
    while (*p && !is_delimiter(delims, *p)) {
      char c = *p++;
      // Quote characters are dropped and the delimiters between them kept. For example, with
      // delims "," the string a,"b,c",d gives b,c as field 2.
      if (c == '"') {
        // quoted run: up to the next quote or the end, delimiters included
        while (*p && *p != '"') {
          // The check stops one short of the area so that area[length] = 0 still fits.
          if (length == field_area - 1) goto too_long;
          area[length++] = *p++;
        }
        if (*p == '"') p++;
        continue;
      }
      if (length == field_area - 1) goto too_long;
      area[length++] = c;
    }
    if (number == field) {
      // An empty last field gives null: "a," field 2 returns null. An empty field in the middle
      // gives an empty copy: "a,,b" field 2 returns "".
      if (length == 0 && !*p) return nullptr;
      area[length] = 0;
      return zstrdup(area);
    }
    if (!*p) return nullptr;
    // Two delimiters in a row therefore make an empty field and are not merged. Blanks after a
    // delimiter are skipped at the top of the loop.
    p++;  // the one delimiter that ended this field
  }
too_long:
  zappcrash("substringR() too long");
  return nullptr;  // only while a crash report is already being written
}

char *substringR_ch(const char *string, char delim, int field) {
  const char delims[2] = {delim, 0};
  return substringR(string, delims, field);
}

char *substring(const char *string, const char *delims, int field) {
  // The heap copy is moved into the shared buffer and freed, so the caller never frees the result.
  char *copy = substringR(string, delims, field);
  if (!copy) return nullptr;
  strcopy_bounded(substring_buffer, copy, sizeof substring_buffer);
  zmem_free(copy);
  return substring_buffer;
}

char *substring_ch(const char *string, char delim, int field) {
  const char delims[2] = {delim, 0};
  return substring(string, delims, field);
}

// ---- Parameter lists -------------------------------------------------------

int strParms(int *seq, const char *input, char *name, int maxcc, double *value) {
  // The caller starts a parse by setting *seq to 1. It gets back the new serial, which it must
  // pass on the following calls.
  if (*seq == 1) {
    *seq = ++parse_serial;
    parse_position = 0;
  }
  if (*seq != parse_serial) {
    zappcrash("strParms call error");
    return 1;  // only while a crash report is already being written
  }
  if (maxcc > 0) name[0] = 0;
  *value = 0;

  if (!input) return -1;
  size_t input_length = strlen(input);
  if (parse_position > input_length) parse_position = input_length;  // input changed under the parse
  const char *p = input + parse_position;
  while (*p == ' ') p++;
  parse_position = p - input;
  if (!*p) return -1;

  // Example: "width=3.5 | bold". The first call finds "width", parses 3.5, skips the blank and
  // moves past '|', returning 0. The second finds the flag "bold" and returns value 1.0. The third
  // reaches the end and returns -1.
  size_t length = strcspn(p, "=|");
  // On an empty name, or a name that does not fit in maxcc - 1 characters, the call returns 1 and
  // the position stays at the name, so repeating the call fails the same way.
  if (length == 0 || maxcc <= 0 || length >= static_cast<size_t>(maxcc)) return 1;
  strcopy_bounded(name, p, length + 1);
  // Blanks between a name and '=' or '|' are trimmed.
  strtrim_trailing(name);
  const char *stop = p + length;

  if (*stop == 0 || *stop == '|') {
    parse_position = stop - input + (*stop ? 1 : 0);
    *value = 1.0;
    return 0;
  }

  const char *number = stop + 1;  // after '='
  const char *after = nullptr;
  if (str_to_double(number, value, &after) == 4) return 1;
  while (*after == ' ') after++;
  // Anything except blanks between the number and '|' is an error, and the position does not
  // advance.
  if (*after && *after != '|') return 1;
  parse_position = after - input + (*after ? 1 : 0);
  return 0;
}

// ---- Copies, trims and case ------------------------------------------------

int strcopy_bounded(char *dest, const char *src, size_t size) {
  // Returns 1 when src was cut and 0 when it fit. Example: with size 4, "abcd" becomes "abc" and
  // returns 1, while "abc" is copied whole and returns 0. The rest of dest is always filled with
  // NULs.
  if (size == 0) return 1;
  size_t length = strnlen(src, size);
  int cut = length == size;
  if (cut) length = size - 1;
  memcpy(dest, src, length);
  memset(dest + length, 0, size - length);
  return cut;
}

// Writes exactly width bytes: src is cut or padded with blanks, and no NUL is added.
void strpad_blanks(char *dest, const char *src, int width) {
  if (width <= 0) return;
  size_t length = strnlen(src, width);
  memcpy(dest, src, length);
  memset(dest + length, ' ', width - length);
}

// Only ' ' is trimmed. Tabs and other white space stay.
int strtrim_trailing(char *str) {
  size_t length = strlen(str);
  while (length > 0 && str[length - 1] == ' ') length--;
  str[length] = 0;
  return static_cast<int>(length);
}

int strtrim_trailing(char *dest, const char *src) {
  if (dest != src) memmove(dest, src, strlen(src) + 1);
  return strtrim_trailing(dest);
}

// memmove is used because dest and src may be the same buffer, as in the one-argument form.
int strtrim_both(char *dest, const char *src) {
  while (*src == ' ') src++;
  size_t length = strlen(src);
  while (length > 0 && src[length - 1] == ' ') length--;
  memmove(dest, src, length);
  dest[length] = 0;
  return static_cast<int>(length);
}

int strtrim_both(char *str) { return strtrim_both(str, str); }

int strremove_blanks(char *str) {
  char *out = str;
  for (const char *in = str; *in; in++)
    if (*in != ' ') *out++ = *in;
  *out = 0;
  return static_cast<int>(out - str);
}

int strremove_blanks(char *dest, const char *src) {
  if (dest != src) memmove(dest, src, strlen(src) + 1);
  return strremove_blanks(dest);
}

void strcase_upper(char *str) {
  for (; *str; str++)
    if (*str >= 'a' && *str <= 'z') *str -= 'a' - 'A';
}

void strcase_upper(char *dest, const char *src) {
  if (dest != src) memmove(dest, src, strlen(src) + 1);
  strcase_upper(dest);
}

void strcase_lower(char *str) {
  for (; *str; str++)
    if (*str >= 'A' && *str <= 'Z') *str += 'a' - 'A';
}

void strcase_lower(char *dest, const char *src) {
  if (dest != src) memmove(dest, src, strlen(src) + 1);
  strcase_lower(dest);
}

// Appends each piece of the null-terminated list to what dest already holds. Example: with size 8,
// dest "ab" and the pieces "cde" and "fgh", room goes 5, then 2, then -1. The result is "abcdefg"
// and the return value is 1, meaning it was cut.
int strjoin_bounded(char *dest, int size, ...) {
  if (size <= 0) return 1;
  size_t used = strnlen(dest, size);
  long long room = static_cast<long long>(size) - static_cast<long long>(used) - 1;
  // When dest has no NUL within size, nothing is written and 1 is returned.
  if (room < 0) return 1;
  char *end = dest + used;
  va_list args;
  va_start(args, size);
  while (const char *piece = va_arg(args, const char *)) {
    size_t length = strlen(piece);
    size_t n = length < static_cast<size_t>(room) ? length : static_cast<size_t>(room);
    memcpy(end, piece, n);
    end += n;
    *end = 0;
    room -= static_cast<long long>(length);
    if (room < 0) break;
  }
  va_end(args);
  return room < 0;
}

// Returns the 1-based position of the first equal candidate, or 0 when none is equal. A null
// pointer ends the list.
int strmatch_list(const char *string, ...) {
  if (!string) return 0;
  va_list args;
  va_start(args, string);
  int position = 0, found = 0;
  while (const char *candidate = va_arg(args, const char *)) {
    position++;
    if (strcmp(candidate, string) == 0) {
      found = position;
      break;
    }
  }
  va_end(args);
  return found;
}

// Returns the matched value itself, not its position. Because 0 ends the list, a value of 0 always
// returns 0.
int intmatch_list(int value, ...) {
  va_list args;
  va_start(args, value);
  int found = 0;
  for (int candidate; (candidate = va_arg(args, int)) != 0;) {
    if (candidate == value) {
      found = value;
      break;
    }
  }
  va_end(args);
  return found;
}

// ---- Other conversions and tests -------------------------------------------

void strhex_dump(char *out, const char *in, int count) {
  static const char digits[] = "0123456789ABCDEF";
  // A positive count dumps that many bytes, zero dumps up to the NUL, and a negative count dumps
  // nothing. out needs three characters per byte plus one.
  size_t n = count > 0 ? static_cast<size_t>(count) : (count == 0 ? strlen(in) : 0);
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    *out++ = digits[c >> 4];
    *out++ = digits[c & 15];
    *out++ = ' ';
  }
  *out = 0;
}

void strtrim_zeros(char *number) {
  // Strings of 20 or more characters are left unchanged.
  if (strnlen(number, 20) >= 20) return;
  char *point = strchr(number, '.');
  if (!point) return;
  char *run = nullptr;  // first zero of the open run
  char *p = point + 1;
  // The scan stops at the first non-digit, and whatever follows is moved up behind the kept
  // digits. Example: "1.2500e3" becomes "1.25e3".
  for (; *p; p++) {
    if (*p == '0') {
      if (!run) run = p;
    } else if (*p >= '1' && *p <= '9') {
      run = nullptr;
    } else {
      break;
    }
  }
  if (!run) return;
  if (run == point + 1) run++;  // "2.000" keeps one zero: "2.0"
  memmove(run, p, strlen(p) + 1);
}

// Returns 1 for null, 2 for empty, 3 for blanks only, and 0 when there is any other character.
int str_blank_kind(const char *str) {
  if (!str) return 1;
  if (!*str) return 2;
  while (*str == ' ') str++;
  return *str ? 0 : 3;
}

// Works in place, since the output is never longer than the input. An unknown escape keeps its
// character: "\q" gives "q" and "\\" gives "\". Returns the number of escapes replaced.
int strunescape(char *str) {
  int count = 0;
  const char *in = str;
  char *out = str;
  while (*in) {
    if (*in != '\\' || !in[1]) {  // a final lone backslash escapes nothing
      *out++ = *in++;
      continue;
    }
    count++;
    char c = in[1];
    in += 2;
    switch (c) {
      case 'a': c = 7; break;
      case 'b': c = 8; break;
      case 't': c = 9; break;
      case 'n': c = 10; break;
      case 'v': c = 11; break;
      case 'f': c = 12; break;
      case 'r': c = 13; break;
      default: break;
    }
    *out++ = c;
  }
  *out = 0;
  return count;
}

// With n = 0 the result is below 2^24, because each step keeps only 24 bits. Otherwise it lies in
// 0 .. n - 1.
uint32_t string_hash(const char *str, uint32_t n) {
  uint32_t h = 1;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(str); *p; p++) {
    h *= *p;
    h ^= h >> 7;
    h *= 7;
    h &= 0xFFFFFF;
  }
  return n ? h % n : h;
}

// Same steps as string_hash, keeping 56 bits.
uint64_t string_hash64(const char *str, uint64_t n) {
  uint64_t h = 1;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(str); *p; p++) {
    h *= *p;
    h ^= h >> 7;
    h *= 7;
    h &= 0x00FFFFFFFFFFFFFFull;
  }
  return n ? h % n : h;
}
