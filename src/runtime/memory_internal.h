// Seams of the memory guard for its tests: the low-memory paths are
// checked against a made-up memory-info file instead of a full machine.
// And the meminfo reading apart from opening the file.
#pragma once

#include <cstdio>

// Reads the memory-info figures from a copy of `path` instead of
// /proc/meminfo (null restores /proc/meminfo).
void zmem_test_set_meminfo_path(const char *path);

// Forgets the guard's first-call decision, so the next allocation decides
// again.
void zmem_test_reset_guard();

// The "MemAvailable:" and "SwapFree:" figures of a meminfo text, in MB
// (kB / 1024), summed; reads lines of at most 99 bytes until both were
// found or the input ends. 0 when neither is there.
double read_available_memory_MB(FILE *meminfo);
