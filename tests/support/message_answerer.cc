// Message-box answerer for GUI tests: a GLib timer inside the box's own
// wait finds the box by title and presses its button.

#include "message_answerer.h"

#include <gtk/gtk.h>

#include <cstring>

#include "ui_driver.h"
#include "zapp/dialog.h"

namespace {

constexpr guint poll_ms = 30;
constexpr gint64 give_up_us = 10 * G_USEC_PER_SEC;
constexpr int zstat_forced = -99;

std::string first_label(GtkWidget *window) {
  std::string text;
  ui_find_widget(window, [&](GtkWidget *w) {
    if (!GTK_IS_LABEL(w)) return false;
    text = gtk_label_get_text(GTK_LABEL(w));
    return true;
  });
  return text;
}

}  // namespace

MessageAnswerer::MessageAnswerer(const char *title, const char *button) : title_(title), button_(button) {
  // Polls every 30 ms on the default main context, so tick only runs while something, such as
  // zdialog_await, runs the GLib loop.
  source_ = g_timeout_add(poll_ms, tick, this);
}

// Removing the source first keeps tick from running later with a dangling this.
MessageAnswerer::~MessageAnswerer() { g_source_remove(source_); }

gboolean MessageAnswerer::tick(gpointer data) {
  auto *self = static_cast<MessageAnswerer *>(data);
  zdialog *box = nullptr;
  // When several boxes share the title, the last one in zdialog_list is taken.
  for (int i = 0; i < zdialog_count; i++)
    if (strcmp(zdialog_list[i]->title, self->title_.c_str()) == 0) box = zdialog_list[i];
  // Waits until the box has its first widget and its window is mapped, so the button exists and
  // the click reaches it.
  if (!box || !box->widgets[0].widget || !gtk_widget_get_mapped(box->window)) return G_SOURCE_CONTINUE;
  // A serial not seen before marks a new box: record when it was answered and its label, then
  // press the button.
  if (box->serial != self->seen_serial_) {
    self->seen_serial_ = box->serial;
    self->answered_at_ = g_get_monotonic_time();
    self->texts.push_back(first_label(box->window));
    GtkWidget *button = ui_find_button(box->window, self->button_.c_str());
    if (button) gtk_button_clicked(GTK_BUTTON(button));
  } else if (g_get_monotonic_time() - self->answered_at_ > give_up_us) {
    box->zstat = zstat_forced;
  }
  return G_SOURCE_CONTINUE;
}
