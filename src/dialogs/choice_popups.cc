// Modal question popups built on the zdialog engine: a multi-line and a
// one-line text entry, and a message with up to five answer buttons, whose
// second form also takes a letter key as the answer.

#include <cstdarg>
#include <cstring>

#include "zapp/process.h"
#include "zapp/dialog.h"
#include "zapp/popups.h"

namespace {

constexpr int kOK = 1;         // first completion button of the text popups
constexpr int max_labels = 5;  // answer buttons of a choice popup

// Shared body of the two text popups; the field is named "edit" in both:
// an edit field in a frame when `multi_line`, else an entry.
char *ask_text(GtkWindow *parent, const char *title, const char *initial, bool multi_line) {
  zdialog *zd = zdialog_new(title, parent, "OK", "Cancel", nullptr);
  if (multi_line) {
    zdialog_add_widget(zd, "frame", "fred", "dialog");
    zdialog_add_widget(zd, "edit", "edit", "fred");
  } else {
    zdialog_add_widget(zd, "entry", "edit", "dialog");
  }
  if (initial) zdialog_put(zd, "edit", initial);
  zdialog_resize(zd, 300, 0);
  zdialog_set_modal(zd);
  zdialog_launch(zd, nullptr, "mouse");
  zdialog_present(zd);

  char *result = nullptr;
  if (zdialog_await(zd) == kOK) {
    const char *value = zdialog_get(zd, "edit");
    if (value) result = zstrdup(value);
  }
  zdialog_free(&zd);
  return result;
}

// Reads the caller's labels (at most 5, up to the null that ends them)
// into `labels`, null-filled; returns how many there are.
int read_labels(va_list args, const char *labels[max_labels]) {
  int count = 0;
  for (int i = 0; i < max_labels; i++) labels[i] = nullptr;
  while (count < max_labels) {
    const char *label = va_arg(args, const char *);
    if (!label) break;
    labels[count++] = label;
  }
  return count;
}

// The choice dialog of `function` for the caller's labels: the message
// above the buttons, modal, 200 wide. Null (after zappcrash) off the main
// thread or without a label.
zdialog *new_choice(const char *function, GtkWindow *parent, const char *message, va_list args) {
  if (!on_main_thread()) {
    zappcrash("%s() called from thread", function);
    return nullptr;
  }
  const char *labels[max_labels];
  if (!read_labels(args, labels)) {
    zappcrash("zdialog_choose(), no buttons");
    return nullptr;
  }
  zdialog *zd = zdialog_new("choose", parent, labels[0], labels[1], labels[2], labels[3], labels[4], nullptr);
  zdialog_add_widget(zd, "hbox", "hbmess", "dialog", nullptr, "space=3");
  zdialog_add_widget(zd, "label", "labmess", "hbmess", message, "space=5");
  zdialog_set_modal(zd);
  zdialog_resize(zd, 200, 0);
  return zd;
}

// Shows the choice dialog, waits for the answer, frees the dialog and
// returns the answer (its zstat).
int run_choice(zdialog *zd, zdialog_event_func *event_func, const char *position) {
  zdialog_launch(zd, event_func, position);
  zdialog_present(zd);
  int status = zdialog_await(zd);
  zdialog_free(&zd);
  return status;
}

bool is_letter(guint keyval) {
  return (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) || (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z);
}

// Runs before the engine's key handler: Escape closes, a letter closes and
// becomes the answer; other keys go on to the engine and GTK.
gboolean choose2_key(GtkWidget *, GdkEventKey *key, gpointer data) {
  zdialog *zd = static_cast<zdialog *>(data);
  if (!zdialog_valid_quiet(zd)) return FALSE;
  if (key->keyval == GDK_KEY_Escape) {
    zdialog_close(zd);
    return TRUE;
  }
  if (!is_letter(key->keyval)) return FALSE;
  zdialog_close(zd);
  zd->zstat = static_cast<int>(key->keyval);
  return TRUE;
}

// Closes the popup once it has an answer (a button, or the window
// manager's close); a posted "escape" answers zmessage_choose_escape.
int choose2_event(zdialog *zd, const char *event) {
  if (strcmp(event, "escape") == 0) zd->zstat = zmessage_choose_escape;
  if (zd->zstat != 0) zdialog_close(zd);
  return 0;
}

}  // namespace

char *zdialog_text(GtkWindow *parent, const char *title, const char *initial) {
  if (!on_main_thread()) {
    zappcrash("zdialog_text() called from thread");
    return nullptr;
  }
  return ask_text(parent, title, initial, true);
}

char *zdialog_text1(GtkWindow *parent, const char *title, const char *initial) {
  if (!on_main_thread()) {
    zappcrash("zdialog_text1() called from thread");
    return nullptr;
  }
  return ask_text(parent, title, initial, false);
}

int zmessage_choose(GtkWindow *parent, const char *position, const char *message, ...) {
  va_list args;
  va_start(args, message);
  zdialog *zd = new_choice("zmessage_choose", parent, message, args);
  va_end(args);
  if (!zd) return zmessage_choose_closed;
  zdialog_set_decorated(zd, 0);
  return run_choice(zd, nullptr, position);
}

int zmessage_choose2(GtkWindow *parent, const char *position, const char *message, ...) {
  va_list args;
  va_start(args, message);
  zdialog *zd = new_choice("zmessage_choose2", parent, message, args);
  va_end(args);
  if (!zd) return zmessage_choose_closed;
  g_signal_connect(zd->window, "key-press-event", G_CALLBACK(choose2_key), zd);
  return run_choice(zd, choose2_event, position);
}
