// Scrolling text widget: a GtkTextView used as a line-oriented output and
// browsing window (append, insert, replace, delete, find, read back lines
// and words, mark words, embed images, scroll, key and click reports), and
// the drawing context used to paint on a GdkWindow outside "draw".
//
// Common rules for every textwin_* operation:
// - Main thread only; nothing is locked.
// - `widget` is a GtkTextView. When the view has no buffer the operation
//   does nothing and returns its empty result (null, 0 or -1).
// - Lines are numbered from 0. The count is the buffer's own: an empty text
//   has 1 line, and a text that ends with "\n" has an empty last line.
//   No operation adds a newline of its own; callers end lines with "\n".
// - Two position units: textwin_word_at and click reports use UTF-8
//   character positions within the line; textwin_highlight_word,
//   textwin_bold_word, textwin_underline_word and textwin_find use byte
//   offsets within the line.
// - Formatted operations expand their format into a 1999-byte buffer
//   (including the NUL); longer output is cut there. Each inserted piece
//   shows in the font mono_font, or mono_bold_font when `bold` is non-zero
//   (globals of zapp/process.h), the font it had when inserted. Where pieces
//   and marks overlap, the latest applied wins, as if each had a tag of its
//   own; the buffer keeps one shared tag per distinct set of attributes, so
//   appending costs the same per line however long the text is.
#pragma once

#include <gtk/gtk.h>

#include "zapp/runtime.h"
#include "zapp/textwin_types.h"

// Replaces the whole text by the empty string.
void textwin_clear(GtkWidget *widget);

// Deletes from the start of `line` to the end of the text; a line beyond
// the last one, or a negative line, deletes nothing.
void textwin_clear_from(GtkWidget *widget, int line);

// Number of lines (see the common rules); 0 when there is no buffer.
int textwin_line_count(GtkWidget *widget);

// Appends the formatted text at the end of the text.
ZAPP_PRINTF(3, 4) void textwin_append(GtkWidget *widget, int bold, const char *format, ...);

// As textwin_append, then scrolls to the end and processes pending UI
// events (pump_ui_events), so other widgets' handlers may run inside.
ZAPP_PRINTF(3, 4) void textwin_append_scroll(GtkWidget *widget, int bold, const char *format, ...);

// Inserts the formatted text after `line`: a negative line inserts at the
// very start; a line below count - 1 at the start of line + 1; the last
// line or any line beyond appends at the end.
ZAPP_PRINTF(4, 5) void textwin_insert(GtkWidget *widget, int bold, int line, const char *format, ...);

// Replaces `line` (its text and its newline) by the formatted text, which
// must carry its own "\n" to keep the line structure. A negative line
// counts back from the end as count + line - 1 (so -1 is the last written
// line of a text that ends with "\n"); a line at or beyond count becomes
// count - 1. A line that still comes out negative is ignored.
ZAPP_PRINTF(4, 5) void textwin_replace(GtkWidget *widget, int bold, int line, const char *format, ...);

// Deletes `line` including its newline; a line outside 0 .. count - 1 is
// ignored.
void textwin_delete(GtkWidget *widget, int line);

// Searches `string` case-insensitively (ASCII, byte-wise) line by line
// from `start_line` (negative or beyond the end: 0), wrapping to line 0
// and stopping when it comes back to the start line. On a match selects
// the matched bytes and returns the line; -1 when nothing matches (the
// selection is then unchanged) or there is no buffer. Does not scroll.
// Continue a search with start_line = found line + 1.
int textwin_find(GtkWidget *widget, const char *string, int start_line);

// Inserts the image as one image character after `line`: a line below
// count - 1 inserts at the start of line + 1 (so -1 is the very start),
// any other line at the end. The buffer takes its own reference.
void textwin_insert_image(GtkWidget *widget, int line, GdkPixbuf *pixbuf);

// Scrolls just enough to make `line` visible (beyond the end: the end of
// the text; pass 999999 for the last line, 0 for the top). A negative
// line first processes pending UI events, then scrolls to the very end.
void textwin_scroll(GtkWidget *widget, int line);

// Scrolls so that `line` becomes the top line, as far as the text allows.
void textwin_scroll_top(GtkWidget *widget, int line);

// Stores the first and last visible line numbers. Without a buffer both
// are left unchanged.
void textwin_visible_lines(GtkWidget *widget, int &top, int &bottom);

