// Popup text window: a modeless zdialog around one text widget, its event
// function with the built-in find dialog, the forwarders to the text
// widget, and command_popup showing a command's output as it comes.

#include "zapp/popup_text.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "zapp/files.h"
#include "zapp/shell.h"
#include "zapp/strings.h"
#include "zapp/threads.h"
#include "zapp/utf8.h"
#include "../widgets/textwin_internal.h"
#include "popup_text_internal.h"

char last_find_text[40] = "";

namespace {

constexpr int max_labels = 5;
constexpr int format_room = write_capacity + 1;

GtkWidget *text_of(zdialog *zd) { return zdialog_widget(zd, "text"); }

// Formats into `out` (format_room bytes) and cuts the text to
// write_capacity - 1 bytes of whole characters; the spare byte lets the
// cut see that the text went on.
void format_text(char *out, const char *format, va_list args) {
  if (vsnprintf(out, format_room, format, args) < 0) out[0] = 0;
  out[utf8_cut(out, write_capacity - 1)] = 0;
}

// The find dialog: each "Find" searches on from the line after the last
// match (at first from the top visible line) and brings the match to the
// top; a miss restarts from the visible top on the next press.
void run_find_dialog(zdialog *zd) {
  zdialog *fd = zdialog_new("find text", GTK_WINDOW(zd->window), "Find", "Cancel", nullptr);
  zdialog_add_widget(fd, "entry", "text", "dialog", last_find_text, "size=20");
  // centred over the text: at the mouse it would cover the buttons that
  // were just clicked
  zdialog_launch(fd, nullptr, "parent");
  int start = -1;
  while (zdialog_await(fd) == 1) {
    fd->zstat = 0;
    if (!zdialog_valid_quiet(zd)) break;   // the popup was freed meanwhile
    const char *typed = zdialog_get(fd, "text");
    if (!typed) typed = "";
    strcopy_bounded(last_find_text, typed, utf8_cut(typed, sizeof last_find_text - 1) + 1);
    if (start == -1) {
      int bottom = 0;
      start = 0;
      popup_text_visible_lines(zd, start, bottom);
    }
    int line = popup_text_find(zd, last_find_text, start);
    if (line >= 0) {
      popup_text_scroll_top(zd, line);
      start = line + 1;
    } else {
      start = -1;
    }
  }
  zdialog_free(fd);
}

int popup_text_event(zdialog *zd, const char *event) {
  if (strcmp(event, "focus") == 0) return 0;
  if (zd->zstat != 0) {   // closed by the window manager
    zdialog_free(zd);
    return 0;
  }
  if (strcmp(event, "OK") == 0 || strcmp(event, "escape") == 0) {
    zdialog_show(zd, 0);
    return 0;
  }
  if (strcmp(event, "Cancel") == 0) {
    zdialog_free(zd);
    return 0;
  }
  if (strcmp(event, "Find") == 0) {
    run_find_dialog(zd);
    return 0;
  }
  if (zd->text_func) zd->text_func(text_of(zd), -1, -1, static_cast<unsigned char>(event[0]));
  return 0;
}

// Timer of popup_text_close: closes the popup if it is still the same one.
struct close_request {
  zdialog *zd;
  int serial;
};

gboolean close_timer(gpointer data) {
  auto *request = static_cast<close_request *>(data);
  if (zdialog_valid_quiet(request->zd) && request->zd->serial == request->serial) zdialog_close(request->zd);
  delete request;
  return G_SOURCE_REMOVE;
}

constexpr size_t chunk_bytes = 16 << 10;   // shown at once between two passes of the event loop (about 20 ms)
constexpr auto idle_wait = std::chrono::milliseconds(10);

}  // namespace

// Adds one output line as the popup shows it: a line longer than the
// popup's text buffer goes in pieces of whole characters, each with its
// own line end (cut by the buffer, the line end would be lost and the next
// line joined to this one).
void command_popup_add_line(std::string &out, const char *line) {
  size_t size = strlen(line), start = 0;
  const size_t most = write_capacity - 2;
  do {
    size_t piece = utf8_cut(line + start, most);
    if (piece == 0) piece = std::min(size - start, most);
    out.append(line + start, piece);
    out += '\n';
    start += piece;
  } while (start < size);
}

