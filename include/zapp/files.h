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

// Opens a user-named file for reading, but only when it is a regular
// file: a folder fails with EISDIR, any other special file (device, FIFO,
// socket) with EINVAL, without reading from it and without blocking on a
// FIFO that has no writer. Returns the stream (close with fclose), or null
// with errno set. Every reader of a path a user can name opens it here.
FILE *open_regular_file(const char *path);

// Writes a file under a temporary name in the target's own folder and puts
// it in place with rename() only when every byte is written, flushed to the
// disk and the stream closed without error. Until commit() succeeds the
// old file (if any) is untouched; a failure at any step removes the
// temporary file. The new file keeps the mode of the file it replaces
// (0666 less the umask for a new file). A target that is a symbolic link
// has its link target replaced, so the link stays. A target that is a
// character device (/dev/null, /dev/full, a terminal) is written directly,
// never replaced by a file; a folder is refused with EISDIR and any other
// special file (FIFO, socket, block device) with EINVAL.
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
  bool direct_ = false;     // file_ writes the device target itself
  int errno_ = 0;
};

// Saves `size` bytes as the whole new content of `path` through AtomicFile.
// Returns 0 or the error number; the old file is intact on failure.
int save_file_atomic(const char *path, const void *data, size_t size);

// ---- File utilities ----
//
// Status values are returned; only readfile and check_create_folder show
// message boxes (through the prompt hooks of zapp/prompts.h) and
// copy_file_direct logs its failures. None of them ends the process.

// Reads the text file `path` into records: each line loses its trailing
// blanks and control characters (a byte >= 0x80 stops the removal) and
// empty lines are skipped; a line is cut at a NUL byte. On success
// `records` is an owned array of owned texts ending with a null entry and
// the number of records is returned; release it with readfile_free.
// Returns -1 with `records` null when the file cannot be opened or is not
// a regular file, when a line (line end included) is 1000 bytes or longer
// ("readfile() record too long %s") or when there would be a 1000th record
// ("readfile() too many records %s"); these two are shown in a message box
// and leave errno EFBIG. Any thread.
//
//   char **lines;
//   int n = readfile(path, lines);
//   for (int i = 0; i < n; i++) use(lines[i]);
//   readfile_free(lines);
int readfile(const char *path, char **&records);

// Frees every text of `records` and the array, and sets it to null. A null
// array is ignored.
void readfile_free(char **&records);

// Splits `path` (at most 999 bytes) into folder (with its final "/"),
// file name and extension (the part from the last dot, dot included, when
// it is at most 7 bytes). The results point into static buffers that the
// next call overwrites, or are null when there is no such part: an
// existing folder, a name directly under "/" or a path ending in "/" sets
// only `folder` (the whole path). Returns 0, or 1 when the path is too
// long, has no "/" or its file name is longer than 199 bytes. One thread
// at a time.
//
//   parse_file_path("/home/ann/pic.jpeg", folder, name, ext);
//   // folder "/home/ann/", name "pic", ext ".jpeg"
int parse_file_path(const char *path, char *&folder, char *&name, char *&extension);

// 1 when both paths have the same text up to their last "/" (the longer of
// the two prefixes is compared), else 0; 0 when neither has a "/".
int same_folder(const char *path1, const char *path2);

// Names of the regular files in `folder` (not subfolders, not symbolic
// links), sorted by bytes. `names` receives an owned array of owned texts
// without a final null entry (release each text and the array with
// zmem_free); returns the count. Returns -1 with `names` null when the
// folder cannot be opened.
int list_folder_files(const char *folder, char **&names);

// Makes sure `folder` exists. Returns 0 if it is a folder; ENOTDIR (with a
// message box) if it is something else; another error number (with a
// message box) if it cannot be examined. A missing folder is created with
// its parents (mode 0750) after the user says yes to "create folder?";
// 2 when the user declines. Any thread: a question that cannot be shown
// on the calling thread is answered no (see prompt_yes_no), so the
// process never ends here.
int check_create_folder(const char *folder);

// Moves the file `from` to `to`; both must be absolute paths below a
// top-level folder. Returns 1 for a relative path, 2 for a path without a
// second "/". Within the same top-level folder the file is renamed (0 or
// the error number); when that rename crosses file systems the file is
// copied and the original removed only after the copy is complete, so a
// failed copy loses nothing. Between different top-level folders it runs
// mv -f and returns the command's exit code. Any thread.
int move_file(const char *from, const char *to);

// Copies `source` to `destination`, creating missing folders of the
// destination with mode 0731. A destination that is an existing folder
// receives the source's last path component. A symbolic link is copied as
// a link with the same target. A regular file is copied in 1 MiB chunks
// through AtomicFile, so an existing destination survives a failed copy;
// a new file gets mode 0700 less the umask, an existing one keeps its
// mode. Source and destination naming the same file (equal texts, or the
// same device and inode) is a success without a copy. A source that is
// neither a regular file nor a link is refused (EISDIR for a folder,
// EINVAL otherwise). Returns 0 or the error number; failures are logged
// with the path concerned. One thread at a time (the composed destination
// is kept in a static text until the next call).
int copy_file_direct(const char *source, const char *destination);

// Copy of `text` in which each double quote is preceded by a backslash.
// Caller frees with zmem_free.
char *escape_quotes(const char *text);
