// Message boxes built on the zdialog engine: the OK box, the yes/no
// question, and posted notes that stay up while the application goes on
// and may close themselves after some seconds. Every box also logs its
// text. GTK is touched on main_thread only; each function states what it
// does when called from another thread (or before main_thread is set).
#pragma once

#include <gtk/gtk.h>

#include "zapp/runtime.h"

struct zdialog;

// Puts zmessage_OK and zmessageYN (over main_window) behind the runtime's
// prompt hooks (zapp/prompts.h), so that lower layers ask through real
// message boxes. Off main_thread the message goes to xmessage_popup and the
// question is logged and answered no. Does nothing when hooks are installed already (these or an
// application's own); app_startup and zdialog_new call it.
void install_dialog_prompts();

// Shows the formatted message (cut to 999 bytes) in a modal box titled
// "ACK" with an OK button, centred on `parent` (or on the screen when
// null), and waits until the user closes it, processing GTK events
// meanwhile. The text is logged first ("%s \n", level 1). Returns 1 after
// OK or Escape, 0 when the window manager closed the box; callers may
// ignore it. On a thread other than main_thread, or before it is set, the
// text is shown through xmessage_popup instead (no GTK) and 0 is returned.
ZAPP_PRINTF(2, 3) int zmessage_OK(GtkWindow *parent, const char *format, ...);

// Asks the formatted question (cut to 499 bytes, logged as above) in a
// modal box titled "YN" with the buttons "Yes" and "No" and waits. Returns
// 1 for Yes; 0 for No, Escape or a window-manager close. Main thread only:
// elsewhere the process ends through zappcrash("zmessageYN() called from
// thread").
ZAPP_PRINTF(2, 3) int zmessageYN(GtkWindow *parent, const char *format, ...);

// Shows the formatted message (cut to 999 bytes, logged as above) in an
// undecorated window titled "post" without buttons, placed by `position`
// (a zdialog_set_position keyword), and returns at once with the note.
// The note can be dragged with the mouse; Escape does not close it. When
// there is a parent, the parent is presented again so that it keeps the
// input focus. With `seconds` 0 the caller owns the note and frees it with
// zdialog_free; otherwise the note frees itself after that many seconds
// and the caller must not free it (it may test it with zdialog_valid_quiet).
// On another thread the text goes to xmessage_popup (which waits for the
// user) and null is returned.
ZAPP_PRINTF(4, 5)
zdialog *zmessage_post(GtkWindow *parent, const char *position, int seconds, const char *format, ...);

// As zmessage_post, with the text (cut to 399 bytes) shown in bold red.
// On another thread nothing is shown (the text is only logged) and null is
// returned.
ZAPP_PRINTF(4, 5)
zdialog *zmessage_post_bold(GtkWindow *parent, const char *position, int seconds, const char *format, ...);

// ---- Choice and text-entry popups --------------------------------------------
//
// Modal questions that ask, wait (processing GTK events) and return the
// answer in one call. Main thread only: elsewhere each ends the process
// through zappcrash("<name>() called from thread").

// Asks for a text in a multi-line field (inside a frame) of a dialog
// titled `title` with the buttons "OK" and "Cancel", at the pointer.
// `initial` (may be null) is put into the field first. Returns a copy of
// the field's value after OK, owned by the caller (zmem_free); null after
// Cancel, Escape or a window-manager close, and also after OK when the
// field never had a value (no initial text and nothing typed). A field
// whose text was typed and deleted again gives "".
char *zdialog_text(GtkWindow *parent, const char *title, const char *initial);

// The same with a one-line field.
char *zdialog_text1(GtkWindow *parent, const char *title, const char *initial);

// Results of the choice popups besides a button's number.
constexpr int zmessage_choose_escape = -2;  // zmessage_choose: Escape
constexpr int zmessage_choose_closed = -1;  // closed by the window manager; zmessage_choose2: also Escape

// Shows `message` in an undecorated window titled "choose" (it can be
// dragged with the mouse) above the buttons labelled by the texts that
// follow (at most 5 are read; the list ends with a null pointer), placed
// by `position` (a zdialog_set_position keyword), and waits. Returns the
// 1-based number of the button pressed, zmessage_choose_escape or
// zmessage_choose_closed. Without labels the process ends through
// zappcrash("zdialog_choose(), no buttons").
//
//   switch (zmessage_choose(parent, "mouse", "Replace the file?", "Replace", "Keep both", "Cancel", nullptr)) {
//     case 1: ...  // Replace
//     case 2: ...  // Keep both
//     default: ... // Cancel, Escape or closed
//   }
[[gnu::sentinel]] int zmessage_choose(GtkWindow *parent, const char *position, const char *message, ...);

// As zmessage_choose in a decorated window, where a letter key (A to Z,
// a to z) also answers: the result is then its key value ('y' gives 121,
// 'Y' 89). Other keys act as in any dialog (Return presses the focused
// button). Escape and a window-manager close give zmessage_choose_closed.
[[gnu::sentinel]] int zmessage_choose2(GtkWindow *parent, const char *position, const char *message, ...);
