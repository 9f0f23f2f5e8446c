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
  for (int k = 0; k < 4; k++) {
    const char *field = substring_ch(data, '|', k + 1);
    if (!field || str_to_double(field, &range[k]) != 0) {
      zappcrash("zdialog_add_widget(): bad data: %s", data);
      range[k] = 0;
    }
  }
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

// Makes the GTK widget of entry i (its type known to be valid) and
// returns it; `kept` receives the text to keep as the entry's data (or
// null), `pack` the widget that goes into the parent.
GtkWidget *make_widget(zdialog *zd, int i, int parent_index, const char *data, char *kept, int kept_size,
                       GtkWidget *&pack) {
  zwidget &w = zd->widgets[i];
  const char *type = w.type;
  GtkWidget *widget = nullptr;
  bool keep_copy = false;          // data kept is a copy of the data argument
  bool keep = false;               // data kept is kept_text, else the text in kept
  const char *kept_text = nullptr;
  kept[0] = 0;
  int size = w.size;

  if (strmatch_list(type, "hbox", "vbox", nullptr)) {
    widget = gtk_box_new(type[0] == 'h' ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, w.space);
    gtk_box_set_homogeneous(GTK_BOX(widget), w.homog);
    keep_copy = true;
  } else if (strmatch_list(type, "hsep", "vsep", nullptr)) {
    widget = gtk_separator_new(type[0] == 'h' ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
    keep_copy = true;
  } else if (!strcmp(type, "frame")) {
    widget = gtk_frame_new(data);
    gtk_frame_set_shadow_type(GTK_FRAME(widget), GTK_SHADOW_IN);
  } else if (!strcmp(type, "scrwin")) {
    widget = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
  } else if (!strcmp(type, "label")) {
    widget = gtk_label_new(nullptr);
    if (data && strstr(data, "<span"))
      gtk_label_set_markup(GTK_LABEL(widget), data);
    else if (data)
      gtk_label_set_text(GTK_LABEL(widget), data);
    if (size) gtk_label_set_width_chars(GTK_LABEL(widget), size);
  } else if (!strcmp(type, "link")) {
    const char *uri = zdialog_text_or_empty(data);
    widget = !strcmp(w.name, "nolabel") ? gtk_link_button_new(uri) : gtk_link_button_new_with_label(uri, w.name);
    connect(widget, "clicked", zd);
  } else if (!strcmp(type, "entry")) {
    widget = gtk_entry_new();
    if (data) gtk_entry_set_text(GTK_ENTRY(widget), data);
    if (size) gtk_entry_set_width_chars(GTK_ENTRY(widget), size);
    connect(widget, "changed", zd);
    keep_copy = true;
  } else if (strmatch_list(type, "zentry", "edit", nullptr)) {
    widget = make_text_view(data, 5, true);
    if (!size) size = 10;
    gtk_widget_set_size_request(widget, ui_font_size * size, ui_font_size * 2);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(widget), TRUE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget),
                                (!strcmp(type, "edit") && w.wrap) ? GTK_WRAP_WORD : GTK_WRAP_NONE);
    gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(widget), FALSE);
    connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), "changed", zd);
    keep_copy = true;
  } else if (!strcmp(type, "text")) {
    widget = make_text_view(data, 3, true);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(widget), FALSE);
    if (w.wrap) gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_WORD);
    keep_copy = true;
  } else if (!strcmp(type, "button")) {
    widget = data ? gtk_button_new_with_label(data) : gtk_button_new();
    connect(widget, "clicked", zd);
  } else if (strmatch_list(type, "zbutton", "check", "togbutt", nullptr)) {
    if (!strcmp(type, "togbutt"))
      widget = data ? gtk_toggle_button_new_with_label(data) : gtk_toggle_button_new();
    else
      widget = data ? gtk_check_button_new_with_label(data) : gtk_check_button_new();
    connect(widget, "toggled", zd);
    strcpy(kept, "0");
    keep = true;
  } else if (!strcmp(type, "radio")) {
    int first = i;
    for (int k = parent_index + 1; k <= i; k++) {
      const zwidget &o = zd->widgets[k];
      if (o.type && !strcmp(o.type, "radio") && o.parent_name && !strcmp(o.parent_name, w.parent_name)) {
        first = k;
        break;
      }
    }
    const char *label = zdialog_text_or_empty(data);
    if (first == i)
      widget = gtk_radio_button_new_with_label(nullptr, label);
    else
      widget = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(zd->widgets[first].widget), label);
    connect(widget, "toggled", zd);
    strcpy(kept, "0");
    keep = true;
  } else if (!strcmp(type, "imagebutt")) {
    widget = gtk_button_new();
    gtk_button_set_image(GTK_BUTTON(widget), image_from_file(data, size));
    connect(widget, "clicked", zd);
  } else if (!strcmp(type, "colorbutt")) {
    const char *colour = data ? data : "0|0|0";
    GdkRGBA rgba{0, 0, 0, 1};
    double *channel[3] = {&rgba.red, &rgba.green, &rgba.blue};
    for (int k = 0; k < 3; k++) {
      const char *field = substring_ch(colour, '|', k + 1);
      *channel[k] = (field ? atoi(field) : 0) / 256.0;
    }
    widget = gtk_color_button_new_with_rgba(&rgba);
    connect(widget, "color-set", zd);
    kept_text = colour;
    keep = true;
  } else if (!strcmp(type, "combo")) {
    widget = gtk_combo_box_text_new();
    if (!size) size = 10;
    gtk_widget_set_size_request(widget, ui_font_size * size, ui_font_size * 2);
    connect(widget, "changed", zd);
    keep_copy = true;
  } else if (strmatch_list(type, "spin", "zspin", "hscale", "vscale", nullptr)) {
    double range[4];
    read_range(data, range);
    w.low_limit = range[0];
    w.high_limit = range[1];
    w.step = range[2];
    keep = true;
    if (!strcmp(type, "spin")) {
      widget = gtk_spin_button_new_with_range(range[0], range[1], range[2]);
      gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget), range[3]);
      connect(widget, "value-changed", zd);
      snprintf(kept, kept_size, "%g", range[3]);
    } else if (!strcmp(type, "zspin")) {
      format_g_compact(6, kept, nullptr, range[3]);
      widget = make_text_view(kept, 5, false);
      if (!size) size = 5;
      gtk_widget_set_size_request(widget, ui_font_size * size, ui_font_size * 2);
      gtk_text_view_set_editable(GTK_TEXT_VIEW(widget), TRUE);
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_NONE);
      gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(widget), FALSE);
      gtk_text_view_set_input_purpose(GTK_TEXT_VIEW(widget), GTK_INPUT_PURPOSE_NUMBER);
      gtk_widget_add_events(widget, GDK_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK);
      for (const char *signal : {"key-press-event", "focus-out-event", "scroll-event"})
        g_signal_connect(widget, signal, G_CALLBACK(zspin_event), zd);
    } else {
      GtkOrientation o = type[0] == 'h' ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL;
      widget = gtk_scale_new_with_range(o, range[0], range[1], range[2]);
      gtk_range_set_value(GTK_RANGE(widget), range[3]);
      gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
      connect(widget, "value-changed", zd);
      snprintf(kept, kept_size, "%g", range[3]);
    }
  } else if (!strcmp(type, "icon")) {
    widget = image_from_file(data, size);
  } else if (!strcmp(type, "image")) {
    GdkPixbuf *pixbuf = reinterpret_cast<GdkPixbuf *>(const_cast<char *>(data));
    widget = gtk_image_new_from_pixbuf(pixbuf && GDK_IS_PIXBUF(pixbuf) ? pixbuf : nullptr);
  }

  if (keep_copy)
    w.data = data ? zstrdup(data) : nullptr;
  else
    w.data = keep ? zstrdup(kept_text ? kept_text : kept) : nullptr;

  pack = widget;
  if (widget && strmatch_list(type, "zentry", "zspin", "edit", nullptr)) {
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
  if (!strmatch_list(type, "hbox", "vbox", "hsep", "vsep", "frame", "scrwin", "label", "link", "entry", "zentry",
                     "edit", "text", "button", "zbutton", "togbutt", "check", "radio", "imagebutt", "colorbutt",
                     "combo", "spin", "zspin", "hscale", "vscale", "icon", "image", nullptr)) {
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

  char kept[64];
  GtkWidget *pack = nullptr;
  w.widget = make_widget(zd, i, parent_index, data, kept, sizeof kept, pack);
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
