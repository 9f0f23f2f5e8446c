// Answers a modal window from inside its own wait: a GLib timer watches for
// a mapped top-level window with the given title and then runs the action
// on it once (after a short pause, so the window manager has placed it).
// The watch gives up after `timeout_seconds`; the call under test then keeps
// waiting and the test's own bounded wait must fail. Several Answers may be
// armed at once for a chain of windows (a dialog, then its message box).
//
//   AnswerWindow ok("ACK", [](GtkWindow *w) { ui_click(ui_find_button(GTK_WIDGET(w), "OK")); });
//   zmessage_OK(nullptr, "hello");
//   EXPECT_TRUE(ok.answered());
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

class AnswerWindow {
public:
  AnswerWindow(std::string title, std::function<void(GtkWindow *)> action, double timeout_seconds = 10);
  ~AnswerWindow();
  AnswerWindow(const AnswerWindow &) = delete;
  AnswerWindow &operator=(const AnswerWindow &) = delete;
  bool answered() const { return answered_; }

private:
  static gboolean tick(gpointer self);
  std::string title_;
  std::function<void(GtkWindow *)> action_;
  gint64 deadline_;
  guint source_ = 0;
  bool answered_ = false;
};
