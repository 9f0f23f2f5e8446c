// The help-document viewer: loads a document into a popup text window,
// keeps the window for reuse, and turns clicks and keys into topic jumps,
// history steps, scrolling and opened web addresses.

#include <cerrno>
#include <cstring>

#include "zapp/process.h"
#include "zapp/dialog.h"
#include "zapp/popup_text.h"
#include "zapp/shell.h"
#include "zapp/strings.h"
#include "zapp/textwin.h"
#include "zapp/utf8.h"
#include "zapp/viewers.h"
#include "help_viewer_internal.h"

zdialog *help_window = nullptr;
int help_current_line = 0;
int help_history[help_history_max] = {};
int help_history_index = 0;

namespace {

constexpr int path_bytes = 200;        // document path, at most 199 bytes
constexpr int topic_name_bytes = 50;   // a requested topic is cut to 49 bytes
constexpr int click_position_max = 198;

// Writes the document's lines into the popup as the reader reports them.
// Consecutive lines of the same font go in together, up to what one
// popup_text_append takes, so the text widget makes one font tag per run
// of lines instead of one per line: the shown text and fonts are the same.
class window_sink : public help_doc_sink {
public:
  explicit window_sink(zdialog *zd) : zd_(zd) {}
  ~window_sink() override { flush(); }

  void topic_line(int, const char *text) override { add(1, text); }

  void text_line(int, const char *shown) override { add(0, shown); }

  void image_line(int line, const std::vector<std::string> &names) override {
    flush();
    for (const std::string &name : names) {
      popup_text_append(zd_, 0, "   ");
      GdkPixbuf *image = help_load_image(name.c_str());
      if (!image) {
        zlog(1, "cannot load image file: %s \n", name.c_str());
        continue;
      }
      popup_text_insert_image(zd_, line, image);  // the line being built is the last one
      g_object_unref(image);
    }
    popup_text_append(zd_, 0, "\n");
  }

  // Appends what is pending.
  void flush() {
    if (pending_.empty()) return;
    popup_text_append(zd_, pending_bold_, "%s", pending_.c_str());
    pending_.clear();
  }

private:
  static constexpr size_t batch_bytes = 998;  // popup_text_append keeps 998 bytes

  // A window line: the shown text, a blank and the line end.
  void add(int bold, const char *text) {
    size_t length = strlen(text) + 2;
    if (bold != pending_bold_ || pending_.size() + length > batch_bytes) flush();
    pending_bold_ = bold;
    pending_ += text;
    pending_ += " \n";
  }

  zdialog *zd_;
  std::string pending_;    // whole lines not yet appended
  int pending_bold_ = 0;   // their font
};

// Steps 3 to 8 of showing a document: reads it into a new popup window.
void load_document(GtkWindow *parent, const char *doc_name) {
  char path[path_bytes];
  snprintf(path, sizeof path, "%s/%s", data_folder, doc_name);
  FILE *file = fopen(path, "r");
  if (!file) zexit("%s %s \n", path, strerror(errno));

  help_window = popup_text_open(doc_name, parent, 999, 700, 0, help_event, "<", ">", "Find", "OK", nullptr);
  if (!help_window) zexit("cannot open docfile window \n");
  popup_text_font_attributes(help_window);
  // read-only text: a blinking cursor would suggest it can be edited
  if (GtkWidget *text = zdialog_widget(help_window, "text"))
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text), FALSE);
  zdialog_show(help_window, 0);

  window_sink sink(help_window);
  help_read_status status = help_doc_read(file, &sink);
  sink.flush();
  fclose(file);
  if (status == help_read_too_many_topics) zexit("exceed %d topics \n", help_topics_max);
  if (status == help_read_too_many_markups) zexit("exceed %d markups \n", help_markups_max);

  for (const help_span &span : help_underlines)
    popup_text_underline_word(help_window, span.line, span.position, span.length);
  for (const help_span &span : help_bolds)
    popup_text_bold_word(help_window, span.line, span.position, span.length);
  for (const help_link &link : help_links)
    popup_text_underline_word(help_window, link.line, link.position, link.length);
  help_resolve_links();
  // The window is hidden while it is filled; GTK measures its text in idle
  // time, which the caller's own event processing runs once the window is
  // shown. Draining those events here would lay out the whole document
  // before its first screen appears.
}

