// Answers the library's modal message boxes while a test calls code that
// shows them, so the call returns instead of waiting for a person.
#pragma once

#include <string>
#include <vector>

#include <glib.h>

// While it lives, presses `button` in every dialog titled `title` (by
// default the OK box, "ACK") once it is on screen, and records the text
// of the box's first label. Boxes are told apart by their serial, so a new
// box at the address of an old one is answered too. A box still open ten
// seconds after it was answered is completed with zstat -99, so the test
// fails instead of hanging. Runs inside the GTK loop: the code under test
// must be waiting in zdialog_await (as the message boxes do).
class MessageAnswerer {
public:
  explicit MessageAnswerer(const char *title = "ACK", const char *button = "OK");
  ~MessageAnswerer();
  MessageAnswerer(const MessageAnswerer &) = delete;
  MessageAnswerer &operator=(const MessageAnswerer &) = delete;

  std::vector<std::string> texts;  // label text of each box answered, in order

private:
  static gboolean tick(gpointer data);
  std::string title_, button_;
  guint source_ = 0;
  int seen_serial_ = 0;
  gint64 answered_at_ = 0;
};
