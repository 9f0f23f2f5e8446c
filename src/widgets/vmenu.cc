// Vertical icon menu: entries laid out top to bottom on a GtkLayout and
// drawn with cairo, hit-tested by their vertical extent, highlighted on
// hover with a description popup, and dispatched on button release.

#include "zapp/vmenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "zapp/process.h"
#include "zapp/runtime.h"
#include "zapp/strings.h"
#include "zapp/textwin.h"
#include "zapp/transient.h"

// Pixel height of the sample text "Ayg" in the normal font, measured by each Vmenu_create; labels
// beside icons are centred with it and icon-less entries are spaced by it.
int Vmenu_text_height = 0;
// Index of the highlighted entry, or -1 when none is; one value is shared by every menu.
int Vmenu_highlighted = -1;
// Set on a release just before the entry's function is called, so the function can read the button
// and the click position.
int Vmenu_last_button = 0;
int Vmenu_click_percent = 0;

namespace {

// first_y replaces start_y when the first entry is added, so an empty menu reports next_y 10 but
// its first entry sits at y 5.
constexpr int first_y = 5;           // top of the first entry
constexpr int start_y = 10;          // next_y of an empty menu
constexpr int start_width = 10;      // width of an empty menu
constexpr int margin = 5;            // left edge of icons and icon-less labels; extra width
constexpr int label_gap = 10;        // icon width + gap = x of a label beside an icon
constexpr int label_padding = 19;    // blanks after a normal label, painting over the bold one
constexpr int icon_path_capacity = 200;
constexpr int right_button = 3;
constexpr double popup_seconds = 5.0;

// While nonzero, releases neither consume the press nor dispatch an entry.
int blocked = 0;
PangoFontDescription *normal_font = nullptr;
PangoFontDescription *bold_font = nullptr;
// Holds one background attribute in the menu's background colour, so label text is drawn over a
// filled box and covers what was drawn there before.
PangoAttrList *Vmenu_label_attrs = nullptr;

// Clamps to 0..1 and scales to 16 bits: 0.5 gives 32767 and 1.2 gives 65535.
guint16 channel16(float component) {
  return static_cast<guint16>(std::clamp(component, 0.0f, 1.0f) * 65535.0f);
}

void set_rgb(cairo_t *cr, const float rgb[3]) {
  cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
}

// An icon entry first has its frame area refilled with the background, then the pixbuf painted,
// then a one-pixel frame stroked when highlighted; the label is shown in the bold layout when
// highlighted and in the padded normal layout otherwise.
void Vmenu_draw_entry(cairo_t *cr, Vmenu *menu, int me, bool highlight) {
  VmenuEntry &e = menu->entries[me];
  if (e.image) {
    if (!highlight) {
      // erases a frame left by an earlier highlight
      set_rgb(cr, menu->bg_rgb);
      cairo_rectangle(cr, e.icon_x - 1, e.icon_y - 1, e.icon_width + 2, e.icon_height + 2);
      cairo_fill(cr);
    }
    gdk_cairo_set_source_pixbuf(cr, e.image, e.icon_x, e.icon_y);
    cairo_paint(cr);
    if (highlight) {
      set_rgb(cr, menu->fg_rgb);
      cairo_set_line_width(cr, 1.0);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_rectangle(cr, e.icon_x, e.icon_y, e.icon_width, e.icon_height);
      cairo_stroke(cr);
    }
  }
  if (e.name) {
    cairo_move_to(cr, e.text_x, e.text_y);
    set_rgb(cr, menu->fg_rgb);
    pango_cairo_show_layout(cr, highlight ? e.layout_bold : e.layout_normal);
  }
}

// Fills the whole area and draws every entry unhighlighted; returning FALSE lets later draw
// handlers run too.
gboolean Vmenu_on_draw(GtkWidget *, cairo_t *cr, Vmenu *menu) {
  set_rgb(cr, menu->bg_rgb);
  cairo_paint(cr);
  for (int me = 0; me < menu->count; me++) Vmenu_draw_entry(cr, menu, me, false);
  return FALSE;
}

// Index of the entry whose extent holds y, or count when none does.
int hit_entry(const Vmenu *menu, int y) {
  for (int me = 0; me < menu->count; me++)
    if (menu->entries[me].top <= y && y < menu->entries[me].bottom) return me;
  return menu->count;
}

// One drawing frame per event on the layout's bin window: the frame is
// ended before the handler returns or calls an entry's function, so it
// never overlaps the toolkit's own drawing of the window, and a function
// that runs a nested event loop can reach this handler again.
class EventFrame {
public:
  explicit EventFrame(GtkWidget *widget) {
    GdkWindow *bin = gtk_layout_get_bin_window(GTK_LAYOUT(widget));
    if (bin) cr_ = draw_context_create(bin, context_);
  }
  ~EventFrame() { end(); }
  EventFrame(const EventFrame &) = delete;
  EventFrame &operator=(const EventFrame &) = delete;
  void draw(Vmenu *menu, int me, bool highlight) {
    if (cr_) Vmenu_draw_entry(cr_, menu, me, highlight);
  }
  void end() {
    if (cr_) draw_context_destroy(context_);
    cr_ = nullptr;
  }

private:
  draw_context context_{};
  cairo_t *cr_ = nullptr;
};

// Set by a press and consumed by a release, so a release dispatches only after a press has been
// seen; one flag is shared by all menus.
bool pressed = false;

// The index is reset before drawing; an index at or past count, left over from a longer menu, is
// reset without being drawn.
void clear_highlight(EventFrame &frame, Vmenu *menu) {
  if (Vmenu_highlighted < 0) return;
  int me = Vmenu_highlighted;
  Vmenu_highlighted = -1;
  if (me >= menu->count) return;
  frame.draw(menu, me, false);
  // The description popup is only dismissed for entries that have one.
  if (menu->entries[me].description) poptext_mouse(nullptr, 0, 0, 0.0, 0.0);
}

// Moving within the same entry changes nothing; moving into the gap between entries only removes
// the old highlight.
void on_motion(EventFrame &frame, GtkWidget *widget, Vmenu *menu, int y) {
  int me = hit_entry(menu, y);
  if (me != Vmenu_highlighted && Vmenu_highlighted >= 0) {
    if (Vmenu_highlighted < menu->count) frame.draw(menu, Vmenu_highlighted, false);
    Vmenu_highlighted = -1;
  }
  if (me == Vmenu_highlighted || me == menu->count) return;
  frame.draw(menu, me, true);
  if (menu->entries[me].description) {
    GdkWindow *window = gtk_widget_get_window(widget);
    int window_width = window ? gdk_window_get_width(window) : 0;
    // The popup is placed using the window width and the pointer's y, and is given popup_seconds.
    poptext_widget(widget, menu->entries[me].description, window_width, y, 0.0, popup_seconds);
  }
  Vmenu_highlighted = me;
}

void on_release(EventFrame &frame, GtkWidget *widget, Vmenu *menu, int x, int y, int button) {
  if (blocked || !pressed) return;
  pressed = false;
  int me = hit_entry(menu, y);
  if (me == menu->count) return;
  VmenuEntry &e = menu->entries[me];
  Vmenu_last_button = button;
  // The position is measured from the icon's left edge: with icon width 40, x 25 gives (25 - 5) *
  // 100 / 40 = 50, and x 2 gives -7, which is clamped to 0.
  Vmenu_click_percent = e.icon_width ? (x - margin) * 100 / e.icon_width : 0;
  Vmenu_click_percent = std::clamp(Vmenu_click_percent, 0, 100);
  frame.draw(menu, me, false);
  frame.end();
  // A right click on an entry without RMfunc falls back to func.
  if (button == right_button && e.RMfunc)
    e.RMfunc(widget, e.RMarg);
  else if (e.func)
    e.func(widget, e.arg);
}

// Motion only moves the highlight; press, release and leave all clear it first. Returning FALSE
// lets the event propagate.
gboolean Vmenu_on_mouse(GtkWidget *widget, GdkEvent *event, Vmenu *menu) {
  double ex = 0, ey = 0;
  gdk_event_get_coords(event, &ex, &ey);
  guint button = 0;
  gdk_event_get_button(event, &button);
  int x = static_cast<int>(ex), y = static_cast<int>(ey);

  EventFrame frame(widget);
  if (event->type == GDK_MOTION_NOTIFY) {
    on_motion(frame, widget, menu, y);
    return FALSE;
  }
  clear_highlight(frame, menu);
  if (event->type == GDK_BUTTON_PRESS) pressed = true;
  if (event->type == GDK_BUTTON_RELEASE) on_release(frame, widget, menu, x, y, static_cast<int>(button));
  return FALSE;
}

char *copy_or_null(const char *text) { return text ? zstrdup(text) : nullptr; }

// Every label layout shares Vmenu_label_attrs, so its text gets the background colour.
PangoLayout *label_layout(GtkWidget *widget, PangoFontDescription *font, const char *text) {
  PangoLayout *layout = gtk_widget_create_pango_layout(widget, nullptr);
  pango_layout_set_attributes(layout, Vmenu_label_attrs);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text, -1);
  return layout;
}

}  // namespace

