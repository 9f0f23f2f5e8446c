// AnswerWindow: a timer-driven answer to a modal window (see answer.h).

#include "answer.h"

#include "ui_driver.h"

AnswerWindow::AnswerWindow(std::string title, std::function<void(GtkWindow *)> action, double timeout_seconds)
    : title_(std::move(title)), action_(std::move(action)),
      deadline_(g_get_monotonic_time() + static_cast<gint64>(timeout_seconds * G_USEC_PER_SEC)) {
  source_ = g_timeout_add(20, tick, this);
}

AnswerWindow::~AnswerWindow() {
  if (source_) g_source_remove(source_);
}

gboolean AnswerWindow::tick(gpointer data) {
  auto *self = static_cast<AnswerWindow *>(data);
  GtkWindow *window = ui_find_window(self->title_.c_str());
  if (window && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    self->answered_ = true;
    self->source_ = 0;
    ui_run_for(0.1);
    self->action_(window);
    return G_SOURCE_REMOVE;
  }
  if (g_get_monotonic_time() > self->deadline_) {
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}
