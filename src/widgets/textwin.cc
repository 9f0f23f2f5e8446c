// Scrolling text widget: line-oriented operations over a GtkTextView and
// its buffer (the view and its buffer hold all the state), its key and click handler,
// saving the text to a file, and the draw_context frame pair.

#include "zapp/textwin.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "zapp/files.h"
#include "zapp/process.h"
#include "zapp/popups.h"
#include "zapp/shell.h"
#include "zapp/strings.h"
#include "zapp/utf8.h"
#include "textwin_internal.h"

namespace {

constexpr int format_capacity = 1999;   // formatted text including its NUL
constexpr int last_line = 999999;       // "the end" for scrolling callers

// The shared arrow cursor, created on the first event of any text widget
// and kept for the life of the process.
GdkCursor *arrow_cursor = nullptr;

GtkTextBuffer *buffer_of(GtkWidget *widget) {
  if (!widget || !GTK_IS_TEXT_VIEW(widget)) return nullptr;
  return gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
}

// Expands format, cut to format_capacity - 1 bytes without splitting a
// UTF-8 character (utf8_cut), and any invalid byte
// sequence becomes U+FFFD, because the GTK buffer refuses invalid UTF-8
// and would insert nothing at all. Returns the owned GLib string to insert
// (g_free), never null.
char *expand_format(const char *format, va_list args) {
  char out[format_capacity + 1];   // the spare byte lets the cut see that the text went on
  if (vsnprintf(out, sizeof out, format, args) < 0) out[0] = 0;
  size_t length = utf8_cut(out, format_capacity - 1);
  out[length] = 0;
  if (g_utf8_validate(out, length, nullptr)) return g_strndup(out, length);
  return g_utf8_make_valid(out, length);
}

// The text tags of one buffer, one per distinct set of attributes and
// reused by every piece and mark, because GtkTextBuffer's work per insert
// grows with the number of tags in its table. Which one wins where they
// overlap is fixed by explicit priorities and by the rules of the callers
// below, so that the text shows as if each application had its own newer
// tag:
// - piece fonts rank lowest (each new one is moved to priority 0);
// - bold words rank above every piece font, and a bold word replaces any
//   other bold word's font on its range;
// - the attribute colours and the underline set nothing the others set.
// Text inserted inside a tagged range takes that tag (GTK's rule); a new
// piece keeps only the colours tag of what it was inserted into, the one
// an older single-use tag could have spanned across a line start.
// Owned by the buffer (object data); the tags belong to its tag table.
struct tag_set {
  std::map<std::string, GtkTextTag *> pieces;    // font name -> piece font tag
  std::map<std::string, GtkTextTag *> emphasis;  // font name -> bold word tag
  GtkTextTag *underline = nullptr;
  GtkTextTag *colours = nullptr;                 // black on white