// Fonts and label attributes are process-wide and are replaced here, so labels added later to any
// menu use the newest menu's fonts and background colour.
Vmenu *Vmenu_create(GtkWidget *container, const float fg[3], const float bg[3]) {
  auto *menu = static_cast<Vmenu *>(zmem_alloc(sizeof(Vmenu)));
  std::copy(fg, fg + 3, menu->fg_rgb);
  std::copy(bg, bg + 3, menu->bg_rgb);
  menu->container = container;
  menu->toplevel = gtk_widget_get_toplevel(container);

  menu->layout = gtk_layout_new(nullptr, nullptr);
  menu->count = 0;
  gtk_box_pack_start(GTK_BOX(container), menu->layout, TRUE, TRUE, 0);
  menu->next_y = start_y;
  menu->width = start_width;

  // Only the creator's own reference is dropped; layouts made earlier keep using the list they
  // were given.
  if (Vmenu_label_attrs) pango_attr_list_unref(Vmenu_label_attrs);
  Vmenu_label_attrs = pango_attr_list_new();
  pango_attr_list_insert(Vmenu_label_attrs,
                         pango_attr_background_new(channel16(bg[0]), channel16(bg[1]), channel16(bg[2])));
  if (normal_font) pango_font_description_free(normal_font);
  if (bold_font) pango_font_description_free(bold_font);
  normal_font = pango_font_description_from_string(ui_font);
  bold_font = pango_font_description_from_string(ui_bold_font);

  // Width is discarded; only the height of text with an ascender and descender is kept.
  PangoLayout *sample = gtk_widget_create_pango_layout(menu->layout, "Ayg");
  pango_layout_set_font_description(sample, normal_font);
  int sample_width = 0;
  pango_layout_get_pixel_size(sample, &sample_width, &Vmenu_text_height);
  g_object_unref(sample);

  gtk_widget_add_events(menu->layout, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                          GDK_LEAVE_NOTIFY_MASK);
  for (const char *signal : {"button-press-event", "button-release-event", "motion-notify-event",
                             "leave-notify-event"})
    g_signal_connect(menu->layout, signal, G_CALLBACK(Vmenu_on_mouse), menu);
  g_signal_connect(menu->layout, "draw", G_CALLBACK(Vmenu_on_draw), menu);
  return menu;
}