command_feed::command_feed(FILE *pipe, size_t limit) : limit_(limit), reader_(&command_feed::read_pipe, this, pipe) {}

command_feed::~command_feed() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  room_.notify_one();
  reader_.join();
}

void command_feed::read_pipe(FILE *pipe) {
  char line[1000];
  std::string lines;
  while (read_line_trimmed(line, sizeof line, pipe, 0)) {
    command_popup_add_line(lines, line);
    {
      std::unique_lock<std::mutex> hold(lock_);
      room_.wait(hold, [&] { return text_.size() < limit_ || closing_; });
      if (!closing_) text_ += lines;
    }
    lines.clear();
    arrived_.notify_one();
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }
  arrived_.notify_one();
}

bool command_feed::take(std::string &batch, std::chrono::milliseconds wait) {
  bool done;
  batch.clear();
  {
    std::unique_lock<std::mutex> hold(lock_);
    if (text_.empty() && !done_) arrived_.wait_for(hold, wait);
    batch.swap(text_);
    done = done_;
  }
  room_.notify_one();
  return done;
}

namespace {

// Shows a batch of whole lines in chunks of about chunk_bytes, each
// followed by one scroll to the end and one pass of the event loop, so a
// click is served between two chunks. Stops when the popup is gone.
void show_batch(zdialog *zd, const std::string &batch) {
  size_t start = 0;
  while (start < batch.size() && zdialog_valid_quiet(zd)) {
    size_t end = batch.size();
    if (end - start > chunk_bytes) {
      end = batch.find('\n', start + chunk_bytes);
      end = end == std::string::npos ? batch.size() : end + 1;
    }
    textwin_append_text(text_of(zd), 0, batch.data() + start, end - start, true);
    start = end;
  }
}

}  // namespace

zdialog *popup_text_open(const char *title, GtkWindow *parent, int width, int height, int header,
                         textwin_event_func text_func, ...) {
  const char *labels[max_labels];
  int count = 0;
  va_list args;
  va_start(args, text_func);
  while (count < max_labels) {
    const char *label = va_arg(args, const char *);
    if (!label) break;
    labels[count++] = label;
  }
  va_end(args);

  zdialog *zd = zdialog_new(title, parent, nullptr);
  if (header) {
    zdialog_add_widget(zd, "text", "header", "dialog");
    zdialog_add_widget(zd, "hsep", "hsep", "dialog");
  }
  zdialog_add_widget(zd, "scrwin", "scroll", "dialog", nullptr, "expand");
  zdialog_add_widget(zd, "text", "text", "scroll", nullptr, "expand");
  if (count > 0) {
    zdialog_add_widget(zd, "hbox", "hbbutn", "dialog");
    zdialog_add_widget(zd, "label", "space", "hbbutn", nullptr, "expand");
    for (int i = 0; i < count; i++) zdialog_add_widget(zd, "button", labels[i], "hbbutn", labels[i], "space=5");
  }
  zdialog_resize(zd, width, height);
  zdialog_launch(zd, popup_text_event, "save");
  if (header) gtk_widget_hide(zdialog_widget(zd, "header"));

  GtkWidget *text = text_of(zd);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
  gtk_widget_grab_focus(text);
  textwin_set_eventfunc(text, text_func);
  zd->text_func = text_func;
  return zd;
}

void popup_text_header(zdialog *zd, int bold, const char *format, ...) {
  char text[format_room];
  va_list args;
  va_start(args, format);
  format_text(text, format, args);
  va_end(args);
  GtkWidget *header = zdialog_widget(zd, "header");
  if (!header) return;
  textwin_append(header, bold, "%s", text);
  gtk_widget_show(header);
}

void popup_text_append(zdialog *zd, int bold, const char *format, ...) {
  char text[format_room];
  va_list args;
  va_start(args, format);
  format_text(text, format, args);
  va_end(args);
  textwin_append(text_of(zd), bold, "%s", text);
}