  GtkTextTag *piece(GtkTextBuffer *buffer, const char *font) {
    GtkTextTag *&tag = pieces[font];
    if (!tag) {
      tag = gtk_text_buffer_create_tag(buffer, nullptr, "font", font, nullptr);
      gtk_text_tag_set_priority(tag, 0);
    }
    return tag;
  }
  GtkTextTag *bold_word(GtkTextBuffer *buffer, const char *font) {
    GtkTextTag *&tag = emphasis[font];
    if (!tag) tag = gtk_text_buffer_create_tag(buffer, nullptr, "font", font, nullptr);   // on top
    return tag;
  }
  bool is_font(GtkTextTag *tag) const {
    auto holds = [tag](const auto &table) {
      return std::any_of(table.begin(), table.end(), [tag](const auto &entry) { return entry.second == tag; });
    };
    return holds(pieces) || holds(emphasis);
  }
  // Removes every font tag but `keep` from the range.
  void clear_fonts(GtkTextBuffer *buffer, GtkTextTag *keep, const GtkTextIter *from, const GtkTextIter *to) {
    for (const auto *table : {&pieces, &emphasis})
      for (const auto &entry : *table)
        if (entry.second != keep) gtk_text_buffer_remove_tag(buffer, entry.second, from, to);
  }
};
constexpr const char *tag_set_key = "textwin-tags";

tag_set &tags_of(GtkTextBuffer *buffer) {
  auto *tags = static_cast<tag_set *>(g_object_get_data(G_OBJECT(buffer), tag_set_key));
  if (!tags) {
    tags = new tag_set;
    g_object_set_data_full(G_OBJECT(buffer), tag_set_key, tags,
                           [](gpointer data) { delete static_cast<tag_set *>(data); });
  }
  return *tags;
}

// Inserts text at iter (left after the text) in the piece tag of the chosen
// font. Text inserted inside marked ranges drops the fonts and underline it
// took from them: its own font is the newest there, and a bold or
// underlined word never spans a line start, so a range that seems to is
// two words that touch.
void insert_tagged(GtkTextBuffer *buffer, GtkTextIter *iter, int bold, const char *text) {
  tag_set &tags = tags_of(buffer);
  GtkTextTag *tag = tags.piece(buffer, bold ? mono_bold_font : mono_font);
  if (gtk_text_iter_is_end(iter)) {   // nothing spans the end: nothing to take
    gtk_text_buffer_insert_with_tags(buffer, iter, text, -1, tag, nullptr);
    return;
  }
  GtkTextMark *start_mark = gtk_text_buffer_create_mark(buffer, nullptr, iter, TRUE);
  gtk_text_buffer_insert_with_tags(buffer, iter, text, -1, tag, nullptr);
  GtkTextIter start;
  gtk_text_buffer_get_iter_at_mark(buffer, &start, start_mark);
  gtk_text_buffer_delete_mark(buffer, start_mark);
  GSList *taken = gtk_text_iter_get_tags(&start);
  for (GSList *t = taken; t; t = t->next) {
    auto *other = static_cast<GtkTextTag *>(t->data);
    if (other != tag && (other == tags.underline || tags.is_font(other)))
      gtk_text_buffer_remove_tag(buffer, other, &start, iter);
  }
  g_slist_free(taken);
}

// Range of a line: from its start to the start of the next line, or to the
// end of the text for the last line. `line` must be within the text.
void line_range(GtkTextBuffer *buffer, int line, GtkTextIter *start, GtkTextIter *end) {
  gtk_text_buffer_get_iter_at_line(buffer, start, line);
  *end = *start;
  if (!gtk_text_iter_forward_line(end)) gtk_text_buffer_get_end_iter(buffer, end);
}

bool line_exists(GtkTextBuffer *buffer, int line) {
  return line >= 0 && line < gtk_text_buffer_get_line_count(buffer);
}

// Iterators of bytes offset .. offset + length of an existing line, in the
// buffer's own byte indexes (an image counts as its 3-byte placeholder).
// The range is cut to the line and moved to character boundaries, because
// GTK aborts on an index past the line and corrupts itself on one inside a
// character.
void byte_range(GtkTextBuffer *buffer, int line, int offset, int length, GtkTextIter *from, GtkTextIter *to) {
  GtkTextIter start, end;
  line_range(buffer, line, &start, &end);
  char *slice = gtk_text_buffer_get_slice(buffer, &start, &end, TRUE);
  int size = static_cast<int>(strlen(slice));
  auto snap = [&](int at) {
    if (at < 0) at = 0;
    if (at > size) at = size;
    return static_cast<int>(utf8_cut(slice, at));
  };
  int a = snap(offset);
  int b = snap(length > 0 ? offset + length : offset);
  if (b < a) b = a;
  g_free(slice);
  // set_line_index cannot reach the position after the line's newline;
  // the range end then is the start of the next line
  auto place = [&](GtkTextIter *iter, int at) {
    *iter = start;
    if (at >= size) *iter = end;
    else gtk_text_iter_set_line_index(iter, at);
  };
  place(from, a);
  place(to, b);
}

// Position of `needle` in `haystack` with ASCII case folding, or null.
// An empty needle matches at the start.
const char *find_folded(const char *haystack, const char *needle) {
  size_t n = strlen(needle);
  for (const char *p = haystack; *p || n == 0; p++) {
    size_t i = 0;
    while (i < n && p[i] && g_ascii_tolower(p[i]) == g_ascii_tolower(needle[i])) i++;
    if (i == n) return p;
    if (!*p) break;
  }
  return nullptr;
}

GtkAdjustment *vertical_adjustment(GtkWidget *widget) {
  return gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(widget));
}

