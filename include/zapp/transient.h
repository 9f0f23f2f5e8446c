// Transient popups: short texts in a small undecorated window near a point,
// the pointer, a window or a widget (tooltips and hints, one at a time),
// and image files shown in plain zoomable windows (up to ten at once).
// Main thread only: every function here ends the process through
// zappcrash when called from another thread.
#pragma once

#include <gtk/gtk.h>

// ---- Text popups -------------------------------------------------------------
//
// Only one text popup exists at a time: each call replaces the previous
// one (and its pending timers, which then do nothing). Times are seconds.
// A delay of 0 or less shows the popup at once (a negative delay counts as
// 0 for the removal time too); a duration of 0 or less keeps it until it is
// replaced or removed.
//
//   poptext_mouse("drag to move", 10, 10, 0.5, 3);  // after 0.5 s, for 3 s
//   poptext_mouse(nullptr, 0, 0, 0, 0);             // gone at once

// Shows `text` (blank added before and after) with the window's top-left
// corner at screen point (x, y). A null text only removes the current
// popup. The text is copied. Off main_thread: zappcrash("poptext_screen()
// called from thread").
void poptext_screen(const char *text, int x, int y, float delay, float duration);

// As poptext_screen at the pointer position + (dx, dy).
void poptext_mouse(const char *text, int dx, int dy, float delay, float duration);

// As poptext_screen at the position of `window` (gtk_window_get_position)
// + (dx, dy).
void poptext_window(GtkWindow *window, const char *text, int dx, int dy, float delay, float duration);

// As poptext_screen at the screen origin of the widget's GDK window
// + (dx, dy); a widget not yet realized counts as being at (0, 0).
void poptext_widget(GtkWidget *widget, const char *text, int dx, int dy, float delay, float duration);

// Removes the current text popup at once, if there is one.
void poptext_remove();

// ---- Image popup -------------------------------------------------------------

// popup_image results.
constexpr int popup_image_shown = 0;
constexpr int popup_image_no_window = 1;        // the window could not be created
constexpr int popup_image_no_drawing_area = 2;  // the drawing area could not be created

// Shows the image file `file` (path copied) in a plain top-level window
// that takes the picture's aspect ratio while keeping its area; the image
// is read again at each redraw. With `newin` set the picture gets the next
// of ten window slots (the first such call slot 1, after 9 comes 0),
// replacing that slot's picture when its window is still open; without
// `newin` it replaces the picture of the most recent open window, or
// opens slot 0. `size` is the width and height of a new window in pixels
// (0: 512). `parent` (may be null): a new window stays above it and goes
// with it.
// The user zooms with the wheel or the keys + = Up (in, x 1.33333) and
// - Down (out, x 0.75): past the screen size the window goes full screen,
// below a width + height of 500 it closes. F11 toggles full screen; Escape
// or a click closes it. The first call of the process shows a usage hint
// at the pointer for 8 seconds. An unreadable image is logged
// ("*** file: ...") and leaves the window empty; the result is still
// popup_image_shown.
// Off main_thread: zappcrash("popup_image() called from thread").
int popup_image(const char *file, GtkWindow *parent, int newin, int size);
