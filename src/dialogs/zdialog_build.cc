// zdialog construction: the record and its widget table, the widget
// description language, validity checks, widget lookup and the window
// settings (title, modality, decorations and dragging, tooltips, groups).

#include <pthread.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "zapp/process.h"
#include "zapp/random.h"
#include "zapp/strings.h"
#include "zapp/utf8.h"
#include "zapp/zlist.h"
#include "zapp/popups.h"
#include "zdialog_internal.h"

zdialog *zdialog_list[zdialog_max];
int zdialog_count = 0;
int zdialog_serial = 1;

namespace {

// One window drag at a time, process-wide.
struct {
  bool dragging = false;
  int pointer_x = 0, pointer_y = 0;  // pointer at the press, screen coordinates
  int window_x = 0, window_y = 0;    // window position at the press
} drag_state;

// Forgets the window once GTK destroys it, so that nothing touches it
// afterwards. The record may have been freed (or the window belong to an
// older record at the same address), hence both tests.
void window_destroyed(GtkWidget *window, gpointer data) {
  zdialog *zd = static_cast<zdialog *>(data);
  if (!zdialog_valid_quiet(zd)) return;
  if (zd->widgets[0].widget == window) zd->widgets[0].widget = nullptr;
}

int check_valid(zdialog *zd, const char *title, bool loud) {
  const char *shown = zdialog_text_or_empty(title);
  if (!zd) {
    if (loud) {
      printf("*** invalid zdialog %s \n", shown);
      fflush(stdout);
    }
    return 0;
  }
  int i;
  for (i = 0; i < zdialog_count; i++)
    if (zdialog_list[i] == zd) break;
  if (i == zdialog_count) {
    if (loud) {
      printf("*** zdialog not in valid list %s \n", shown);
      fflush(stdout);
    }
    return 0;
  }
  if ((zd->sentinel_head & 0xFFFF0000u) != 0x97530000u || zd->sentinel_tail != zd->sentinel_head) {
    if (loud) zlog(1, "*** zdialog sentinel invalid %s \n", shown);
    return 0;
  }
  if (title && strcmp(title, zd->title) != 0) {
    if (loud) zlog(1, "*** zdialog title invalid %s \n", shown);
    return 0;
  }
  return 1;
}

// Reads the four fields of a range text; ends the process when one is
// missing or not a clean number.
void read_range(const char *data, double range[4]) {
  if (!data) {
    zappcrash("zdialog_add_widget(): data missing");
    for (int k = 0; k < 4; k++) range[k] = 0;
    return;
  }
  if (zdialog_parse_range(data, range) != 0) zappcrash("zdialog_add_widget(): bad data: %s", data);
}

// Image of an imagebutt or icon: the file in image_folder at size x size
// pixels, or the "missing" icon at button size.
GtkWidget *image_from_file(const char *file, int size) {
  char path[200];
  snprintf(path, sizeof path, "%s/%s", image_folder, zdialog_text_or_empty(file));
  int side = size > 0 ? size : -1;  // no size given: the image's own size
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_scale(path, side, side, TRUE, nullptr);
  if (!pixbuf) return gtk_image_new_from_icon_name("missing", GTK_ICON_SIZE_BUTTON);
  GtkWidget *image = gtk_image_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  return image;
}

// Text view of zentry, edit, text and zspin.
GtkWidget *make_text_view(const char *text, int left_margin, bool bottom_margin) {
  GtkWidget *view = gtk_text_view_new();
  gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), 2);
  if (bottom_margin) gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), 2);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), left_margin);
  if (text) zdialog_text_view_set(view, text);
  return view;
}

void connect(gpointer object, const char *signal, zdialog *zd) {
  g_signal_connect(object, signal, G_CALLBACK(zdialog_signal_event), zd);
}

bool is_container(const char *type) {
  return strmatch_list(type, "dialog", "hbox", "vbox", "frame", "scrwin", nullptr) != 0;
}

