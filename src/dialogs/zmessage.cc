// Message boxes: the OK box, the yes/no question and the posted notes,
// each a small zdialog with one label. Off main_thread the OK box and the
// plain note fall back to the external message program.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "zapp/dialog.h"
#include "zapp/popups.h"
#include "zapp/process.h"
#include "zapp/prompts.h"
#include "zapp/utf8.h"
#include "zmessage_internal.h"

post_timer_slot post_timers[2][post_timer_slots];
int post_timer_index[2] = {0, 0};

namespace {

// Formats a message into `capacity` bytes. A longer text is cut before the
// character that would not fit whole, so GTK is never handed half a
// character (it would refuse the whole text).
void format_message(char *message, size_t capacity, const char *format, va_list args) {
  std::string whole(capacity + 1, '\0');
  vsnprintf(whole.data(), capacity + 1, format, args);
  size_t keep = utf8_cut(whole.c_str(), capacity - 1);
  memcpy(message, whole.c_str(), keep);
  message[keep] = 0;
}

// The one-label body shared by every box: "hb1" holding "lab1".
void add_message_label(zdialog *zd, const char *text) {
  zdialog_add_widget(zd, "hbox", "hb1", "dialog", nullptr, "space=3");
  zdialog_add_widget(zd, "label", "lab1", "hb1", text, "space=5");
}

// Runs a modal box made by zdialog_new with its completion buttons: adds
// the label, sizes, launches over the parent (or the screen), waits and
// frees it. `status` receives zdialog_await's result; returns the free's.
int run_modal_box(zdialog *zd, GtkWindow *parent, const char *text, int *status) {
  add_message_label(zd, text);
  zdialog_resize(zd, 200, 0);
  zdialog_set_modal(zd);
  zdialog_launch(zd, nullptr, parent ? "parent" : "desktop");
  zdialog_present(zd);
  *status = zdialog_await(zd);
  return zdialog_free(&zd);
}

// One-shot GLib timer of a self-closing note; `data` is its ring slot.
gboolean post_timer_expired(gpointer data) {
  auto *slot = static_cast<post_timer_slot *>(data);
  if (zdialog_valid_quiet(slot->note, "post") && slot->note->serial == slot->serial) zdialog_free(&slot->note);
  return G_SOURCE_REMOVE;
}

// Shows a note built from `text` (already formatted) and starts its
// timer in ring `ring` when `seconds` is not 0.
zdialog *show_note(GtkWindow *parent, const char *position, int seconds, const char *text, int ring) {
  zdialog *zd = zdialog_new("post", parent, nullptr);
  add_message_label(zd, text);
  zdialog_set_decorated(zd, 0);
  zdialog_launch(zd, nullptr, position);
  zdialog_present(zd);
  if (parent) gtk_window_present(parent);
  if (seconds) {
    int &index = post_timer_index[ring];
    if (++index >= post_timer_slots) index = 0;
    post_timer_slot &slot = post_timers[ring][index];
    slot.note = zd;
    slot.serial = zd->serial;
    g_timeout_add_seconds(seconds, post_timer_expired, &slot);
  }
  return zd;
}

void show_prompt_message(const char *text) { zmessage_OK(main_window, "%s", text); }
// A question from another thread cannot be shown (GTK is main-thread
// only) and must not end the process as zmessageYN would: it is logged and
// answered no, as the runtime's own fallback does.
int ask_prompt_yes_no(const char *question) {
  if (!on_main_thread()) {
    zlog(1, "%s \n", question);
    return 0;
  }
  return zmessageYN(main_window, "%s", question);
}

}  // namespace

void install_dialog_prompts() {
  prompt_hooks current = installed_prompt_hooks();
  if (current.message || current.yes_no) return;  // an application's own hooks stay
  install_prompt_hooks({show_prompt_message, ask_prompt_yes_no});
}

int zmessage_OK(GtkWindow *parent, const char *format, ...) {
  char message[1000];
  va_list args;
  va_start(args, format);
  format_message(message, sizeof message, format, args);
  va_end(args);
  zlog(1, "%s \n", message);

  if (!on_main_thread()) {
    xmessage_popup(message);
    return 0;
  }

  int status = 0;
  return run_modal_box(zdialog_new("ACK", parent, "OK", nullptr), parent, message, &status);
}

int zmessageYN(GtkWindow *parent, const char *format, ...) {
  char message[500];
  va_list args;
  va_start(args, format);
  format_message(message, sizeof message, format, args);
  va_end(args);
  zlog(1, "%s \n", message);

  if (!on_main_thread()) {
    zappcrash("zmessageYN() called from thread");
    return 0;
  }

  int status = 0;
  run_modal_box(zdialog_new("YN", parent, "Yes", "No", nullptr), parent, message, &status);
  return status == 1 ? 1 : 0;
}

zdialog *zmessage_post(GtkWindow *parent, const char *position, int seconds, const char *format, ...) {
  char message[1000];
  va_list args;
  va_start(args, format);
  format_message(message, sizeof message, format, args);
  va_end(args);
  zlog(1, "%s \n", message);

  if (!on_main_thread()) {
    xmessage_popup(message);
    return nullptr;
  }
  return show_note(parent, position, seconds, message, 0);
}

zdialog *zmessage_post_bold(GtkWindow *parent, const char *position, int seconds, const char *format, ...) {
  char message[400];
  va_list args;
  va_start(args, format);
  format_message(message, sizeof message, format, args);
  va_end(args);
  zlog(1, "%s \n", message);

  if (!on_main_thread()) return nullptr;

  char markup[460];
  snprintf(markup, sizeof markup, "<span font=\"bold\" color=\"red\">%s</span>", message);
  return show_note(parent, position, seconds, markup, 1);
}
