// UI driver: drives real GTK widgets under an X server for the GUI tests.

#include "ui_driver.h"

#include "harness.h"

#include <gdk/gdkx.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zapp/app.h"

namespace {

// Depth-first walk that tests a widget before its children; with first_only, the check at the top
// also skips the remaining siblings once a match is found.
void collect(GtkWidget *w, const std::function<bool(GtkWidget *)> &match, std::vector<GtkWidget *> &out,
             bool first_only) {
  if (!w || (first_only && !out.empty())) return;
  if (match(w)) {
    out.push_back(w);
    if (first_only) return;
  }
  if (GTK_IS_CONTAINER(w)) {
    // The returned list is newly allocated and is freed here; the widgets in it are not
    // referenced, so nothing else is released.
    GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList *k = kids; k; k = k->next) collect(GTK_WIDGET(k->data), match, out, first_only);
    g_list_free(kids);
    // GtkDialog/GtkWindow internals and button labels are children too.
  }
}

}  // namespace

bool ui_init() {
  // Static, so GTK is initialised at most once; a failure is remembered and later calls return
  // false without retrying.
  static int state = 0;  // 0 untried, 1 ok, 2 failed
  if (state == 0) {
    // Overwrite flag 0 keeps a GTK_THEME the caller already set; the backend is forced to x11
    // because input goes through X tools and the X11 window ids.
    setenv("GTK_THEME", "Adwaita", 0);
    setenv("GDK_BACKEND", "x11", 1);
    state = gtk_init_check(nullptr, nullptr) ? 1 : 2;
    if (state == 1) {
      // Fills the process-wide globals with the main thread and the default display, screen,
      // settings and pointer device.
      main_thread = pthread_self();
      main_thread_set = true;
      gdk_display = gdk_display_get_default();
      gdk_screen = gdk_screen_get_default();
      gtk_settings = gtk_settings_get_default();
      GdkSeat *seat = gdk_display_get_default_seat(gdk_display);
      pointer_device = seat ? gdk_seat_get_pointer(seat) : nullptr;
      GdkMonitor *m = gdk_display_get_primary_monitor(gdk_display);
      // Falls back to monitor 0 when there is no primary; with no monitor at all r stays zeroed,
      // giving a 0 by 0 screen.
      if (!m) m = gdk_display_get_monitor(gdk_display, 0);
      GdkRectangle r{};
      if (m) gdk_monitor_get_geometry(m, &r);
      screen_width = r.width;
      screen_height = r.height;
    }
  }
  return state == 1;
}

bool ui_run_until(const std::function<bool()> &condition, double timeout_seconds) {
  double deadline = now_seconds() + timeout_seconds;
  for (;;) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (condition()) return true;
    if (now_seconds() > deadline) return false;
    g_usleep(2000);
  }
}

void ui_run_for(double seconds) {
  double deadline = now_seconds() + seconds;
  // The deadline is only checked between batches, so the run can exceed `seconds` by one batch of
  // events plus 2 ms.
  while (now_seconds() < deadline) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(2000);
  }
}

std::vector<GtkWindow *> ui_windows() {
  std::vector<GtkWindow *> out;
  GList *all = gtk_window_list_toplevels();
  // The list holds no references on the windows, so only the list itself is freed.
  for (GList *w = all; w; w = w->next) out.push_back(GTK_WINDOW(w->data));
  g_list_free(all);
  return out;
}

GtkWindow *ui_find_window(const char *title) {
  for (GtkWindow *w : ui_windows()) {
    const char *t = gtk_window_get_title(w);
    // Windows without a title give null, hence the check; hidden windows are skipped so a dialog
    // that still exists but was closed does not match.
    if (t && strcmp(t, title) == 0 && gtk_widget_get_visible(GTK_WIDGET(w))) return w;
  }
  return nullptr;
}

GtkWindow *ui_find_popup(const char *text) {
  for (GtkWindow *w : ui_windows())
    if (gtk_window_get_window_type(w) == GTK_WINDOW_POPUP && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        ui_find_label(GTK_WIDGET(w), text, true))
      return w;
  return nullptr;
}

GtkWidget *ui_find_widget(GtkWidget *root, const std::function<bool(GtkWidget *)> &match) {
  std::vector<GtkWidget *> out;
  collect(root, match, out, true);
  return out.empty() ? nullptr : out[0];
}

std::vector<GtkWidget *> ui_find_all(GtkWidget *root, GType type) {
  std::vector<GtkWidget *> out;
  // G_TYPE_CHECK_INSTANCE_TYPE also accepts subclasses, so asking for GTK_TYPE_BUTTON also returns
  // toggle and check buttons.
  collect(root, [type](GtkWidget *w) { return G_TYPE_CHECK_INSTANCE_TYPE(w, type) != 0; }, out, false);
  return out;
}