// Marks a byte range of an existing line: in bold (replacing an earlier
// bold word's font there) or underlined.
void mark_word(GtkWidget *widget, int line, int offset, int length, bool bold) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer || !line_exists(buffer, line)) return;
  GtkTextIter from, to;
  byte_range(buffer, line, offset, length, &from, &to);
  tag_set &tags = tags_of(buffer);
  GtkTextTag *tag;
  if (bold) {
    tag = tags.bold_word(buffer, mono_bold_font);
    for (const auto &entry : tags.emphasis)
      if (entry.second != tag) gtk_text_buffer_remove_tag(buffer, entry.second, &from, &to);
  } else {
    if (!tags.underline)
      tags.underline = gtk_text_buffer_create_tag(buffer, nullptr, "underline", PANGO_UNDERLINE_SINGLE, nullptr);
    tag = tags.underline;
  }
  gtk_text_buffer_apply_tag(buffer, tag, &from, &to);
}

// Scrolling to a line. GTK places a scroll requested while the layout of
// newly inserted text is still being validated by estimated line heights
// and then leaves it there (a line appended and scrolled to at once ends
// far from its place), so the same scroll is repeated once the
// validation, which runs at a higher priority, is done. The latest request
// of a view replaces its pending one; the pending record lives as object
// data of the view and goes with it.
struct pending_scroll {
  GtkWidget *view;     // not referenced: the record dies with the view
  GtkTextMark *mark;   // referenced; deleted from its buffer at the end
  bool top;            // scroll_to_mark with top alignment, else onscreen
  guint source;        // idle source, 0 once it ran
};
constexpr const char *pending_scroll_key = "textwin-pending-scroll";

// A scroll starts from where the view is now: an animation still running
// towards an older target is ended first (setting the value without
// animation ends it), because a mark already on screen starts no animation
// of its own and the older one would carry the view away from it.
void scroll_to_mark(GtkWidget *view, GtkTextMark *mark, bool top) {
  if (GtkAdjustment *adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view)))
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment));
  if (top) gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(view), mark, 0.0, TRUE, 0.0, 0.0);
  else gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(view), mark);
}

void release_pending_scroll(gpointer data) {
  auto *pending = static_cast<pending_scroll *>(data);
  if (pending->source) g_source_remove(pending->source);
  if (!gtk_text_mark_get_deleted(pending->mark))
    gtk_text_buffer_delete_mark(gtk_text_mark_get_buffer(pending->mark), pending->mark);
  g_object_unref(pending->mark);
  delete pending;
}

gboolean repeat_scroll(gpointer data) {
  auto *pending = static_cast<pending_scroll *>(data);
  pending->source = 0;
  GtkWidget *view = pending->view;
  if (gtk_widget_get_realized(view) && !gtk_text_mark_get_deleted(pending->mark))
    scroll_to_mark(view, pending->mark, pending->top);
  g_object_set_data(G_OBJECT(view), pending_scroll_key, nullptr);   // releases the record
  return G_SOURCE_REMOVE;
}

// Repeats the scroll to `mark` (owned from here on) once GTK has measured
// the text, replacing the view's earlier pending repeat.
void repeat_later(GtkWidget *widget, GtkTextMark *mark, bool top) {
  auto *pending = new pending_scroll{widget, GTK_TEXT_MARK(g_object_ref(mark)), top, 0};
  pending->source = g_idle_add_full(G_PRIORITY_LOW, repeat_scroll, pending, nullptr);
  g_object_set_data_full(G_OBJECT(widget), pending_scroll_key, pending, release_pending_scroll);
}

