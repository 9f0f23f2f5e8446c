// The reader of the file search's find output apart from the search, so
// that it is checked on any input.
#pragma once

#include <cstdio>

// Bytes of the line buffer read_find_line fills: lines of up to 997
// characters.
constexpr int find_line_area = 1000;

// Reads the next whole line of `output` into `line` (find_line_area bytes)
// without its newline. Lines too long for the buffer are skipped whole (a
// cut path would name some other file). Returns false at the end.
bool read_find_line(FILE *output, char *line);
