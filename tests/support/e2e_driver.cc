// End-to-end driver: separate processes, their windows found and driven
// through xdotool and wmctrl, and words found on screen by comparing a
// screenshot with text rendered by this process.

#include "e2e_driver.h"

#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "ui_driver.h"
#include "zapp/shell.h"

namespace {

// Output of a command line run by the shell (stdout only).
std::string command_text(const std::string &command) {
  std::string out;
  FILE *f = popen(command.c_str(), "r");
  if (!f) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  pclose(f);
  return out;
}

// `text` as an extended regular expression matching itself only.
std::string regex_literal(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (strchr("\\^$.|?*+()[]{}", c)) out += '\\';
    out += c;
  }
  return out;
}

int luminance(const guchar *p) { return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000; }

}  // namespace

// ---- Windows ---------------------------------------------------------------------

XWindow x_geometry(unsigned long id) {
  // asked from the X server each time: xdotool reports reparented windows
  // with the frame's offset added twice, and GDK keeps the size a foreign
  // window had when it first met it
  GdkDisplay *display = gdk_display_get_default();
  if (!display) return XWindow{};
  Display *x = gdk_x11_display_get_xdisplay(display);
  gdk_x11_display_error_trap_push(display);
  XWindow w;
  XWindowAttributes a{};
  ::Window child = 0;
  if (XGetWindowAttributes(x, id, &a) &&
      XTranslateCoordinates(x, id, DefaultRootWindow(x), 0, 0, &w.x, &w.y, &child)) {
    w.id = id;
    w.width = a.width;
    w.height = a.height;
  }
  if (gdk_x11_display_error_trap_pop(display) || w.width <= 0 || w.height <= 0) return XWindow{};
  return w;
}

namespace {

XWindow find_window(const std::string &title, unsigned long other_than = 0) {
  std::string ids = command_text("xdotool search --onlyvisible --name " + shell_quote("^" + regex_literal(title) + "$") +
                                 " 2>/dev/null");
  std::istringstream in(ids);
  unsigned long id;
  while (in >> id) {
    if (id == other_than) continue;
    XWindow w = x_geometry(id);
    if (w) return w;
  }
  return XWindow{};
}

}  // namespace

XWindow x_wait_window(const std::string &title, double timeout, unsigned long other_than) {
  double deadline = now_seconds() + timeout;
  for (;;) {
    XWindow w = find_window(title, other_than);
    if (w) {
      // let it finish its first drawing before anyone looks at it
      usleep(150000);
      XWindow again = x_geometry(w.id);
      return again ? again : w;
    }
    if (now_seconds() > deadline) return XWindow{};
    usleep(50000);
  }
}

bool x_wait_no_window(const std::string &title, double timeout) {
  double deadline = now_seconds() + timeout;
  for (;;) {
    if (!find_window(title)) return true;
    if (now_seconds() > deadline) return false;
    usleep(50000);
  }
}

void x_keys(const XWindow &window, const std::vector<std::string> &keys) {
  xdotool("windowactivate --sync " + std::to_string(window.id));
  std::vector<std::string> typing{"key", "--clearmodifiers", "--delay", "30"};
  typing.insert(typing.end(), keys.begin(), keys.end());
  xdotool(typing);
}

void x_raise(const XWindow &window) {
  xdotool("windowraise " + std::to_string(window.id));
  usleep(200000);
}

// ---- Screen contents -----------------------------------------------------------

Pixbuf x_screenshot(const XWindow &window) {
  GdkWindow *root = gdk_get_default_root_window();
  if (!root || !window) return nullptr;
  gdk_display_sync(gdk_display_get_default());
  return Pixbuf(gdk_pixbuf_get_from_window(root, window.x, window.y, window.width, window.height));
}

