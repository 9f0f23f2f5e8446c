// Character-level handling of UTF-8 text (count, cut, locate, validate),
// number parsing with one status code for every form, and compact
// formatting of numbers and byte counts.
//
// Characters: a byte below 0x80 is one character; a byte of 0x80 or more
// begins a character that also takes every continuation byte (0x80..0xBF)
// after it. Walking never passes the terminating NUL, whatever the bytes.
// Numbers use the decimal point '.' (the numeric locale is the neutral
// one); only decimal_to_double accepts a decimal comma.
#pragma once

#include "zapp/runtime.h"

// ---- UTF-8 -----------------------------------------------------------------

// Number of characters of text (0 for an empty text).
int utf8_length(const char *text);

// Copies characters start .. start+count-1 (counted from 0) of text into
// out and terminates it; returns the number of characters copied, fewer
// when the text ends first (0, with out empty, when start is past the
// end). The caller sizes out for the bytes copied plus the NUL; at most
// strlen(text) + 1 bytes are ever written.
int utf8_extract(char *out, const char *text, int start, int count);

// Byte offset of character n (counted from 0) of text; -1 when the text
// has no character n (or n is negative).
int utf8_offset(const char *text, int n);

// 1 if text is not valid UTF-8, else 0. A lead byte 0xC0..0xDF announces
// one continuation byte, 0xE0..0xEF two, 0xF0..0xF7 three, 0xF8..0xFB
// four, 0xFC..0xFD five; each must be in 0x80..0xBF and the end of the
// text counts as a wrong byte. Bytes 0x80..0xBF, 0xFE and 0xFF cannot
// begin a character. Overlong forms and code point ranges are not checked.
int utf8_invalid(const char *text);

// Length of the longest prefix of text of at most max_bytes bytes that
// does not end inside a character: the byte count to keep when text must
// fit a buffer. A text of max_bytes or fewer bytes is kept whole, whatever
// it holds. Otherwise the cut drops a trailing lead byte (0xC0..0xFD)
// together with its continuation bytes when fewer follow it before the cut
// than it announces (as utf8_invalid counts them); any other byte, valid
// or not, counts as a character of its own. 0 for a null text.
//
//   char out[40];
//   strcopy_bounded(out, typed, utf8_cut(typed, sizeof out - 1) + 1);
size_t utf8_cut(const char *text, size_t max_bytes);

// ---- Number parsing --------------------------------------------------------
//
// Every parser returns one status:
//   0  a number was read and is followed by the end of the text or a blank
//   1  a number was read but is followed by another character (the value
//      is still stored)
//   2  (range forms only) a number was read but lies outside [low, high];
//      the value is still stored. NaN is outside every range.
//   4  no number could be read; the value stored is 0
// Leading white space is skipped by the system conversion. `end`, when not
// null, receives the position after the number (text itself for status 4).
// A null text gives status 4. These functions keep no state.

// Decimal integer by the system's long conversion (base 10). Numbers
// outside the 32-bit range are stored as INT_MIN or INT_MAX.
int str_to_int(const char *text, int *value, const char **end = nullptr);

// str_to_int, then status 2 when the number read (before it is limited to
// 32 bits) is below low or above high.
int str_to_int_range(const char *text, int *value, int low, int high, const char **end = nullptr);

// Floating-point number by the system's conversion.
int str_to_double(const char *text, double *value, const char **end = nullptr);

// str_to_double, then status 2 when the value is outside [low, high].
int str_to_double_range(const char *text, double *value, const char **end, double low, double high);

// Converted as a double, then stored as a float.
int str_to_float(const char *text, float *value, const char **end = nullptr);

// str_to_float; the limits are compared in double precision before the
// value is narrowed to float.
int str_to_float_range(const char *text, float *value, const char **end, float low, float high);

// Value of at most the first 19 characters of text after its first comma
// is replaced by a point ("3,25" gives 3.25); 0 when no number is there.
// text itself is not changed.
double decimal_to_double(const char *text);

// ---- Formatting ------------------------------------------------------------

// Writes the decimal form of value to out (at least 12 bytes); stores its
// length in *length when length is not null. Returns 0.
int int_to_str(int value, char *out, int *length = nullptr);

// Writes value with "%.*g" and `digits` significant digits, cut to 19
// characters, to out (at least 20 bytes), then compacts the exponent:
// "1.5e+05" -> "1.5e5", "2e-07" -> "2e-7". Stores the final length in
// *length when length is not null. Returns 0.
int format_g_compact(int digits, char *out, int *length, double value);

// The byte count `value` scaled to "GB", "MB", "KB" or "B " (strictly above
// 2^30, 2^20, 1024) and written as "%.*g %s" (at most 19 characters), with
// `digits` widened where needed so the integer part never shows in
// exponent form: format_bytes(3, 1536) is "1.5 KB", (3, 1024) "1024 B ".
// Returns one of 100 ring buffers of 20 bytes (allocated on the first call,
// never freed): the text stays valid for the next 99 calls. Main thread
// only.
const char *format_bytes(int digits, double value);