// What make_widget gives a maker, and what the maker leaves for the entry.
struct widget_args {
  zdialog *zd;
  int i;             // index of the entry being made
  int parent_index;  // index of its parent entry
  zwidget &w;        // the entry being made
  const char *data;  // data argument of zdialog_add_widget (may be null)
  const char *kept;  // text the entry keeps as its data (copied), or null
  char text[64];     // room for a kept text the maker writes
};

// Keeps `text` (written into args.text) as the entry's data.
void keep_text(widget_args &a, const char *text) {
  if (text != a.text) strcopy_bounded(a.text, text, sizeof a.text);
  a.kept = a.text;
}

GtkOrientation orientation_of(const char *type) {
  return type[0] == 'h' ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL;
}

// Width of a text view or combo: `size` characters (default `fallback`).
void set_width(GtkWidget *widget, int size, int fallback) {
  if (!size) size = fallback;
  gtk_widget_set_size_request(widget, ui_font_size * size, ui_font_size * 2);
}

GtkWidget *make_box(widget_args &a) {
  GtkWidget *box = gtk_box_new(orientation_of(a.w.type), a.w.space);
  gtk_box_set_homogeneous(GTK_BOX(box), a.w.homog);
  a.kept = a.data;
  return box;
}

GtkWidget *make_separator(widget_args &a) {
  a.kept = a.data;
  return gtk_separator_new(orientation_of(a.w.type));
}

GtkWidget *make_frame(widget_args &a) {
  GtkWidget *frame = gtk_frame_new(a.data);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  return frame;
}

GtkWidget *make_scrwin(widget_args &) {
  GtkWidget *scrwin = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrwin), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrwin), FALSE);
  return scrwin;
}

GtkWidget *make_label(widget_args &a) {
  GtkWidget *label = gtk_label_new(nullptr);
  if (a.data && strstr(a.data, "<span"))
    gtk_label_set_markup(GTK_LABEL(label), a.data);
  else if (a.data)
    gtk_label_set_text(GTK_LABEL(label), a.data);
  if (a.w.size) gtk_label_set_width_chars(GTK_LABEL(label), a.w.size);
  return label;
}

GtkWidget *make_link(widget_args &a) {
  const char *uri = zdialog_text_or_empty(a.data);
  GtkWidget *link = !strcmp(a.w.name, "nolabel") ? gtk_link_button_new(uri) : gtk_link_button_new_with_label(uri, a.w.name);
  connect(link, "clicked", a.zd);
  return link;
}

GtkWidget *make_entry(widget_args &a) {
  GtkWidget *entry = gtk_entry_new();
  if (a.data) gtk_entry_set_text(GTK_ENTRY(entry), a.data);
  if (a.w.size) gtk_entry_set_width_chars(GTK_ENTRY(entry), a.w.size);
  connect(entry, "changed", a.zd);
  a.kept = a.data;
  return entry;
}

// zentry and edit: an editable text view; only edit wraps (by words).
GtkWidget *make_edit(widget_args &a) {
  GtkWidget *view = make_text_view(a.data, 5, true);
  set_width(view, a.w.size, 10);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), TRUE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), (!strcmp(a.w.type, "edit") && a.w.wrap) ? GTK_WRAP_WORD : GTK_WRAP_NONE);
  gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(view), FALSE);
  connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", a.zd);
  a.kept = a.data;
  return view;
}

GtkWidget *make_text(widget_args &a) {
  GtkWidget *view = make_text_view(a.data, 3, true);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  if (a.w.wrap) gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
  a.kept = a.data;
  return view;
}

GtkWidget *make_button(widget_args &a) {
  GtkWidget *button = a.data ? gtk_button_new_with_label(a.data) : gtk_button_new();
  connect(button, "clicked", a.zd);
  return button;
}

// zbutton, check (both check buttons) and togbutt; all start off ("0").
GtkWidget *make_toggle(widget_args &a) {
  GtkWidget *button;
  if (!strcmp(a.w.type, "togbutt"))
    button = a.data ? gtk_toggle_button_new_with_label(a.data) : gtk_toggle_button_new();
  else
    button = a.data ? gtk_check_button_new_with_label(a.data) : gtk_check_button_new();
  connect(button, "toggled", a.zd);
  keep_text(a, "0");
  return button;
}

