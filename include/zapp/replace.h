// Search, replace and line breaking on NUL-terminated byte strings: finds
// that treat an empty pattern as "not found", replacement of every
// occurrence, chains of replacements (also applied to a text file in
// place), and breaking a text into display lines.
//
// A blank is the space character only. Allocated results come from
// zmem_alloc and are released with zmem_free. No function keeps state
// between calls; any thread may call them on its own buffers.
#pragma once

#include "zapp/runtime.h"

// Position of the first occurrence of `pattern` in `string`; null when the
// pattern is null or empty, or does not occur.
const char *strfind(const char *string, const char *pattern);
char *strfind(char *string, const char *pattern);

// The same with case-blind comparison of ASCII letters (strcasestr).
const char *strfind_nocase(const char *string, const char *pattern);
char *strfind_nocase(char *string, const char *pattern);

// Writes `in` to `out` with every occurrence of `old_text` replaced by
// `new_text`, scanning left to right: occurrences do not overlap and the
// inserted text is never searched again. Returns the number of
// replacements. `out` must not overlap `in` and must hold the result with
// its NUL (strlen(in) + 1 bytes suffice when the new text is not longer
// than the old). An empty or null `old_text` matches nothing: `in` is
// copied unchanged and 0 returned; a null `new_text` counts as empty.
//
//   char out[100];
//   strreplace_all("aaa", out, "aa", "b");   // out "ba", returns 1
int strreplace_all(const char *in, char *out, const char *old_text, const char *new_text);

// Applies the pairs old, new, ... (ended by a null in an old position; a
// null new also ends the list) in order: the first from `in` into `out`,
// each later one from a copy of `out` back into `out`. Returns the total
// number of replacements; with no pairs `out` is left untouched and 0
// returned. `out` must hold every intermediate result.
[[gnu::sentinel]] int strreplace_pairs(const char *in, char *out, ...);

// Applies the pairs old, new, ... (ended by the first null in either
// position; the caller passes at least one pair) to every line of the text
// file `path`, read in pieces of at most 499 bytes (a line, or the part of
// a longer line that fits; a match spanning two pieces is not found), and
// saves the result through AtomicFile, so the old file stays intact when
// anything fails. Returns the number of replacements; -1 when `path` is
// not a readable regular file (nothing is written); -2 when the new file
// could not be written or put in place (the system's error text is logged
// at level 1).
[[gnu::sentinel]] int file_replace_strings(const char *path, ...);

// Result codes of file_replace_strings.
constexpr int replace_unreadable = -1;
constexpr int replace_write_failed = -2;

// Most lines text_break_lines produces; the rest of the text is dropped.
constexpr int text_break_max_lines = 100;

// Breaks `text` into display lines of at most `maxcc` bytes: a line ends
// at a newline (not part of the line), otherwise after the last blank,
// else after the last character of `delims` (null: none), among the
// characters that have at least `mincc` characters of the line before
// them; with neither, after `maxcc` characters. A line that fits whole (up
// to a newline or the end of the text) is never broken. The two characters
// backslash, 'n' stand for a newline. A line beginning with a blank loses
// that blank. Stores through `lines` an allocated table of
// text_break_max_lines pointers; the first (returned count) hold owned
// line copies. The caller frees each line and the table with zmem_free.
//
//   char **lines;
//   int n = text_break_lines("abc def ghi", lines, nullptr, 0, 5);
//   // n 3: "abc ", "def ", "ghi"
int text_break_lines(const char *text, char **&lines, const char *delims, int mincc, int maxcc);
