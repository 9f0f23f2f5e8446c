// Seam of the crash report for its tests, and the pure reading steps of
// its source positions apart from the addr2line process, so that they are
// checked on any input.
#pragma once

#include <cstdio>
#include <string>

// Makes the next zappcrash call behave as a later call (returns at once).
void zappcrash_test_mark_started();

// The address of one backtrace line: the text between "+0x" (from its
// "0x") and the next ')', else between "[0x" and the next ']'; empty when
// neither is there or the address is longer than 19 bytes.
std::string backtrace_frame_address(const char *frame);

// The source position addr2line wrote: its first line (at most 299 bytes)
// without the line end, or empty when there is none or it is not longer
// than 9 bytes with its line end ("??:0" and the like).
std::string read_source_position(FILE *output);