// A radio button joins the group of the first radio button of the same
// parent, or starts it.
GtkWidget *make_radio(widget_args &a) {
  int first = a.i;
  for (int k = a.parent_index + 1; k <= a.i; k++) {
    const zwidget &o = a.zd->widgets[k];
    if (o.type && !strcmp(o.type, "radio") && o.parent_name && !strcmp(o.parent_name, a.w.parent_name)) {
      first = k;
      break;
    }
  }
  const char *label = zdialog_text_or_empty(a.data);
  GtkWidget *radio;
  if (first == a.i)
    radio = gtk_radio_button_new_with_label(nullptr, label);
  else
    radio = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(a.zd->widgets[first].widget), label);
  connect(radio, "toggled", a.zd);
  keep_text(a, "0");
  return radio;
}

GtkWidget *make_imagebutt(widget_args &a) {
  GtkWidget *button = gtk_button_new();
  gtk_button_set_image(GTK_BUTTON(button), image_from_file(a.data, a.w.size));
  connect(button, "clicked", a.zd);
  return button;
}

// Data "red|green|blue", each 0..255 (default black); the entry keeps it.
GtkWidget *make_colorbutt(widget_args &a) {
  const char *colour = a.data ? a.data : "0|0|0";
  GdkRGBA rgba{0, 0, 0, 1};
  zdialog_parse_colour(colour, rgba);
  GtkWidget *button = gtk_color_button_new_with_rgba(&rgba);
  connect(button, "color-set", a.zd);
  a.kept = colour;
  return button;
}

GtkWidget *make_combo(widget_args &a) {
  GtkWidget *combo = gtk_combo_box_text_new();
  set_width(combo, a.w.size, 10);
  connect(combo, "changed", a.zd);
  a.kept = a.data;
  return combo;
}

// Range data "low|high|step|value" of spin, zspin and the scales: sets
// the entry's limits and returns the four numbers.
void read_limits(widget_args &a, double range[4]) {
  read_range(a.data, range);
  a.w.low_limit = range[0];
  a.w.high_limit = range[1];
  a.w.step = range[2];
}

GtkWidget *make_spin(widget_args &a) {
  double range[4];
  read_limits(a, range);
  GtkWidget *spin = gtk_spin_button_new_with_range(range[0], range[1], range[2]);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), range[3]);
  connect(spin, "value-changed", a.zd);
  snprintf(a.text, sizeof a.text, "%g", range[3]);
  keep_text(a, a.text);
  return spin;
}

// A number typed into a one-line text view, stepped by keys and the
// scroll wheel (zspin_event).
GtkWidget *make_zspin(widget_args &a) {
  double range[4];
  read_limits(a, range);
  format_g_compact(6, a.text, nullptr, range[3]);
  keep_text(a, a.text);
  GtkWidget *view = make_text_view(a.text, 5, false);
  set_width(view, a.w.size, 5);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), TRUE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_NONE);
  gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_input_purpose(GTK_TEXT_VIEW(view), GTK_INPUT_PURPOSE_NUMBER);
  gtk_widget_add_events(view, GDK_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK);
  for (const char *signal : {"key-press-event", "focus-out-event", "scroll-event"})
    g_signal_connect(view, signal, G_CALLBACK(zspin_event), a.zd);
  return view;
}

GtkWidget *make_scale(widget_args &a) {
  double range[4];
  read_limits(a, range);
  GtkWidget *scale = gtk_scale_new_with_range(orientation_of(a.w.type), range[0], range[1], range[2]);
  gtk_range_set_value(GTK_RANGE(scale), range[3]);
  gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
  connect(scale, "value-changed", a.zd);
  snprintf(a.text, sizeof a.text, "%g", range[3]);
  keep_text(a, a.text);
  return scale;
}

GtkWidget *make_icon(widget_args &a) { return image_from_file(a.data, a.w.size); }

// Data is a GdkPixbuf pointer (the caller keeps its reference).
GtkWidget *make_image(widget_args &a) {
  GdkPixbuf *pixbuf = reinterpret_cast<GdkPixbuf *>(const_cast<char *>(a.data));
  return gtk_image_new_from_pixbuf(pixbuf && GDK_IS_PIXBUF(pixbuf) ? pixbuf : nullptr);
}

