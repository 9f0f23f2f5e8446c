// Seams of the memory guard for its tests: the low-memory paths are
// checked against a made-up memory-info file instead of a full machine.
#pragma once

// Reads the memory-info figures from a copy of `path` instead of
// /proc/meminfo (null restores /proc/meminfo).
void zmem_test_set_meminfo_path(const char *path);

// Forgets the guard's first-call decision, so the next allocation decides
// again.
void zmem_test_reset_guard();