Pixbuf render_text(const std::string &text) {
  GtkWidget *window = gtk_offscreen_window_new();
  GtkWidget *label = gtk_label_new(text.c_str());
  gtk_container_add(GTK_CONTAINER(window), label);
  gtk_widget_show_all(window);
  GdkPixbuf *full = nullptr;
  ui_run_until([&] {
    if (full) g_object_unref(full);
    full = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window));
    return full && gdk_pixbuf_get_width(full) > 1;
  }, 5);
  ui_run_for(0.05);
  if (full) g_object_unref(full);
  full = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window));
  gtk_widget_destroy(window);
  if (!full) return nullptr;

  // cut to the pixels that differ from the paper (the top-left pixel)
  int w = gdk_pixbuf_get_width(full), h = gdk_pixbuf_get_height(full);
  int stride = gdk_pixbuf_get_rowstride(full), step = gdk_pixbuf_get_n_channels(full);
  const guchar *px = gdk_pixbuf_read_pixels(full);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const guchar *p = px + y * stride + x * step;
      if (abs(p[0] - px[0]) + abs(p[1] - px[1]) + abs(p[2] - px[2]) > 30) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  if (x1 < 0) {
    g_object_unref(full);
    return nullptr;
  }
  // keep one pixel of paper around the ink where there is room
  x0 = std::max(0, x0 - 1), y0 = std::max(0, y0 - 1);
  x1 = std::min(w - 1, x1 + 1), y1 = std::min(h - 1, y1 + 1);
  GdkPixbuf *cut = gdk_pixbuf_new_subpixbuf(full, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
  GdkPixbuf *copy = gdk_pixbuf_copy(cut);
  g_object_unref(cut);
  g_object_unref(full);
  return Pixbuf(copy);
}

std::vector<TextHit> find_text(const GdkPixbuf *shot, const std::string &text) {
  std::vector<TextHit> hits;
  Pixbuf templ = render_text(text);
  if (!shot || !templ) return hits;

  struct probe {
    int dx, dy;
    guchar r, g, b;
    bool ink;  // dark core of a glyph (else: paper that must stay light)
  };
  const GdkPixbuf *t = templ.get();
  int tw = gdk_pixbuf_get_width(t), th = gdk_pixbuf_get_height(t);
  int ts = gdk_pixbuf_get_rowstride(t), tn = gdk_pixbuf_get_n_channels(t);
  const guchar *tp = gdk_pixbuf_read_pixels(t);
  std::vector<probe> probes;
  for (int y = 0; y < th; y++)
    for (int x = 0; x < tw; x++) {
      const guchar *p = tp + y * ts + x * tn;
      int l = luminance(p);
      if (l < 120) probes.push_back({x, y, p[0], p[1], p[2], true});
      else if (abs(p[0] - tp[0]) + abs(p[1] - tp[1]) + abs(p[2] - tp[2]) < 8)
        probes.push_back({x, y, p[0], p[1], p[2], false});
    }
  // ink first, so most positions are rejected at the first probe
  std::stable_partition(probes.begin(), probes.end(), [](const probe &p) { return p.ink; });
  if (probes.empty() || !probes[0].ink) return hits;

  int sw = gdk_pixbuf_get_width(shot), sh = gdk_pixbuf_get_height(shot);
  int ss = gdk_pixbuf_get_rowstride(shot), sn = gdk_pixbuf_get_n_channels(shot);
  const guchar *sp = gdk_pixbuf_read_pixels(shot);
  for (int y = 0; y + th <= sh; y++)
    for (int x = 0; x + tw <= sw; x++) {
      bool match = true;
      for (const probe &pr : probes) {
        const guchar *p = sp + (y + pr.dy) * ss + (x + pr.dx) * sn;
        if (pr.ink)
          match = abs(p[0] - pr.r) <= 50 && abs(p[1] - pr.g) <= 50 && abs(p[2] - pr.b) <= 50;
        else
          match = luminance(p) >= 140;
        if (!match) break;
      }
      if (match) hits.push_back({x, y, tw, th});
    }
  return hits;
}

std::string save_png(const GdkPixbuf *pixbuf, const std::string &path) {
  if (!pixbuf) return "";
  return gdk_pixbuf_save(const_cast<GdkPixbuf *>(pixbuf), path.c_str(), "png", nullptr, nullptr) ? path : "";
}

std::vector<TextHit> x_find_text(const XWindow &window, const std::string &text, double seconds, Pixbuf *last_shot) {
  double until = now_seconds() + seconds;
  for (;;) {
    x_raise(window);
    XWindow now = x_geometry(window.id);  // it may have moved or grown since it was found
    Pixbuf shot = x_screenshot(now);
    std::vector<TextHit> hits = find_text(shot.get(), text);
    for (TextHit &h : hits) {
      h.x += now.x;
      h.y += now.y;
    }
    if (!hits.empty() || now_seconds() >= until) {
      if (last_shot) *last_shot = std::move(shot);
      return hits;
    }
    usleep(200000);
  }
}