// The widget kinds of the description language ("dialog" names only the
// dialog's own entry). Framed kinds go into the parent inside a frame.
struct widget_kind {
  const char *type;
  GtkWidget *(*make)(widget_args &);
  bool framed;
};
constexpr widget_kind widget_kinds[] = {
    {"hbox", make_box, false},
    {"vbox", make_box, false},
    {"hsep", make_separator, false},
    {"vsep", make_separator, false},
    {"frame", make_frame, false},
    {"scrwin", make_scrwin, false},
    {"label", make_label, false},
    {"link", make_link, false},
    {"entry", make_entry, false},
    {"zentry", make_edit, true},
    {"edit", make_edit, true},
    {"text", make_text, false},
    {"button", make_button, false},
    {"zbutton", make_toggle, false},
    {"togbutt", make_toggle, false},
    {"check", make_toggle, false},
    {"radio", make_radio, false},
    {"imagebutt", make_imagebutt, false},
    {"colorbutt", make_colorbutt, false},
    {"combo", make_combo, false},
    {"spin", make_spin, false},
    {"zspin", make_zspin, true},
    {"hscale", make_scale, false},
    {"vscale", make_scale, false},
    {"icon", make_icon, false},
    {"image", make_image, false},
};

// The kind named `type`, or null for an unknown (or null) type.
const widget_kind *kind_of(const char *type) {
  if (!type) return nullptr;
  for (const widget_kind &kind : widget_kinds)
    if (!strcmp(kind.type, type)) return &kind;
  return nullptr;
}

// Makes the GTK widget of entry i as `kind` and returns it, with the
// entry's data set (a copy of what the maker kept, or null); `pack`
// receives the widget that goes into the parent.
GtkWidget *make_widget(zdialog *zd, int i, int parent_index, const char *data, const widget_kind &kind,
                       GtkWidget *&pack) {
  widget_args args{zd, i, parent_index, zd->widgets[i], data, nullptr, ""};
  GtkWidget *widget = kind.make(args);
  args.w.data = args.kept ? zstrdup(args.kept) : nullptr;
  pack = widget;
  if (widget && kind.framed) {
    pack = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(pack), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(pack), widget);
  }
  return widget;
}

}  // namespace

int zdialog_valid(zdialog *zd, const char *title) { return check_valid(zd, title, true); }

int zdialog_valid_quiet(zdialog *zd, const char *title) { return check_valid(zd, title, false); }

zdialog *zdialog_new(const char *title, GtkWindow *parent, ...) {
  if (!main_thread_set || !pthread_equal(pthread_self(), main_thread)) {
    zappcrash("zdialog_new() called from thread");
    return nullptr;
  }
  install_dialog_prompts();

  const char *labels[zdialog_button_max + 1] = {};
  int nlabels = 0;
  va_list args;
  va_start(args, parent);
  while (nlabels < zdialog_button_max) {
    const char *label = va_arg(args, const char *);
    if (!label) break;
    labels[nlabels++] = label;
  }
  va_end(args);

  if (!title) title = "";

  if (zdialog_count == zdialog_max) {
    for (int i = 0; i < zdialog_count; i++) zlog(1, "dialog: %s \n", zdialog_list[i]->title);
    zappcrash("max. zdialogs exceeded");
    return nullptr;
  }

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
  gtk_container_add(GTK_CONTAINER(window), vbox);
  gtk_window_set_default_size(GTK_WINDOW(window), 10, 10);
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(window), parent);

  zdialog *zd = static_cast<zdialog *>(zmem_alloc(sizeof(zdialog)));
  zdialog_list[zdialog_count++] = zd;

  if (nlabels) {
    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_box_pack_end(GTK_BOX(vbox), row, FALSE, FALSE, 2);
    gtk_box_pack_end(GTK_BOX(vbox), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 5);
    for (int i = nlabels - 1; i >= 0; i--) {
      GtkWidget *button = gtk_button_new_with_label(labels[i]);
      gtk_box_pack_end(GTK_BOX(row), button, FALSE, FALSE, 2);
      connect(button, "clicked", zd);
      zd->button_widgets[i] = button;
      zd->button_labels[i] = labels[i];
    }
  }
  zd->button_labels[nlabels] = nullptr;

  zd->window = window;
  zd->title = zstrdup(title);
  zd->parent = parent ? GTK_WIDGET(parent) : nullptr;
  zd->sentinel_head = 0x97530000u | (static_cast<uint32_t>(rand_int()) & 0xFFFFu);
  zd->sentinel_tail = zd->sentinel_head;
  zd->serial = zdialog_serial++;
  zd->event_func = nullptr;
  zd->zstat = 0;
  zd->busy = 1;
  zd->save_position = 0;
  zwidget &self = zd->widgets[0];
  self.type = zstrdup("dialog");
  self.name = zstrdup("dialog");
  self.parent_name = nullptr;
  self.data = zstrdup(title);
  self.widget = window;
  zd->widgets[1].type = nullptr;

  g_signal_connect(window, "destroy", G_CALLBACK(window_destroyed), zd);
  return zd;
}