// The line a navigation key scrolls `widget` to: Up the first visible line
// - 1, Down the last + 1, Page_Up/Page_Down a page (visible lines - 2, at
// least 0) before the first or after the last, Home 0, End 999999; never
// negative. -1 for any other key.
int textwin_navigation_target(GtkWidget *widget, guint keyval);

// Copy of the text of `line` (images and other non-text content left out),
// with its final "\n" removed when `strip` is non-zero. Owned by the
// caller (zmem_free). Null for a line outside 0 .. count - 1.
char *textwin_line_text(GtkWidget *widget, int line, int strip);

// Selects the whole of `line` including its newline; a line outside
// 0 .. count - 1 is ignored.
void textwin_highlight_line(GtkWidget *widget, int line);

// The word of `line` around character `position`: the run of bytes not in
// `delimiters` containing that character, without leading and trailing
// blanks. `end` receives the byte that follows the word (its ending
// delimiter, or NUL at the end of the line text). The line text includes
// its "\n", which is part of the last word unless "\n" is a delimiter.
// Null when the line does not exist, the position is negative or at or
// beyond the end of the line, or the character there is a delimiter (then
// `end` is unchanged), or when only blanks remain (then `end` has been
// stored). The result is owned by the caller (zmem_free).
char *textwin_word_at(GtkWidget *widget, int line, int position, const char *delimiters, char &end);

// Selects bytes offset .. offset + length - 1 of `line`. Does nothing when
// the line does not exist. The range must lie within the line (the
// caller's duty; a range running past the line is cut at its end).
void textwin_highlight_word(GtkWidget *widget, int line, int offset, int length);

// Shows that byte range of `line` in mono_bold_font (same rules).
void textwin_bold_word(GtkWidget *widget, int line, int offset, int length);

// Underlines that byte range of `line` (same rules).
void textwin_underline_word(GtkWidget *widget, int line, int offset, int length);

// Applies mono_font, black on white, over the whole present text; text
// added later is not covered.
void textwin_font_attributes(GtkWidget *widget);

// Connects the key, click, motion and focus handler textwin_on_event with
// `func` (null allowed) as its data. With a function, key presses and
// left clicks are reported to it; without one, ordinary keys are swallowed
// and the navigation keys (Up, Down, Page_Up, Page_Down, Home, End)
// scroll. Every event gives the widget the arrow cursor and the focus.
void textwin_set_eventfunc(GtkWidget *widget, textwin_event_func func);

// GTK handler behind textwin_set_eventfunc for "key-press-event",
// "button-press-event", "motion-notify-event" and "focus-in-event";
// `func` is the caller's textwin_event_func or null. Returns TRUE when the
// event is consumed.
gboolean textwin_on_event(GtkWidget *widget, GdkEvent *event, gpointer func);

// Writes every line (stripped, then "\n") as the new content of the file
// at `path` (through AtomicFile, zapp/files.h); the empty last line of a
// text ending with "\n" is written as one more "\n". When the file cannot
// be written shows "cannot open file <path>", when a write or closing
// fails "file close error" (zmessage_OK, parent main_window); the old file
// then stays intact.
void textwin_save_file(GtkWidget *widget, const char *path);

// Asks for a file name with the "save" file chooser (title "save text to
// file", proposed name "noname") and saves the text there. Modal; does
// nothing when the user cancels.
void textwin_save_as(GtkWidget *widget, GtkWindow *parent);

// A frame for drawing on a GdkWindow outside a "draw" signal. Caller-owned
// (usually a static or a member of the drawing widget); starts closed with
// every field zero. Create and destroy must alternate.
struct draw_context {
  GdkWindow *window;             // window of the open frame
  cairo_rectangle_int_t rect;    // 0, 0, width and height of the window
  cairo_region_t *region;        // region of rect, owned while open
  GdkDrawingContext *frame;      // GDK draw frame, owned by GDK
  cairo_t *cr;                   // frame's cairo context; null while closed
};

// Opens a draw frame covering the whole of `window` and returns its cairo
// context (owned by the frame; valid until draw_context_destroy). Ends the
// process through zappcrash("draw_context_create(): nested call") when
// the record is already open.
cairo_t *draw_context_create(GdkWindow *window, draw_context &context);

// Ends the frame opened by draw_context_create and releases its region;
// `cr` becomes null. Ends the process through
// zappcrash("draw_context_destroy(): not created") when the record is not
// open.
void draw_context_destroy(draw_context &context);
