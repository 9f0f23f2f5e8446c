// File helpers of the runtime: reading trimmed lines, saving a file so that
// its old contents survive any failure, and (as the library grows) the file
// utilities built on them.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads one line (at most capacity - 1 bytes) with fgets and removes
// trailing control characters (mode 0: below 0x20; mode 1: blanks too).
// A byte >= 0x80 or NUL stops the removal. Returns buffer, or null at end.
char *read_line_trimmed(char *buffer, int capacity, FILE *stream, int mode);

// Writes a file under a temporary name in the target's own folder and puts
// it in place with rename() only when every byte is written, flushed to the
// disk and the stream closed without error. Until commit() succeeds the
// old file (if any) is untouched; a failure at any step removes the
// temporary file. The new file keeps the mode of the file it replaces
// (0666 less the umask for a new file). A target that is a symbolic link
// has its link target replaced, so the link stays.
//
//   AtomicFile out(path);
//   if (!out.file()) return report(out.error());
//   fprintf(out.file(), "%s\n", line);
//   if (out.commit() != 0) return report(out.error());
//
// Not copyable. The destructor discards an uncommitted file.
class AtomicFile {
public:
  explicit AtomicFile(const char *path);
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // Stream to write to; null when the temporary file could not be made.
  FILE *file() const { return file_; }

  // Flushes, syncs, closes and renames over the target. Returns 0 on
  // success, otherwise the error number of the first failing step (also
  // kept for error()); the target is then unchanged. A failed write made
  // earlier through file() is caught here, as the stream's error flag.
  int commit();

  // Drops the temporary file; the target stays as it was. Idempotent.
  void discard();

  // The system's error text of the failure, or "" while none occurred.
  const char *error() const;
  int error_number() const { return errno_; }

private:
  char *target_ = nullptr;  // owned; final path (link target resolved)
  char *temp_ = nullptr;    // owned; temporary path beside it
  FILE *file_ = nullptr;
  int errno_ = 0;
};

// Saves `size` bytes as the whole new content of `path` through AtomicFile.
// Returns 0 or the error number; the old file is intact on failure.
int save_file_atomic(const char *path, const void *data, size_t size);