int zdialog_add_widget(zdialog *zd, const char *type, const char *name, const char *parent_name, const char *data,
                       int size, int homog, int expand, int space, int wrap) {
  if (!zdialog_valid(zd)) {
    zappcrash("zdialog invalid");
    return 0;
  }

  int i = 1;
  while (zd->widgets[i].type) i++;
  if (i > zdialog_widget_slots - 2) {
    zappcrash("too many widgets: %d", i);
    return 0;
  }

  zwidget &w = zd->widgets[i];
  w.type = zstrdup(type);
  w.name = zstrdup(name);
  w.parent_name = zstrdup(parent_name);
  w.data = nullptr;
  w.size = size;
  w.homog = homog;
  w.expand = expand;
  w.space = space;
  w.wrap = wrap;
  w.widget = nullptr;
  zd->widgets[i + 1].type = nullptr;

  // "dialog" names the dialog's own entry and makes no widget: refused
  // like an unknown keyword.
  const widget_kind *kind = kind_of(type);
  if (!kind) {
    zlog(1, "*** zdialog, bad widget type: %s \n", type);
    return 0;
  }

  int parent_index = -1;
  for (int k = i - 1; k >= 0; k--) {
    if (zd->widgets[k].name && !strcmp(zd->widgets[k].name, parent_name)) {
      parent_index = k;
      break;
    }
  }
  if (parent_index < 0) {
    zappcrash("zdialog, no parent for widget: %s", name);
    return 0;
  }
  const zwidget &parent = zd->widgets[parent_index];
  if (!is_container(parent.type)) {
    zappcrash("zdialog, bad widget parent type: %s", parent.type);
    return 0;
  }
  GtkWidget *container = parent_index == 0 ? gtk_bin_get_child(GTK_BIN(zd->window)) : parent.widget;
  if (!container) return 0;  // the dialog's window is already gone

  GtkWidget *pack = nullptr;
  w.widget = make_widget(zd, i, parent_index, data, *kind, pack);
  if (!pack) return 0;

  if (parent_index == 0 || strmatch_list(parent.type, "hbox", "vbox", nullptr))
    gtk_box_pack_start(GTK_BOX(container), pack, expand, expand, space);
  else
    gtk_container_add(GTK_CONTAINER(container), pack);

  // Widgets added to a dialog already on the screen are shown at once.
  if (zd->widgets[0].widget && gtk_widget_get_visible(zd->widgets[0].widget)) gtk_widget_show_all(pack);
  return 0;
}

int zdialog_parse_options(const char *options, int values[5]) {
  for (int k = 0; k < 5; k++) values[k] = 0;
  int seq = 1;
  char name[8];
  double value;
  for (;;) {
    int status = strParms(&seq, options ? options : "", name, sizeof name, &value);
    if (status == -1) return 0;
    if (status != 0) return 1;
    if (!strcmp(name, "size"))
      values[0] = zdialog_cut_to_int(value);
    else if (!strcmp(name, "homog"))
      values[1] = 1;
    else if (!strcmp(name, "expand"))
      values[2] = 1;
    else if (!strcmp(name, "space"))
      values[3] = zdialog_cut_to_int(value);
    else if (!strcmp(name, "wrap"))
      values[4] = 1;
    else
      return 1;
  }
}

