// command_popup's parts apart from its window: the line splitting, checked
// on any input, and the reader thread's hand-over, checked under
// ThreadSanitizer without a text view.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

// Formatted popup text including its NUL: the most one write shows.
constexpr int write_capacity = 999;

// Appends one output line (without its line end) to `out` as the popup
// shows it: a line longer than write_capacity - 2 bytes goes in pieces of
// whole UTF-8 characters where it can, each with its own line end.
void command_popup_add_line(std::string &out, const char *line);

// A command's output read by a worker thread and handed to the main thread
// as ready-made text: whole lines as command_popup_add_line makes them.
// The reader waits while `limit` bytes are pending, so a command that
// writes faster than the view shows (or while a nested dialog holds the
// main thread) waits on its pipe instead of filling memory.
//
// The pipe stays the caller's: it is read until its end and closed by the
// caller after the feed is destroyed. Destroying the feed early drops the
// rest of the output (the reader still reads to the end, so the command
// finishes instead of dying of a broken pipe) and waits for the reader.
class command_feed {
public:
  static constexpr size_t default_limit = 4 << 20;

  explicit command_feed(FILE *pipe, size_t limit = default_limit);
  ~command_feed();
  command_feed(const command_feed &) = delete;
  command_feed &operator=(const command_feed &) = delete;

  // Replaces `batch` with everything that arrived, waiting up to `wait`
  // when nothing is pending. True once the reader has reached the end:
  // `batch` then holds the last of the output.
  bool take(std::string &batch, std::chrono::milliseconds wait);

private:
  void read_pipe(FILE *pipe);

  std::mutex lock_;
  std::condition_variable arrived_;  // text added or the end reached
  std::condition_variable room_;     // the main thread took the text, or the feed closes
  std::string text_;                 // read, not yet taken
  bool done_ = false;                // the reader reached the end
  bool closing_ = false;             // the feed is being destroyed
  const size_t limit_;
  std::thread reader_;               // last: starts once the rest is built
};
