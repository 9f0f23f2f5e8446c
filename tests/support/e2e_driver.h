// End-to-end driver: runs a program as a separate process (the installer
// from its image) and drives its windows from outside through the X server
// with xdotool and wmctrl, as a user would. What a window shows is checked
// on screen: words are rendered by this process with the same GTK theme and
// fonts and searched for in a screenshot of the window.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "harness.h"  // Process: the program under test
#include "x_input.h"  // x_click, x_wm_close

#include <memory>
#include <string>
#include <vector>

// ---- Windows of other processes ---------------------------------------------

struct XWindow {
  unsigned long id = 0;   // X window id; 0 when none was found
  int x = 0, y = 0;       // position of its top-left corner on the screen
  int width = 0, height = 0;
  explicit operator bool() const { return id != 0; }
};

// The viewable top-level window whose name is exactly `title` (and whose
// id is not `other_than`), waiting up to `timeout` seconds for it; an
// empty XWindow when none appeared.
XWindow x_wait_window(const std::string &title, double timeout = 20, unsigned long other_than = 0);
// True when no viewable window of that name exists, waiting up to `timeout`.
bool x_wait_no_window(const std::string &title, double timeout = 20);
// Fresh position and size of a window (empty when it is gone).
XWindow x_geometry(unsigned long id);
// Activates the window through the window manager, then types the keys
// (xdotool key names such as "Escape", "Tab", "space").
void x_keys(const XWindow &window, const std::vector<std::string> &keys);
// Raises the window above the others (without giving it the focus) and
// gives its program a moment to draw what was covered.
void x_raise(const XWindow &window);
// Asks the window manager to close the window (its close button).
inline void x_wm_close(const XWindow &window) { x_wm_close(window.id); }

// ---- What a window shows -------------------------------------------------------

struct PixbufDeleter {
  void operator()(GdkPixbuf *p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// What the screen shows inside the window's rectangle (null on failure).
// Needs ui_init().
Pixbuf x_screenshot(const XWindow &window);

// `text` drawn by a GtkLabel of this process (same theme and font as any
// GTK program on this display), cut to its ink. Needs ui_init().
Pixbuf render_text(const std::string &text);

// Top-left positions (within `shot`) where `text` appears as rendered by
// render_text: the dark core of every glyph matches and the paper around
// it is light. Ordered by y, then x.
struct TextHit {
  int x, y;           // top-left of the text's ink in the screenshot
  int width, height;  // size of the ink
  int cx() const { return x + width / 2; }
  int cy() const { return y + height / 2; }
};
std::vector<TextHit> find_text(const GdkPixbuf *shot, const std::string &text);

// Saves a screenshot for a failure message; returns the path (empty when
// it could not be written).
std::string save_png(const GdkPixbuf *pixbuf, const std::string &path);

// Where `text` shows in the window, in screen coordinates, ordered as
// find_text orders them. A window just shown or uncovered may not be
// drawn yet (more so under sanitizers): the window is raised and looked
// at again every 0.2 s for up to `seconds` before an empty result.
// `last_shot`, when given, keeps the last screenshot for a failure message.
std::vector<TextHit> x_find_text(const XWindow &window, const std::string &text, double seconds = 10,
                                 Pixbuf *last_shot = nullptr);