int zdialog_add_widget(zdialog *zd, const char *type, const char *name, const char *parent_name, const char *data,
                       const char *options) {
  int v[5];
  if (zdialog_parse_options(options, v)) {
    zappcrash("bad zdialog options: %s", zdialog_text_or_empty(options));
    return 0;
  }
  return zdialog_add_widget(zd, type, name, parent_name, data, v[0], v[1], v[2], v[3], v[4]);
}

int zdialog_find_widget(zdialog *zd, const char *name) {
  if (!zdialog_valid(zd)) return 0;
  for (int i = 0; zd->widgets[i].type; i++)
    if (name && !strcmp(zd->widgets[i].name, name)) return i;
  zlog(1, "*** zdialog bad widget name %s \n", zdialog_text_or_empty(name));
  return 0;
}

GtkWidget *zdialog_widget(zdialog *zd, const char *name) {
  // "dialog" is answered from entry 0 without a scan; the quiet check keeps
  // a freed record from being read.
  if (name && !strcmp(name, "dialog")) return zdialog_valid_quiet(zd) ? zd->widgets[0].widget : nullptr;
  int i = zdialog_find_widget(zd, name);
  return i ? zd->widgets[i].widget : nullptr;
}

// ---- Window settings --------------------------------------------------------

namespace {

// The live window of a valid dialog, or null (after the check's message).
GtkWindow *live_window(zdialog *zd) {
  if (!zdialog_valid(zd)) return nullptr;
  GtkWidget *w = zd->widgets[0].widget;
  return w ? GTK_WINDOW(w) : nullptr;
}

}  // namespace

void zdialog_set_title(zdialog *zd, const char *title) {
  if (GtkWindow *w = live_window(zd)) gtk_window_set_title(w, zdialog_text_or_empty(title));
}

void zdialog_set_modal(zdialog *zd) {
  GtkWindow *w = live_window(zd);
  if (!w) return;
  gtk_window_set_modal(w, TRUE);
  gtk_window_set_keep_above(w, TRUE);
}

gboolean zdialog_drag_event(GtkWidget *window, GdkEvent *event, gpointer) {
  int px = 0, py = 0;
  if (pointer_device)
    gdk_device_get_position(pointer_device, nullptr, &px, &py);
  else {
    double x = 0, y = 0;
    gdk_event_get_root_coords(event, &x, &y);
    px = static_cast<int>(x);
    py = static_cast<int>(y);
  }
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      drag_state.dragging = true;
      drag_state.pointer_x = px;
      drag_state.pointer_y = py;
      gtk_window_get_position(GTK_WINDOW(window), &drag_state.window_x, &drag_state.window_y);
      break;
    case GDK_BUTTON_RELEASE:
      drag_state.dragging = false;
      break;
    case GDK_MOTION_NOTIFY:
      if (drag_state.dragging)
        gtk_window_move(GTK_WINDOW(window), drag_state.window_x + px - drag_state.pointer_x,
                        drag_state.window_y + py - drag_state.pointer_y);
      break;
    default:
      break;
  }
  return FALSE;  // other handlers (buttons inside the note) still see the event
}

