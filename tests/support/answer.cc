// AnswerWindow: a timer-driven answer to a modal window (see answer.h).

#include "answer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui_driver.h"

// The deadline is a microsecond time on the monotonic clock. The window is polled every 20 ms.
AnswerWindow::AnswerWindow(std::string title, std::function<void(GtkWindow *)> action, double timeout_seconds)
    : title_(std::move(title)), action_(std::move(action)),
      deadline_(g_get_monotonic_time() + static_cast<gint64>(timeout_seconds * G_USEC_PER_SEC)) {
  source_ = g_timeout_add(20, tick, this);
}

// Removes the poll if it is still pending. tick sets source_ to 0 whenever it ends itself, so the
// source is never removed twice.
AnswerWindow::~AnswerWindow() {
  if (source_) g_source_remove(source_);
}

gboolean AnswerWindow::tick(gpointer data) {
  auto *self = static_cast<AnswerWindow *>(data);
  GtkWindow *window = ui_find_window(self->title_.c_str());
  // The window is answered only once it is mapped. answered_ is set before the action runs, and
  // the main loop runs for 0.1 s first.
  if (window && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    self->answered_ = true;
    self->source_ = 0;
    ui_run_for(0.1);
    self->action_(window);
    return G_SOURCE_REMOVE;
  }
  // Once the deadline has passed, the poll stops without answering.
  if (g_get_monotonic_time() > self->deadline_) {
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

DialogWatchdog::DialogWatchdog(std::string title, double seconds) : title_(std::move(title)) {
  source_ = g_timeout_add(static_cast<guint>(seconds * 1000), expire, this);
}

DialogWatchdog::~DialogWatchdog() {
  if (source_) g_source_remove(source_);
}

// Sets zstat to -99 on every open dialog with the title, so a wait that is still running ends.
gboolean DialogWatchdog::expire(gpointer data) {
  auto *self = static_cast<DialogWatchdog *>(data);
  for (int i = 0; i < zdialog_count; i++)
    if (strcmp(zdialog_list[i]->title, self->title_.c_str()) == 0) zdialog_list[i]->zstat = -99;
  self->source_ = 0;
  return G_SOURCE_REMOVE;
}

// A linear search of zdialog_list. It returns nullptr when no dialog owns the window.
zdialog *dialog_of(GtkWindow *window) {
  for (int i = 0; i < zdialog_count; i++)
    if (zdialog_list[i]->window == GTK_WIDGET(window)) return zdialog_list[i];
  return nullptr;
}

namespace user {

// Fails the current test if the window has no button with that label.
Act press(const char *button) {
  return {button, [button](GtkWindow *w) {
            GtkWidget *b = ui_find_button(GTK_WIDGET(w), button);
            ASSERT_NE(b, nullptr) << "no button " << button;
            ui_click(b);
          }};
}

Act key(const char *name, guint keyval, GdkModifierType modifiers) {
  return {name, [keyval, modifiers](GtkWindow *w) { ui_key(GTK_WIDGET(w), keyval, modifiers); }};
}

Act keys(const char *name, std::vector<guint> keyvals) {
  return {name, [keyvals](GtkWindow *w) {
            for (guint k : keyvals) ui_key(GTK_WIDGET(w), k);
          }};
}

const Act escape = key("Escape", GDK_KEY_Escape);
const Act wm_close = {"window close", [](GtkWindow *w) { ui_wm_close(w); }};

}  // namespace user
