// The reading of the home redirect file apart from finding and opening it.
#pragma once

#include <cstddef>
#include <cstdio>

// Puts the first line of a home redirect file (at most 199 bytes, trailing
// blanks and control characters removed) into `home` of `capacity` bytes,
// cut to fit; leaves `home` alone when the file has no line.
void read_home_redirect(FILE *redirect, char *home, size_t capacity);