// An entry with neither a name nor an icon is ignored. Entries are laid out in the order they are
// added, top to bottom, and cannot be removed.
void Vmenu_add_entry(Vmenu *menu, const char *name, const char *icon, int ww, int hh, const char *description,
                     Vmenu_func *func, const char *arg) {
  if (!name && !icon) return;
  if (menu->count >= Vmenu_max_entries) {
    zappcrash("Vmenu_add_entry() more than %d entries", Vmenu_max_entries);
    return;
  }
  int me = menu->count++;
  VmenuEntry &e = menu->entries[me];
  e.name = copy_or_null(name);
  e.icon = copy_or_null(icon);
  e.icon_width = ww;
  e.icon_height = hh;
  if (description) {
    // Two blanks plus the terminator: "Zoom" becomes " Zoom " in a 7-byte buffer.
    size_t size = strlen(description) + 3;
    e.description = static_cast<char *>(zmem_alloc(size));
    snprintf(e.description, size, " %s ", description);
  }
  e.func = func;
  // Without an explicit arg, the function receives the entry's name.
  e.arg = arg ? arg : name;

  if (icon) {
    char path[icon_path_capacity] = "";
    // The path is bounded to icon_path_capacity bytes, including the terminator.
    strjoin_bounded(path, sizeof path, image_folder, "/", icon, nullptr);
    e.image = gdk_pixbuf_new_from_file_at_scale(path, ww, hh, TRUE, nullptr);
    // A failed load leaves image null: the entry keeps the icon's place and extent but no icon is
    // drawn.
    if (!e.image) zlog(1, "Vmenu no icon: %s \n", path);
  }

  int &y = menu->next_y;
  if (me == 0) y = first_y;
  e.icon_x = e.icon_y = e.text_x = e.text_y = 0;
  if (icon) {
    e.icon_x = margin;
    e.icon_y = y;
    if (name) {
      e.text_x = ww + label_gap;
      // With hh 32 and a text height of 16, the label's top is y + 8.
      e.text_y = y + (hh - Vmenu_text_height) / 2;
    }
    e.top = y;
    // The extent includes a gap of one eighth of the icon's height: hh 32 advances y by 36.
    y += hh + hh / 8;
    e.bottom = y;
    menu->width = std::max(menu->width, ww + margin);
  } else {
    e.text_x = margin;
    e.text_y = y;
    e.top = y;
    // With a text height of 16, the next entry starts 24 pixels lower.
    y = static_cast<int>(y + 1.5 * Vmenu_text_height);
    e.bottom = y;
  }

  if (name) {
    // The trailing blanks carry the background attribute, so drawing the normal label covers the
    // wider bold text left by a highlight.
    std::string padded = std::string(name) + std::string(label_padding, ' ');
    e.layout_normal = label_layout(menu->layout, normal_font, padded.c_str());
    e.layout_bold = label_layout(menu->layout, bold_font, name);
    int bold_width = 0, bold_height = 0;
    pango_layout_get_pixel_size(e.layout_bold, &bold_width, &bold_height);
    menu->width = std::max(menu->width, e.text_x + bold_width);
  }
  // The width request adds a right margin to the widest icon or bold label; the height request is
  // 0.
  gtk_widget_set_size_request(menu->layout, menu->width + margin, 0);
}

void Vmenu_add_RMfunc(Vmenu *menu, int me, Vmenu_func *func, const char *arg) {
  // Only an existing entry index, 0 to count - 1, is accepted.
  if (me < 0 || me > menu->count - 1) {
    zappcrash("Vmenu_add_RMfunc() bad me: %d", me);
    return;
  }
  menu->entries[me].RMfunc = func;
  menu->entries[me].RMarg = arg;
}

void Vmenu_set_blocked(int flag) { blocked = flag; }
