// What every fuzz target shares: the check that turns a broken property
// into a crash libFuzzer reports (and the replay programs end on), and a
// stream over the input's bytes for readers that take a FILE.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Ends the run when `condition` fails, naming `what` when given.
inline void check(bool condition, const char *what = nullptr) {
  if (condition) return;
  if (what) fprintf(stderr, "fuzz check failed: %s\n", what);
  abort();
}

// A read-only stream over `bytes`, which must outlive it. An empty input
// gives a stream already at its end (fmemopen refuses a zero size on some
// C libraries).
inline FILE *open_bytes(const std::string &bytes) {
  FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size() ? bytes.size() : 1, "r");
  check(f != nullptr, "fmemopen");
  if (bytes.empty()) fgetc(f);
  return f;
}
