// Popup text window: a resizable, modeless zdialog around one read-only
// text widget (zapp/textwin.h), with an optional header line, an optional
// row of buttons and a built-in "Find" dialog; and command_popup, which
// shows a shell command's output in such a window.
//
// Every popup_text_* function takes the popup's zdialog and works on its
// widget "text" (popup_text_header on "header") with the text widget's
// rules for lines, units and results. On a dialog that is not live the
// widget lookup fails (logged by the engine) and the call does nothing,
// returning the text widget's empty result. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "zapp/dialog.h"
#include "zapp/runtime.h"
#include "zapp/textwin.h"

// Last search text of the find dialog (at most 39 bytes), initially empty;
// shared by every popup of the process.
extern char last_find_text[40];

// Opens the popup and returns its dialog at once. `title` is the window
// title, also the key under which its position and size are remembered;
// `parent` may be null; `width` and `height` are the default size in
// pixels (0 gives 10) used until a size is remembered; `header` non-zero
// adds a header line above the text, hidden until written; `text_func`
// (may be null) receives the text widget's key and click reports and the
// caller's button presses. Then up to 5 button labels, ended by a null;
// they appear at the bottom right and produce events named by their labels:
// "Find" opens the find dialog, "Cancel" frees the popup, "OK" (like
// Escape) hides it, any other reaches text_func as a key press of the
// label's first character. The popup lives until the user cancels or
// closes it or the caller frees or closes it (zdialog_free /
// popup_text_close); the caller must test it with zdialog_valid_quiet
// before using a popup the user may have ended. Ends the process through
// zappcrash when called off the main thread (zdialog_new).
[[gnu::sentinel]] zdialog *popup_text_open(const char *title, GtkWindow *parent, int width, int height, int header,
                                           textwin_event_func text_func, ...);

// Formatted writing. The text is formatted into 999 bytes (longer output
// is cut, never inside a UTF-8 character) and handed to the text widget
// as plain text, so '%' in it is shown as it is. `bold` non-zero selects
// the bold font. popup_text_header appends to the header line and shows
// it; calling it on a popup opened without header is a caller error (the
// engine logs the missing widget) and does nothing.
ZAPP_PRINTF(3, 4) void popup_text_header(zdialog *zd, int bold, const char *format, ...);
ZAPP_PRINTF(3, 4) void popup_text_append(zdialog *zd, int bold, const char *format, ...);
ZAPP_PRINTF(3, 4) void popup_text_append_scroll(zdialog *zd, int bold, const char *format, ...);
ZAPP_PRINTF(4, 5) void popup_text_insert(zdialog *zd, int bold, int line, const char *format, ...);
ZAPP_PRINTF(4, 5) void popup_text_replace(zdialog *zd, int bold, int line, const char *format, ...);

// Forwarders to the text widget operation of the same name (textwin_*),
// with the same arguments, results and ownership of returned texts.
void popup_text_clear(zdialog *zd);
void popup_text_clear_from(zdialog *zd, int line);
void popup_text_delete(zdialog *zd, int line);
int popup_text_find(zdialog *zd, const char *text, int start_line);
void popup_text_insert_image(zdialog *zd, int line, GdkPixbuf *pixbuf);
void popup_text_scroll(zdialog *zd, int line);
void popup_text_scroll_top(zdialog *zd, int line);
void popup_text_visible_lines(zdialog *zd, int &top, int &bottom);
char *popup_text_line_text(zdialog *zd, int line, int strip);
char *popup_text_word_at(zdialog *zd, int line, int position, const char *delimiters, char &end);
void popup_text_highlight_line(zdialog *zd, int line);
void popup_text_highlight_word(zdialog *zd, int line, int offset, int length);
void popup_text_underline_word(zdialog *zd, int line, int offset, int length);
void popup_text_bold_word(zdialog *zd, int line, int offset, int length);
void popup_text_font_attributes(zdialog *zd);

// Scrolls to the first line (textwin_scroll 0) or the last (999999).
void popup_text_top(zdialog *zd);
void popup_text_bottom(zdialog *zd);

// With `seconds` above 0, closes the window after that many seconds
// (zdialog_close; the record stays until the caller frees it, and a popup
// freed meanwhile is left alone); otherwise frees the popup at once
// (zdialog_free). The caller's own pointer is not changed either way.
void popup_text_close(zdialog *zd, int seconds);

// Logs "run command: <command> \n" (level 1), opens a popup titled by the
// command itself with the buttons "Find" and "Cancel", runs the command
// through the shell and appends each line of its standard output as it
// comes (lines of at most 999 bytes, trailing control characters
// removed), keeping the view at the end; the user interface stays alive
// while the command runs or is silent. Returns when the command has
// finished: with `top` non-zero the view then goes back to the first line.
// The popup belongs to the user, who ends it; when it is cancelled while
// the command runs, the rest of the output is dropped. Returns 0, or 1
// when the command cannot be started (the empty popup stays). `command`
// is a shell command line and is run as given.
int command_popup(const char *command, int width, int height, GtkWindow *parent, int top);