void zdialog_set_decorated(zdialog *zd, int flag) {
  GtkWindow *w = live_window(zd);
  if (!w) return;
  gtk_window_set_decorated(w, flag ? TRUE : FALSE);
  if (flag) return;
  gtk_widget_add_events(GTK_WIDGET(w), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  for (const char *signal : {"button-press-event", "button-release-event", "motion-notify-event"})
    g_signal_connect(w, signal, G_CALLBACK(zdialog_drag_event), zd);
}

void zdialog_present(zdialog *zd) {
  if (GtkWindow *w = live_window(zd)) gtk_window_present(w);
}

void zdialog_can_focus(zdialog *zd, int flag) {
  if (GtkWindow *w = live_window(zd)) gtk_window_set_accept_focus(w, flag ? TRUE : FALSE);
}

void zdialog_set_focus(zdialog *zd, const char *name) {
  GtkWindow *w = live_window(zd);
  if (!w) return;
  if (!name) {
    gtk_window_activate_focus(w);
    return;
  }
  GtkWidget *widget = zdialog_widget(zd, name);
  if (widget) gtk_window_set_focus(w, widget);
}

int zdialog_resize(zdialog *zd, int width, int height) {
  if (!zdialog_valid(zd)) return 0;
  if (!width) width = 10;
  if (!height) height = 10;
  if (zd->widgets[0].widget) gtk_window_set_default_size(GTK_WINDOW(zd->widgets[0].widget), width, height);
  return 1;
}

int zdialog_set_tooltip(zdialog *zd, const char *name, const char *text) {
  if (!zdialog_valid(zd)) return 0;
  for (int i = 0; i < zdialog_button_max && zd->button_widgets[i]; i++) {
    if (zd->button_labels[i] && name && !strcmp(zd->button_labels[i], name)) {
      gtk_widget_set_tooltip_text(zd->button_widgets[i], text);
      return 1;
    }
  }
  GtkWidget *widget = zdialog_widget(zd, name);
  if (!widget) return 0;
  gtk_widget_set_tooltip_text(widget, text);
  return 1;
}

void zdialog_set_group(zdialog *zd, const char *radio, ...) {
  GtkWidget *first = zdialog_widget(zd, radio);
  if (!first || !GTK_IS_RADIO_BUTTON(first) || !gtk_radio_button_get_group(GTK_RADIO_BUTTON(first))) {
    zappcrash("no radio button group");
    return;
  }
  va_list args;
  va_start(args, radio);
  while (const char *name = va_arg(args, const char *)) {
    GtkWidget *other = zdialog_widget(zd, name);
    if (other && GTK_IS_RADIO_BUTTON(other))
      gtk_radio_button_join_group(GTK_RADIO_BUTTON(other), GTK_RADIO_BUTTON(first));
  }
  va_end(args);
}

int zdialog_set_image(zdialog *zd, const char *name, GdkPixbuf *pixbuf) {
  int i = zdialog_find_widget(zd, name);
  if (!i) return 2;
  if (strcmp(zd->widgets[i].type, "image") != 0) return 3;
  if (zd->widgets[i].widget && zd->widgets[0].widget)
    gtk_image_set_from_pixbuf(GTK_IMAGE(zd->widgets[i].widget), pixbuf);
  return 0;
}

// ---- Helpers shared by the engine's files ----------------------------------

char *zdialog_text_view_text(GtkWidget *text_view) {
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  return gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
}

void zdialog_text_view_set(GtkWidget *text_view, const char *text) {
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view)), text ? text : "", -1);
}

void zdialog_replace_text(char *&slot, const char *text) {
  char *old = slot;
  slot = text ? zstrdup(text) : nullptr;
  zmem_free(old);
}

int zdialog_cut_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

int zdialog_parse_range(const char *text, double range[4]) {
  int status = 0;
  for (int k = 0; k < 4; k++) {
    const char *field = substring_ch(text, '|', k + 1);
    if (!field || str_to_double(field, &range[k]) != 0) {
      range[k] = 0;
      status = 1;
    }
  }
  return status;
}

void zdialog_parse_colour(const char *text, GdkRGBA &rgba) {
  double *channel[3] = {&rgba.red, &rgba.green, &rgba.blue};
  for (int k = 0; k < 3; k++) {
    const char *field = substring_ch(text, '|', k + 1);
    *channel[k] = (field ? atoi(field) : 0) / 256.0;
  }
}

double zdialog_snap(double value, double low, double high, double step, bool &clamped) {
  if (step > 0) {
    double n = (value - low) / step + 0.5;
    if (n > -2e9 && n < 2e9) value = static_cast<int>(n) * step + low;
  }
  clamped = false;
  if (value < low) {
    value = low;
    clamped = true;
  }
  if (value > high) {
    value = high;
    clamped = true;
  }
  return value;
}