// Matches either the button's label property or a button whose only child is a GtkLabel with that
// text; a button whose child is a box holding the label is not found.
GtkWidget *ui_find_button(GtkWidget *root, const char *label) {
  return ui_find_widget(root, [label](GtkWidget *w) {
    if (!GTK_IS_BUTTON(w)) return false;
    const char *l = gtk_button_get_label(GTK_BUTTON(w));
    if (l && strcmp(l, label) == 0) return true;
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(w));
    return child && GTK_IS_LABEL(child) && strcmp(gtk_label_get_text(GTK_LABEL(child)), label) == 0;
  });
}

GtkWidget *ui_find_label(GtkWidget *root, const char *text, bool contains) {
  return ui_find_widget(root, [text, contains](GtkWidget *w) {
    if (!GTK_IS_LABEL(w)) return false;
    const char *t = gtk_label_get_text(GTK_LABEL(w));
    // With contains, "Save" also matches a label "Save as"; without it the texts must be equal.
    return contains ? strstr(t, text) != nullptr : strcmp(t, text) == 0;
  });
}

std::string ui_text_view_text(GtkWidget *view, bool hidden) {
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  // The returned string is newly allocated, so it is copied into out and then freed.
  char *text = gtk_text_buffer_get_text(buffer, &start, &end, hidden);
  std::string out = text;
  g_free(text);
  return out;
}

void ui_click(GtkWidget *widget, int button) {
  // Raising and focusing the toplevel first makes the X click land on it rather than on a window
  // stacked above.
  GtkWidget *top = gtk_widget_get_toplevel(widget);
  GdkWindow *topwin = gtk_widget_get_window(top);
  if (topwin) {
    gdk_window_raise(topwin);
    gdk_window_focus(topwin, GDK_CURRENT_TIME);
  }
  // Waits up to 5 s for the widget to be mapped but carries on either way; the short run then lets
  // the raise take effect.
  ui_run_until([&] { return gtk_widget_get_mapped(widget); }, 5);
  ui_run_for(0.05);
  int x = 0, y = 0;
  // No click is sent when the toplevel has no GdkWindow.
  if (ui_screen_centre(widget, x, y)) x_click(x, y, button);
  ui_run_for(0.1);
}

bool ui_screen_centre(GtkWidget *widget, int &x, int &y) {
  GtkWidget *top = gtk_widget_get_toplevel(widget);
  GdkWindow *topwin = gtk_widget_get_window(top);
  if (!topwin) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  int wx = 0, wy = 0, ox = 0, oy = 0;
  // Centre in the widget's allocation, moved into toplevel coordinates, plus the toplevel's screen
  // origin: a 100 by 40 widget at (100, 60) in a toplevel whose origin is (300, 200) gives (450,
  // 280).
  gtk_widget_translate_coordinates(widget, top, a.width / 2, a.height / 2, &wx, &wy);
  gdk_window_get_origin(topwin, &ox, &oy);
  x = ox + wx;
  y = oy + wy;
  return true;
}

void ui_drag(GtkWidget *widget, int dx, int dy) {
  GtkWidget *top = gtk_widget_get_toplevel(widget);
  GdkWindow *topwin = gtk_widget_get_window(top);
  if (!topwin) return;
  ui_run_until([&] { return gtk_widget_get_mapped(widget); }, 5);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  int x = 0, y = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(widget, top, a.width / 2, a.height / 2, &x, &y);
  gdk_window_get_origin(topwin, &ox, &oy);
  auto step = [](const std::string &args) {
    xdotool(args);
    ui_run_for(0.1);
  };
  // Integer steps: dx = 10 moves the pointer by 2, 5, 7 and then exactly 10, so the last step
  // always reaches the full offset.
  step("mousemove " + std::to_string(ox + x) + " " + std::to_string(oy + y));
  step("mousedown 1");
  const int steps = 4;
  for (int k = 1; k <= steps; k++)
    step("mousemove " + std::to_string(ox + x + dx * k / steps) + " " + std::to_string(oy + y + dy * k / steps));
  step("mouseup 1");
}