// Scrolls `line` (beyond the end: the end of the text) into view, at the
// top when `top`, else just onscreen.
void scroll_to_line(GtkWidget *widget, GtkTextBuffer *buffer, int line, bool top) {
  GtkTextIter iter;
  if (line < gtk_text_buffer_get_line_count(buffer)) gtk_text_buffer_get_iter_at_line(buffer, &iter, line);
  else gtk_text_buffer_get_end_iter(buffer, &iter);
  GtkTextMark *mark = gtk_text_buffer_create_mark(buffer, nullptr, &iter, FALSE);
  scroll_to_mark(widget, mark, top);
  repeat_later(widget, mark, top);
}

// Sets the vertical adjustment to its upper bound, and brings the end of
// the text on screen again once new text is measured (the bound is then
// still an estimate). The mark keeps to the end as text is appended.
void scroll_to_end(GtkWidget *widget) {
  GtkAdjustment *adjustment = vertical_adjustment(widget);
  if (adjustment) gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
  GtkTextBuffer *buffer = buffer_of(widget);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  repeat_later(widget, gtk_text_buffer_create_mark(buffer, nullptr, &end, FALSE), false);
}

}  // namespace

int textwin_navigation_target(GtkWidget *widget, guint keyval) {
  int top = 0, bottom = 0;
  textwin_visible_lines(widget, top, bottom);
  int page = bottom - top - 2;
  if (page < 0) page = 0;
  int target;
  switch (keyval) {
    case GDK_KEY_Up: target = top - 1; break;
    case GDK_KEY_Down: target = bottom + 1; break;
    case GDK_KEY_Page_Up: target = top - page; break;
    case GDK_KEY_Page_Down: target = bottom + page; break;
    case GDK_KEY_Home: target = 0; break;
    case GDK_KEY_End: target = last_line; break;
    default: return -1;
  }
  return target < 0 ? 0 : target;
}

namespace {

// Reports a left click as (line, character offset) to func.
void report_click(GtkWidget *widget, const GdkEventButton *event, textwin_event_func func) {
  int x = static_cast<int>(event->x) - ui_font_size / 2;
  if (x < 0) x = 0;
  int y = static_cast<int>(event->y);
  int bx = 0, by = 0;
  gtk_text_view_window_to_buffer_coords(GTK_TEXT_VIEW(widget), GTK_TEXT_WINDOW_TEXT, x, y, &bx, &by);
  int line = 0, position = 0;
  if (bx != 0 && by != 0) {
    GtkTextIter iter;
    gtk_text_view_get_iter_at_location(GTK_TEXT_VIEW(widget), &iter, bx, by);
    line = gtk_text_iter_get_line(&iter);
    position = gtk_text_iter_get_line_offset(&iter);
  }
  func(widget, line, position, -1);
}

// Appends the valid UTF-8 `text` (a GLib string, freed here) at the end,
// then, when asked and the widget is a text view, scrolls to the end and
// lets the window show it.
void append_valid(GtkWidget *widget, int bold, char *text, bool scroll) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (buffer) {
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    insert_tagged(buffer, &end, bold, text);
  }
  g_free(text);
  if (!buffer || !scroll) return;
  scroll_to_end(widget);
  pump_ui_events(0);
}

}  // namespace

void textwin_clear(GtkWidget *widget) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (buffer) gtk_text_buffer_set_text(buffer, "", -1);
}

void textwin_clear_from(GtkWidget *widget, int line) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer || !line_exists(buffer, line)) return;
  GtkTextIter start, end;
  gtk_text_buffer_get_iter_at_line(buffer, &start, line);
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_delete(buffer, &start, &end);
}

int textwin_line_count(GtkWidget *widget) {
  GtkTextBuffer *buffer = buffer_of(widget);
  return buffer ? gtk_text_buffer_get_line_count(buffer) : 0;
}

void textwin_append(GtkWidget *widget, int bold, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = expand_format(format, args);
  va_end(args);
  append_valid(widget, bold, text, false);
}

void textwin_append_scroll(GtkWidget *widget, int bold, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = expand_format(format, args);
  va_end(args);
  append_valid(widget, bold, text, true);
}

