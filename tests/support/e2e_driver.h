// End-to-end driver: runs a program as a separate process (the installer
// from its image) and drives its windows from outside through the X server
// with xdotool and wmctrl, as a user would. What a window shows is checked
// on screen: words are rendered by this process with the same GTK theme and
// fonts and searched for in a screenshot of the window.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>
#include <vector>

// A started program: its own process group, stdin from /dev/null (so the
// installer writes its log file), stdout and stderr into `output_path`.
class Process {
public:
  // Starts argv[0] (searched on PATH) with the environment overrides
  // ("NAME=value", or "NAME" to unset) in `cwd` (empty: unchanged).
  Process(const std::vector<std::string> &argv, const std::vector<std::string> &env,
          const std::string &output_path, const std::string &cwd = "");
  // Ends what is still running (see terminate) and reaps it.
  ~Process();
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;

  pid_t pid() const { return pid_; }
  // Waits up to `timeout` seconds for the process to end. True when it
  // ended; its status is then in exited()/status()/signal().
  bool wait(double timeout);
  bool exited() const { return exited_; }
  int status() const { return status_; }
  int signal() const { return signal_; }
  // Sends SIGTERM to the process, waits a little, then SIGKILL to it and to
  // every process it started that is still alive (found through /proc).
  void terminate();

private:
  pid_t pid_ = -1;
  bool done_ = false, exited_ = false;
  int status_ = -1, signal_ = 0;
};

// Pids of the living descendants of `pid` (children first).
std::vector<pid_t> descendants(pid_t pid);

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
// A real pointer click at screen position (x, y).
void x_click(int x, int y);
// Activates the window through the window manager, then types the keys
// (xdotool key names such as "Escape", "Tab", "space").
void x_keys(const XWindow &window, const std::vector<std::string> &keys);
// Raises the window above the others (without giving it the focus) and
// gives its program a moment to draw what was covered.
void x_raise(const XWindow &window);
// Asks the window manager to close the window (its close button).
void x_wm_close(const XWindow &window);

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
