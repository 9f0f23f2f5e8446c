// Seam of the crash report for its tests.
#pragma once

// Makes the next zappcrash call behave as a later call (returns at once).
void zappcrash_test_mark_started();