void textwin_append_text(GtkWidget *widget, int bold, const char *text, size_t length, bool scroll) {
  if (!buffer_of(widget)) return;
  char *valid = g_utf8_validate(text, static_cast<gssize>(length), nullptr)
                    ? g_strndup(text, length)
                    : g_utf8_make_valid(text, static_cast<gssize>(length));
  append_valid(widget, bold, valid, scroll);
}

void textwin_insert(GtkWidget *widget, int bold, int line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = expand_format(format, args);
  va_end(args);
  if (GtkTextBuffer *buffer = buffer_of(widget)) {
    int count = gtk_text_buffer_get_line_count(buffer);
    GtkTextIter at;
    if (line < 0) gtk_text_buffer_get_start_iter(buffer, &at);
    else if (line < count - 1) gtk_text_buffer_get_iter_at_line(buffer, &at, line + 1);
    else gtk_text_buffer_get_end_iter(buffer, &at);
    insert_tagged(buffer, &at, bold, text);
  }
  g_free(text);
}

void textwin_replace(GtkWidget *widget, int bold, int line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = expand_format(format, args);
  va_end(args);
  GtkTextBuffer *buffer = buffer_of(widget);
  if (buffer) {
    int count = gtk_text_buffer_get_line_count(buffer);
    if (line < 0) line = count + line - 1;
    if (line >= count) line = count - 1;
    if (line >= 0) {
      GtkTextIter start, end;
      line_range(buffer, line, &start, &end);
      gtk_text_buffer_delete(buffer, &start, &end);
      gtk_text_buffer_get_iter_at_line(buffer, &start, line);
      insert_tagged(buffer, &start, bold, text);
    }
  }
  g_free(text);
}

void textwin_delete(GtkWidget *widget, int line) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer || !line_exists(buffer, line)) return;
  GtkTextIter start, end;
  line_range(buffer, line, &start, &end);
  gtk_text_buffer_delete(buffer, &start, &end);
}

int textwin_find(GtkWidget *widget, const char *string, int start_line) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer || !string) return -1;
  int count = gtk_text_buffer_get_line_count(buffer);
  if (count == 0) return -1;
  if (start_line < 0 || start_line >= count) start_line = 0;
  int line = start_line;
  do {
    GtkTextIter start, end;
    line_range(buffer, line, &start, &end);
    // the slice keeps an image's placeholder so byte offsets match the buffer
    char *text = gtk_text_buffer_get_slice(buffer, &start, &end, TRUE);
    const char *match = find_folded(text, string);
    if (match) {
      int offset = static_cast<int>(match - text);
      g_free(text);
      GtkTextIter from, to;
      byte_range(buffer, line, offset, static_cast<int>(strlen(string)), &from, &to);
      gtk_text_buffer_select_range(buffer, &from, &to);
      return line;
    }
    g_free(text);
    line = (line + 1) % count;
  } while (line != start_line);
  return -1;
}

void textwin_insert_image(GtkWidget *widget, int line, GdkPixbuf *pixbuf) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer || !pixbuf) return;
  int count = gtk_text_buffer_get_line_count(buffer);
  GtkTextIter at;
  if (line < count - 1) gtk_text_buffer_get_iter_at_line(buffer, &at, line < 0 ? 0 : line + 1);
  else gtk_text_buffer_get_end_iter(buffer, &at);
  gtk_text_buffer_insert_pixbuf(buffer, &at, pixbuf);
}

void textwin_scroll(GtkWidget *widget, int line) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer) return;
  if (line < 0) {
    pump_ui_events(0);
    scroll_to_end(widget);
    return;
  }
  scroll_to_line(widget, buffer, line, false);
}

void textwin_scroll_top(GtkWidget *widget, int line) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer) return;
  scroll_to_line(widget, buffer, line < 0 ? 0 : line, true);
}

