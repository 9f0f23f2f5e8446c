// UI driver for GUI tests: GTK initialised once, the loop run until a
// condition holds (bounded), windows found by title, real clicks and key
// presses, window-manager close and screenshots.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "x_input.h"  // xdotool, x_click, x_wm_close: input of both drivers

// Initialises GTK once for the test process and records the calling thread
// as main_thread. Returns false when there is no display.
bool ui_init();

// Runs the GTK loop until `condition` holds; false after `timeout_seconds`.
bool ui_run_until(const std::function<bool()> &condition, double timeout_seconds = 10);

// Runs the GTK loop for about `seconds`.
void ui_run_for(double seconds);

// Asserts inside a TEST that `cond` becomes true while the loop runs.
#define UI_WAIT_FOR(cond) \
  ASSERT_TRUE(ui_run_until([&]() -> bool { return static_cast<bool>(cond); })) << "timed out waiting for: " #cond

// Top-level window whose title equals `title` and that is visible, or null.
GtkWindow *ui_find_window(const char *title);
std::vector<GtkWindow *> ui_windows();

// The visible popup window (tooltip-like, not managed by the window
// manager) with a label containing `text`, or null.
GtkWindow *ui_find_popup(const char *text);

// First widget below `root` (depth first) for which `match` holds, or null.
GtkWidget *ui_find_widget(GtkWidget *root, const std::function<bool(GtkWidget *)> &match);
// Button below `root` whose label text equals `label`.
GtkWidget *ui_find_button(GtkWidget *root, const char *label);
// Label below `root` whose text equals or (contains=true) contains `text`.
GtkWidget *ui_find_label(GtkWidget *root, const char *text, bool contains = false);
// All widgets of a GType below root, in depth-first order.
std::vector<GtkWidget *> ui_find_all(GtkWidget *root, GType type);

// The whole text of a GtkTextView's buffer; with `hidden` also text under
// tags that make it invisible (GTK's include_hidden_chars). Images and
// other embedded objects are left out.
std::string ui_text_view_text(GtkWidget *view, bool hidden = false);

// Screen position of the centre of `widget` as laid out now (no raising,
// no waiting); false when its toplevel has no window yet.
bool ui_screen_centre(GtkWidget *widget, int &x, int &y);

// Real pointer click through the X server (XTest) at the centre of the
// widget; the widget's window is raised first. Then runs the loop briefly.
void ui_click(GtkWidget *widget, int button = 1);

// Real pointer drag through the X server: button 1 pressed at the centre
// of the widget, the pointer moved by (dx, dy) in a few steps, released.
// The GTK loop runs between the steps, as it would for a hand on a mouse.
void ui_drag(GtkWidget *widget, int dx, int dy);

// Real pointer click through the X server at (x, y) in the widget's own
// coordinates (0, 0 is its top-left corner), as ui_click does at the
// centre. For widgets that react to exact positions (drawing areas).
void ui_click_at(GtkWidget *widget, int x, int y, int button = 1);

// Real drag with button 1 from (x0, y0) to (x1, y1) in the widget's own
// coordinates, in `steps` equal moves with the GTK loop run after each.
void ui_drag_at(GtkWidget *widget, int x0, int y0, int x1, int y1, int steps = 10);

// Sends a real key press and release (GdkEventKey with the keymap's
// hardware code) to the toplevel of `widget`, as the X server would.
// `time` is the events' time stamp in milliseconds (GDK_CURRENT_TIME: 0),
// for handlers that look at the time between presses.
void ui_key(GtkWidget *widget, guint keyval, GdkModifierType modifiers = GdkModifierType(0),
            guint32 time = GDK_CURRENT_TIME);

// Types `text` (ASCII) into the focus widget of widget's window, one
// ui_key per character.
void ui_type(GtkWidget *widget, const char *text);

// Asks the window manager to close `window` (as its close button does).
void ui_wm_close(GtkWindow *window);

// Saves what the window shows on screen as PNG; false on failure.
bool ui_screenshot(GtkWidget *widget, const std::string &png_path);
