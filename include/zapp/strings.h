// String utilities over NUL-terminated byte strings: delimited fields with
// quoting, name=value parameter lists, bounded copies and joins, trimming,
// case changes, list membership, small classifiers and the string hash.
//
// Common rules: a blank is the space character (0x20) only; tabs and
// newlines are ordinary characters. Case changes touch ASCII letters only.
// Allocated results come from zstrdup and are released with zmem_free.
// Where a function takes a destination and a source, the two may be the
// same buffer only where its comment says so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zapp/runtime.h"

// ---- Field extraction ------------------------------------------------------

// Field number `field` (counted from 1) of `string`, fields being separated
// by any one character of `delims`. Blanks before a field are skipped;
// blanks at its end remain. A double quote opens a quoted run that lasts
// to the next double quote (or the end of the string); the quotes are
// dropped and delimiters inside the run are ordinary characters. Two
// non-blank delimiters in a row enclose an empty field.
// Returns a new copy (caller frees with zmem_free), possibly empty; null
// when `string` is null or empty, `field` < 1, the string ends before the
// field, or the wanted field is empty and the string ends right there.
// A field of 2000 or more characters (counting every field scanned up to
// the wanted one) ends the process: zappcrash("substringR() too long").
// A null `delims` is taken as the empty set.
char *substringR(const char *string, const char *delims, int field);

// substringR with the one delimiter `delim`.
char *substringR_ch(const char *string, char delim, int field);

// As substringR, but the result is copied into one process-wide static
// buffer of 2000 bytes that the next substring or substring_ch call
// overwrites; returns that buffer, or null where substringR gives null.
// Main thread only; copy the result before the next call.
char *substring(const char *string, const char *delims, int field);

// substring with the one delimiter `delim`.
char *substring_ch(const char *string, char delim, int field);

// ---- Parameter lists -------------------------------------------------------

// Parses the next parameter of a list such as "size=5 | expand | space=3"
// (parameters separated by '|', each a name, optionally '=' and a number).
// Set *seq to 1 before the first call for an input; pass the same word on
// each later call (it then holds the parse's serial number). Only one parse
// is active in the process: calling with a word that is neither 1 nor the
// current serial ends the process: zappcrash("strParms call error").
// On each call *name (a buffer of `maxcc` bytes) is set to "" and *value
// to 0 first. Returns 0 with the name (trailing blanks removed) and value
// (1.0 when the parameter has no '=' part); -1 at the end of the input;
// 1 when the next parameter is malformed (empty name, name of maxcc or
// more characters, no number after '=', or something other than blanks
// between the number and the next '|'); the position then stays put, so
// a caller must stop on 1. A null input counts as empty. Main thread only.
//
//   int seq = 1;
//   char name[20];
//   double value;
//   while (strParms(&seq, "size=5 | expand", name, sizeof name, &value) == 0)
//     use(name, value);  // "size" 5, then "expand" 1
int strParms(int *seq, const char *input, char *name, int maxcc, double *value);

// ---- Copies, trims and case ------------------------------------------------

// Copies at most size-1 characters of src to dest, fills the rest of the
// `size` bytes of dest with NULs (so dest is always terminated). Returns 1
// when src was cut (its length is size or more), else 0. A size of 0
// writes nothing and returns 1. dest and src must not overlap.
int strcopy_bounded(char *dest, const char *src, size_t size);

// Copies at most `width` characters of src to dest and pads with blanks to
// exactly `width` characters. Writes no terminator (a fixed-width field):
// the caller terminates dest if needed. width <= 0 writes nothing.
void strpad_blanks(char *dest, const char *src, int width);

// Removes trailing blanks of str in place; returns the new length.
int strtrim_trailing(char *str);

// Copies src to dest (skipped when they are the same buffer), then removes
// the trailing blanks of dest; returns the new length.
int strtrim_trailing(char *dest, const char *src);

// Writes src without leading and trailing blanks to dest; dest and src may
// overlap (the characters are moved). Returns the new length.
int strtrim_both(char *dest, const char *src);

// strtrim_both in place.
int strtrim_both(char *str);

// Removes every blank of str in place; returns the new length.
int strremove_blanks(char *str);

// Copies src to dest (skipped when they are the same buffer), then removes
// the blanks of dest; returns the new length.
int strremove_blanks(char *dest, const char *src);

// ASCII a-z to A-Z in place; bytes 0x80 and above are never changed.
void strcase_upper(char *str);
// The same after copying src to dest (skipped when the same buffer).
void strcase_upper(char *dest, const char *src);

// ASCII A-Z to a-z in place, or after copying src to dest.
void strcase_lower(char *str);
void strcase_lower(char *dest, const char *src);

// Appends the strings that follow `size` (a list ended by a null pointer)
// to dest, within a total capacity of `size` bytes for dest. The room
// is size - strlen(dest) - 1; each string is appended up to the room left
// and then its full length is taken off the room; the join stops once the
// room is negative. dest stays terminated. Returns 1 if anything was cut
// (the room went negative; also when dest already fills `size`, in which
// case nothing is written), else 0.
[[gnu::sentinel]] int strjoin_bounded(char *dest, int size, ...);

// 1-based position of the first string of the null-ended list that equals
// `string` byte for byte; 0 when none does (or `string` is null).
[[gnu::sentinel]] int strmatch_list(const char *string, ...);

// `value` when it occurs in the list of ints that follows (ended by 0),
// else 0; so a value of 0 always gives 0.
int intmatch_list(int value, ...);

// ---- Other conversions and tests -------------------------------------------

// Writes each of `count` bytes of `in` (strlen(in) when count is 0) as two
// upper-case hexadecimal digits and a blank, then a NUL: out needs
// 3 * count + 1 bytes.
void strhex_dump(char *out, const char *in, int count);

// Removes surplus zeros at the end of the fraction of a decimal number in
// place: "1.2300" -> "1.23", "2.000" -> "2.0", "1.2300e5" -> "1.23e5";
// "1.0" and "105" stay. Texts of 20 or more characters and texts without
// a decimal point are left unchanged.
void strtrim_zeros(char *number);

// 1 if str is null, 2 if empty, 3 if it consists of blanks only, else 0.
int str_blank_kind(const char *str);

// Converts backslash escapes in place: \a \b \t \n \v \f \r become the
// control characters 7 to 13; a backslash before any other character
// stands for that character (so "\\" gives one backslash). Returns the
// number of backslashes consumed. A single backslash that is the last
// character of the string escapes nothing: it is kept and not counted.
int strunescape(char *str);

// Hash of str (h = 1; per byte c: h *= c; h ^= h >> 7; h *= 7;
// h &= 0xFFFFFF) reduced modulo n; the value HashTab places keys by.
// An n of 0 gives the unreduced 24-bit hash.
uint32_t string_hash(const char *str, uint32_t n);

// The same in 64-bit arithmetic with a 56-bit mask, modulo n (0: none).
uint64_t string_hash64(const char *str, uint64_t n);