void textwin_visible_lines(GtkWidget *widget, int &top, int &bottom) {
  if (!buffer_of(widget)) return;
  GtkTextView *view = GTK_TEXT_VIEW(widget);
  GdkRectangle rect;
  gtk_text_view_get_visible_rect(view, &rect);
  GtkTextIter iter;
  gtk_text_view_get_line_at_y(view, &iter, rect.y, nullptr);
  top = gtk_text_iter_get_line(&iter);
  gtk_text_view_get_line_at_y(view, &iter, rect.y + rect.height, nullptr);
  bottom = gtk_text_iter_get_line(&iter) - 1;
}

char *textwin_line_text(GtkWidget *widget, int line, int strip) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer || !line_exists(buffer, line)) return nullptr;
  GtkTextIter start, end;
  line_range(buffer, line, &start, &end);
  char *text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  char *copy = zstrdup(text);
  g_free(text);
  size_t length = strlen(copy);
  if (strip && length > 0 && copy[length - 1] == '\n') copy[length - 1] = 0;
  return copy;
}

void textwin_highlight_line(GtkWidget *widget, int line) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer || !line_exists(buffer, line)) return;
  GtkTextIter start, end;
  line_range(buffer, line, &start, &end);
  gtk_text_buffer_select_range(buffer, &start, &end);
}

char *textwin_word_at(GtkWidget *widget, int line, int position, const char *delimiters, char &end) {
  char *text = textwin_line_text(widget, line, 0);
  if (!text) return nullptr;
  if (!delimiters) delimiters = "";
  auto is_delimiter = [&](char c) { return c != 0 && strchr(delimiters, c) != nullptr; };
  int offset = utf8_offset(text, position);
  int length = static_cast<int>(strlen(text));
  if (offset < 0 || offset >= length || is_delimiter(text[offset])) {
    zmem_free(text);
    return nullptr;
  }
  int first = offset, last = offset;   // inclusive byte range of the word
  while (first > 0 && !is_delimiter(text[first - 1])) first--;
  while (text[last + 1] && !is_delimiter(text[last + 1])) last++;
  end = text[last + 1];
  while (first <= last && text[first] == ' ') first++;
  while (last >= first && text[last] == ' ') last--;
  char *word = nullptr;
  if (first <= last) {
    int size = last - first + 1;
    word = static_cast<char *>(zmem_alloc(size + 1));
    strcopy_bounded(word, text + first, size + 1);
  }
  zmem_free(text);
  return word;
}

void textwin_highlight_word(GtkWidget *widget, int line, int offset, int length) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer || !line_exists(buffer, line)) return;
  GtkTextIter from, to;
  byte_range(buffer, line, offset, length, &from, &to);
  gtk_text_buffer_select_range(buffer, &from, &to);
}

void textwin_bold_word(GtkWidget *widget, int line, int offset, int length) {
  mark_word(widget, line, offset, length, true);
}

void textwin_underline_word(GtkWidget *widget, int line, int offset, int length) {
  mark_word(widget, line, offset, length, false);
}

// The present text shows in mono_font, black on white, over every font it
// had: its font tags give way to the normal piece font, since a bold word
// applied later must still win.
void textwin_font_attributes(GtkWidget *widget) {
  GtkTextBuffer *buffer = buffer_of(widget);
  if (!buffer) return;
  tag_set &tags = tags_of(buffer);
  if (!tags.colours)
    tags.colours = gtk_text_buffer_create_tag(buffer, nullptr, "foreground", "black", "background", "white", nullptr);
  GtkTextTag *font = tags.piece(buffer, mono_font);
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  tags.clear_fonts(buffer, font, &start, &end);
  gtk_text_buffer_apply_tag(buffer, font, &start, &end);
  gtk_text_buffer_apply_tag(buffer, tags.colours, &start, &end);
}

void textwin_set_eventfunc(GtkWidget *widget, textwin_event_func func) {
  if (!widget || !GTK_IS_TEXT_VIEW(widget)) return;
  // a second call replaces the handler instead of reporting every event twice
  g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(textwin_on_event), nullptr);
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK);
  gtk_widget_add_events(widget, GDK_KEY_PRESS_MASK);
  gtk_widget_add_events(widget, GDK_POINTER_MOTION_MASK);
  gtk_widget_add_events(widget, GDK_FOCUS_CHANGE_MASK);
  gpointer data = reinterpret_cast<gpointer>(func);
  for (const char *signal : {"key-press-event", "button-press-event", "motion-notify-event", "focus-in-event"})
    g_signal_connect(widget, signal, G_CALLBACK(textwin_on_event), data);
}

