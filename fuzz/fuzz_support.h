// What every fuzz target shares: the check that turns a broken property
// into a crash libFuzzer reports (and the replay programs end on), a
// stream over the input's bytes for readers that take a FILE, and a
// scratch file for readers that take a path.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// A fresh private file for the process, removed at exit, named from
// `prefix`. With `in_memory` it lies in /dev/shm when the machine has it
// (for targets that write their file on every run), else in the temporary
// folder.
inline std::string scratch_file(const char *prefix, bool in_memory = false) {
  namespace fs = std::filesystem;
  static std::vector<std::string> made;
  fs::path folder = in_memory && access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string path = (folder / (std::string(prefix) + "_XXXXXX")).string();
  int fd = mkstemp(path.data());
  check(fd >= 0, "mkstemp");
  close(fd);
  if (made.empty()) atexit([] {
      for (const std::string &p : made) unlink(p.c_str());
    });
  made.push_back(path);
  return path;
}