// Scrolls `line` to the top of the help window.
void show_line_at_top(GtkWidget *widget, int line) {
  help_current_line = line;
  textwin_scroll_top(widget, line);
}

void go_back(GtkWidget *widget) {
  help_history[help_history_index] = help_current_line;
  if (help_history_index > 0) help_history_index--;
  show_line_at_top(widget, help_history[help_history_index]);
}

void go_forward(GtkWidget *widget) {
  help_history[help_history_index] = help_current_line;
  if (help_history_index < help_history_max - 1) {
    help_history_index++;
    help_current_line = help_history[help_history_index];
  }
  show_line_at_top(widget, help_current_line);
}

// A navigation key (key value 0xfd00 or above): the text widget's own key
// rules; keys other than the six scrolling keys leave the view alone.
void navigate(GtkWidget *widget, int key) {
  int target = textwin_navigation_target(widget, key);
  if (target < 0) return;
  help_current_line = target;
  textwin_scroll(widget, help_current_line);
}

// Jumps to the target of `link`, recording where the reader was.
void follow_link(GtkWidget *widget, const help_link &link, int top) {
  show_line_at_top(widget, link.target);
  if (help_history_index == help_history_max - 1) {
    for (int i = 1; i < help_history_max; i++) help_history[i - 1] = help_history[i];
    help_history_index = help_history_max - 2;
  }
  help_history[help_history_index] = top;
  help_history_index++;
  help_history[help_history_index] = link.target;
}

// A left click at character `position` of `line`.
void click(GtkWidget *widget, int line, int position, int top) {
  char *text = textwin_line_text(widget, line, 1);
  if (!text) return;
  // clicks report characters; links are measured in bytes of the shown line
  int byte_position = utf8_offset(text, position);
  if (byte_position < 0) byte_position = static_cast<int>(strlen(text));

  for (const help_link &link : help_links) {
    if (link.line != line) continue;
    if (byte_position < link.position || byte_position > link.position + link.length) continue;
    zmem_free(text);
    follow_link(widget, link, top);
    return;
  }

  std::string word = help_word_at(text, byte_position);
  zmem_free(text);
  if (word.compare(0, 4, "http") == 0) open_web_page(word.c_str());
}

}  // namespace

void show_help_doc(GtkWindow *parent, const char *doc_name, const char *topic) {
  if (topic && strcmp(topic, "validate") == 0) {
    help_doc_audit(doc_name);
    return;
  }

  if (!zdialog_valid_quiet(help_window, doc_name)) load_document(parent, doc_name);

  help_current_line = 0;
  if (topic) {
    char name[topic_name_bytes];
    strcopy_bounded(name, topic, sizeof name);
    int line = help_find_topic(name);
    if (line >= 0) help_current_line = line;
    else zlog(1, "topic not found: %s %s \n", topic, name);
  }
  popup_text_scroll_top(help_window, help_current_line);
  zdialog_show(help_window, 1);
}

int help_event(GtkWidget *widget, int line, int position, int key) {
  gtk_widget_grab_focus(widget);
  int top = 0, bottom = 0;
  textwin_visible_lines(widget, top, bottom);

  if (key == '<' || key == GDK_KEY_Left) {
    go_back(widget);
    return 0;
  }
  if (key == '>' || key == GDK_KEY_Right) {
    go_forward(widget);
    return 0;
  }
  if (key == 'F' || key == 'f') {
    zdialog_post_event(help_window, "Find");
    return 0;
  }
  if (key >= 0xfd00) {
    navigate(widget, key);
    return 0;
  }
  if (line < 0 || position < 0 || position > click_position_max) return 0;
  click(widget, line, position, top);
  return 0;
}