gboolean textwin_on_event(GtkWidget *widget, GdkEvent *event, gpointer data) {
  auto func = reinterpret_cast<textwin_event_func>(data);
  if (!arrow_cursor) {
    GdkDisplay *display = gdk_display ? gdk_display : gtk_widget_get_display(widget);
    arrow_cursor = gdk_cursor_new_for_display(display, GDK_TOP_LEFT_ARROW);
  }
  if (GdkWindow *text_window = gtk_text_view_get_window(GTK_TEXT_VIEW(widget), GTK_TEXT_WINDOW_TEXT))
    gdk_window_set_cursor(text_window, arrow_cursor);
  gtk_widget_grab_focus(widget);

  if (event->type == GDK_KEY_PRESS) {
    guint keyval = event->key.keyval;
    if (func) {
      func(widget, -1, -1, static_cast<int>(keyval));
      return TRUE;
    }
    if (keyval < 0xfd00) return TRUE;
    // other special keys (modifiers, function keys) leave the view alone
    int target = textwin_navigation_target(widget, keyval);
    if (target >= 0) textwin_scroll(widget, target);
    return TRUE;
  }
  // only single presses: a double click would otherwise report three times
  if (event->type == GDK_BUTTON_PRESS && func && event->button.button == 1) report_click(widget, &event->button, func);
  return FALSE;
}

void textwin_save_file(GtkWidget *widget, const char *path) {
  AtomicFile out(path);
  if (!out.file()) {
    zmessage_OK(main_window, "cannot open file %s", path);
    return;
  }
  for (int line = 0;; line++) {
    char *text = textwin_line_text(widget, line, 1);
    if (!text) break;
    fprintf(out.file(), "%s\n", text);
    zmem_free(text);
  }
  // a failed write or close leaves the old file as it was
  if (out.commit() != 0) zmessage_OK(main_window, "file close error");
}

namespace {

// Asks for a file name to save under with a modal GTK save chooser (at the
// mouse, "Save" and "Cancel", overwrite confirmation, `name` proposed).
// Returns the chosen path (zmem_free), or null when cancelled.
char *ask_save_path(const char *title, GtkWindow *parent, const char *name) {
  GtkWidget *dialog = gtk_file_chooser_dialog_new(title, parent, GTK_FILE_CHOOSER_ACTION_SAVE, "Save",
                                                  GTK_RESPONSE_ACCEPT, "Cancel", GTK_RESPONSE_CANCEL, nullptr);
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, name);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  char *path = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char *chosen = gtk_file_chooser_get_filename(chooser)) {
      path = zstrdup(chosen);
      g_free(chosen);
    }
  }
  gtk_widget_destroy(dialog);
  return path;
}

}  // namespace

void textwin_save_as(GtkWidget *widget, GtkWindow *parent) {
  char *path = ask_save_path("save text to file", parent, "noname");
  if (!path) return;
  textwin_save_file(widget, path);
  zmem_free(path);
}

cairo_t *draw_context_create(GdkWindow *window, draw_context &context) {
  if (context.cr) {
    zappcrash("draw_context_create(): nested call");
    return context.cr;
  }
  context.window = window;
  context.rect = {0, 0, gdk_window_get_width(window), gdk_window_get_height(window)};
  context.region = cairo_region_create_rectangle(&context.rect);
  context.frame = gdk_window_begin_draw_frame(window, context.region);
  context.cr = gdk_drawing_context_get_cairo_context(context.frame);
  return context.cr;
}

void draw_context_destroy(draw_context &context) {
  if (!context.cr) {
    zappcrash("draw_context_destroy(): not created");
    return;
  }
  gdk_window_end_draw_frame(context.window, context.frame);
  cairo_region_destroy(context.region);
  context.region = nullptr;
  context.frame = nullptr;
  context.cr = nullptr;
}