namespace {

// Screen position of the point (x, y) of `widget`, after raising its
// window and waiting until the widget is mapped; false when not on screen.
bool screen_point(GtkWidget *widget, int x, int y, int &sx, int &sy) {
  // Unlike ui_screen_centre, raises the window and waits for mapping before measuring.
  GtkWidget *top = gtk_widget_get_toplevel(widget);
  GdkWindow *topwin = gtk_widget_get_window(top);
  if (!topwin) return false;
  gdk_window_raise(topwin);
  ui_run_until([&] { return gtk_widget_get_mapped(widget); }, 5);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  int tx = 0, ty = 0, ox = 0, oy = 0;
  // translate from the allocation's origin, also for widgets without a window
  gtk_widget_translate_coordinates(widget, top, x, y, &tx, &ty);
  gdk_window_get_origin(topwin, &ox, &oy);
  sx = ox + tx;
  sy = oy + ty;
  return true;
}

std::string move_to(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y); }

}  // namespace

void ui_click_at(GtkWidget *widget, int x, int y, int button) {
  int sx, sy;
  if (!screen_point(widget, x, y, sx, sy)) return;
  // The pointer is moved first, so x_click finds it already at the target and sends only the
  // click.
  xdotool(move_to(sx, sy));
  ui_run_for(0.05);
  x_click(sx, sy, button);
  ui_run_for(0.1);
}

void ui_drag_at(GtkWidget *widget, int x0, int y0, int x1, int y1, int steps) {
  int sx, sy;
  if (!screen_point(widget, x0, y0, sx, sy)) return;
  xdotool(move_to(sx, sy));
  ui_run_for(0.05);
  xdotool("mousedown 1");
  ui_run_for(0.05);
  // Steps below 1 become 1, which avoids dividing by zero and moves straight to the end point.
  if (steps < 1) steps = 1;
  for (int k = 1; k <= steps; k++) {
    // E.g. from (0, 0) to (30, 0) in 10 steps the offsets are 3, 6, up to 30.
    xdotool(move_to(sx + (x1 - x0) * k / steps, sy + (y1 - y0) * k / steps));
    ui_run_for(0.03);
  }
  xdotool("mouseup 1");
  ui_run_for(0.1);
}

void ui_key(GtkWidget *widget, guint keyval, GdkModifierType modifiers, guint32 time) {
  GtkWidget *top = gtk_widget_get_toplevel(widget);
  GdkWindow *win = gtk_widget_get_window(top);
  if (!win) return;
  GdkKeymap *keymap = gdk_keymap_get_for_display(gtk_widget_get_display(top));
  GdkKeymapKey *keys = nullptr;
  gint n = 0;
  guint16 code = 0;
  // The first keymap entry's keycode is used; a keyval absent from the keymap leaves code 0 and
  // the event is still sent.
  if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &n) && n > 0) code = keys[0].keycode;
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent *ev = gdk_event_new(type);
    // gdk_event_free releases this window reference and the duplicated string, so each loop round
    // balances its own allocations.
    ev->key.window = GDK_WINDOW(g_object_ref(win));
    // FALSE marks the event as coming from the server rather than synthesised, as handlers may
    // check.
    ev->key.send_event = FALSE;
    ev->key.time = time;
    ev->key.state = modifiers;
    ev->key.keyval = keyval;
    ev->key.hardware_keycode = code;
    ev->key.length = 0;
    ev->key.string = g_strdup("");
    GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(top));
    gdk_event_set_device(ev, gdk_seat_get_keyboard(seat));
    // Dispatched synchronously through GTK, without passing through the X server.
    gtk_main_do_event(ev);
    gdk_event_free(ev);
  }
  ui_run_for(0.02);
}

void ui_type(GtkWidget *widget, const char *text) {
  // Each byte is taken as its own code point; the unsigned cast keeps bytes above 127 from turning
  // negative.
  for (const char *p = text; *p; p++) ui_key(widget, gdk_unicode_to_keyval(static_cast<unsigned char>(*p)));
}

void ui_wm_close(GtkWindow *window) {
  GdkWindow *win = gtk_widget_get_window(GTK_WIDGET(window));
  if (!win) return;
  // The X window id goes to the window manager through x_wm_close, followed by a short run of the
  // loop so the close is handled.
  x_wm_close(gdk_x11_window_get_xid(win));
  ui_run_for(0.1);
}

bool ui_screenshot(GtkWidget *widget, const std::string &png_path) {
  GtkWidget *top = gtk_widget_get_toplevel(widget);
  GdkWindow *win = gtk_widget_get_window(top);
  if (!win) return false;
  // Lets pending drawing finish before capture; the whole toplevel window is saved, not just the
  // widget.
  ui_run_for(0.1);
  int w = gdk_window_get_width(win), h = gdk_window_get_height(win);
  GdkPixbuf *pb = gdk_pixbuf_get_from_window(win, 0, 0, w, h);
  if (!pb) return false;
  bool ok = gdk_pixbuf_save(pb, png_path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pb);
  return ok;
}
