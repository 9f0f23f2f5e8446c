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
#include <vector>

#include "zapp/dialog.h"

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

// Completes every zdialog titled `title` that is still open after
// `seconds` with zstat -99, so that an answer that never came fails the
// test instead of hanging it in zdialog_await. Arm it beside an
// AnswerWindow for calls that wait without a bound of their own.
class DialogWatchdog {
public:
  explicit DialogWatchdog(std::string title, double seconds = 20);
  ~DialogWatchdog();
  DialogWatchdog(const DialogWatchdog &) = delete;
  DialogWatchdog &operator=(const DialogWatchdog &) = delete;

private:
  static gboolean expire(gpointer self);
  std::string title_;
  guint source_ = 0;
};

// The live zdialog whose window is `window`, or null.
zdialog *dialog_of(GtkWindow *window);

// What a user does to a window, named for failure messages: press one of
// its buttons, press keys, or close it through the window manager.
//
//   const user::Act replies[] = {user::press("OK"), user::escape, user::wm_close};
//   for (const auto &r : replies) {
//     SCOPED_TRACE(r.name);
//     AnswerWindow answer("ACK", r.act);
//     ...
//   }
namespace user {

struct Act {
  const char *name;
  std::function<void(GtkWindow *)> act;
};

// A real click on the button labelled `button` (a test failure when the
// window has none).
Act press(const char *button);
// One key press with `modifiers`, sent to the window.
Act key(const char *name, guint keyval, GdkModifierType modifiers = GdkModifierType(0));
// Key presses in order, without modifiers.
Act keys(const char *name, std::vector<guint> keyvals);
extern const Act escape;    // the Escape key
extern const Act wm_close;  // the window manager's close

}  // namespace user
