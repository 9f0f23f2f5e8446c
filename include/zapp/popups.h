// Message boxes built on the zdialog engine: the OK box, the yes/no
// question, and posted notes that stay up while the application goes on
// and may close themselves after some seconds. Every box also logs its
// text. GTK is touched on main_thread only; each function states what it
// does when called from another thread (or before main_thread is set).
#pragma once

#include <gtk/gtk.h>

#include "zapp/runtime.h"

struct zdialog;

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

// The self-closing notes pending in the two timer rings, one ring for
// zmessage_post and one for zmessage_post_bold. Each ring index is advanced
// before use (wrapping from 99 to 0, so the first note uses slot 1). A
// timer frees its slot's note only when that pointer is still a live
// "post" dialog with the remembered serial, so a note freed meanwhile (or
// a newer note at the same address) is left alone. A 101st note posted
// while its slot's timer is pending takes the slot over. Main thread only;
// exposed for tests.
struct post_timer_slot {
  zdialog *note;  // the note the timer will free
  int serial;     // its serial when it was posted
};
constexpr int post_timer_slots = 100;
extern post_timer_slot post_timers[2][post_timer_slots];  // [0] zmessage_post, [1] zmessage_post_bold
extern int post_timer_index[2];                           // last slot used in each ring