void popup_text_append_scroll(zdialog *zd, int bold, const char *format, ...) {
  char text[format_room];
  va_list args;
  va_start(args, format);
  format_text(text, format, args);
  va_end(args);
  textwin_append_scroll(text_of(zd), bold, "%s", text);
}

void popup_text_insert(zdialog *zd, int bold, int line, const char *format, ...) {
  char text[format_room];
  va_list args;
  va_start(args, format);
  format_text(text, format, args);
  va_end(args);
  textwin_insert(text_of(zd), bold, line, "%s", text);
}

void popup_text_replace(zdialog *zd, int bold, int line, const char *format, ...) {
  char text[format_room];
  va_list args;
  va_start(args, format);
  format_text(text, format, args);
  va_end(args);
  textwin_replace(text_of(zd), bold, line, "%s", text);
}

void popup_text_clear(zdialog *zd) { textwin_clear(text_of(zd)); }
void popup_text_clear_from(zdialog *zd, int line) { textwin_clear_from(text_of(zd), line); }
void popup_text_delete(zdialog *zd, int line) { textwin_delete(text_of(zd), line); }
int popup_text_find(zdialog *zd, const char *text, int start_line) {
  return textwin_find(text_of(zd), text, start_line);
}
void popup_text_insert_image(zdialog *zd, int line, GdkPixbuf *pixbuf) {
  textwin_insert_image(text_of(zd), line, pixbuf);
}
void popup_text_scroll(zdialog *zd, int line) { textwin_scroll(text_of(zd), line); }
void popup_text_scroll_top(zdialog *zd, int line) { textwin_scroll_top(text_of(zd), line); }
void popup_text_visible_lines(zdialog *zd, int &top, int &bottom) {
  textwin_visible_lines(text_of(zd), top, bottom);
}
char *popup_text_line_text(zdialog *zd, int line, int strip) { return textwin_line_text(text_of(zd), line, strip); }
char *popup_text_word_at(zdialog *zd, int line, int position, const char *delimiters, char &end) {
  return textwin_word_at(text_of(zd), line, position, delimiters, end);
}
void popup_text_highlight_line(zdialog *zd, int line) { textwin_highlight_line(text_of(zd), line); }
void popup_text_highlight_word(zdialog *zd, int line, int offset, int length) {
  textwin_highlight_word(text_of(zd), line, offset, length);
}
void popup_text_underline_word(zdialog *zd, int line, int offset, int length) {
  textwin_underline_word(text_of(zd), line, offset, length);
}
void popup_text_bold_word(zdialog *zd, int line, int offset, int length) {
  textwin_bold_word(text_of(zd), line, offset, length);
}
void popup_text_font_attributes(zdialog *zd) { textwin_font_attributes(text_of(zd)); }
void popup_text_top(zdialog *zd) { textwin_scroll(text_of(zd), 0); }
void popup_text_bottom(zdialog *zd) { textwin_scroll(text_of(zd), 999999); }

void popup_text_close(zdialog *zd, int seconds) {
  if (seconds > 0) {
    if (!zdialog_valid(zd)) return;
    g_timeout_add(static_cast<guint>(seconds) * 1000, close_timer, new close_request{zd, zd->serial});
    return;
  }
  zdialog_free(zd);
}

int command_popup(const char *command, int width, int height, GtkWindow *parent, int top) {
  zlog(1, "run command: %s \n", command);
  zdialog *zd = popup_text_open(command, parent, width, height, 0, nullptr, "Find", "Cancel", nullptr);
  FILE *pipe = popen(command, "r");
  if (!pipe) return 1;

  // A reader thread waits for the output, so the windows stay alive even
  // while the command is silent; the main thread shows what arrived
  // together in one piece with one scroll, and keeps taking (and, once the
  // user cancelled, dropping) the output until the command ends.
  std::string batch;
  {
    command_feed feed(pipe);
    for (;;) {
      bool done = feed.take(batch, idle_wait);
      if (!batch.empty() && zdialog_valid_quiet(zd)) show_batch(zd, batch);
      else pump_ui_events(0);
      if (done) break;   // the end counts once all before it is shown
    }
  }
  pclose(pipe);
  if (top && zdialog_valid_quiet(zd)) popup_text_top(zd);
  return 0;
}
