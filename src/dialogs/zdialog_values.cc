// zdialog widget values: every value is kept as text in the widget's
// table entry; putting shows it in the widget by type, getting reads the
// text back in several forms. Also limits, slider rescaling, combo lists,
// label fonts, focus and cursor.

#include <cmath>
#include <cstring>

#include "zapp/process.h"
#include "zapp/strings.h"
#include "zapp/utf8.h"
#include "zapp/zlist.h"
#include "zdialog_internal.h"

namespace {

// The widget types that carry low and high limits: put_number refuses values outside them, and
// zdialog_get_limits answers only for these.
bool is_ranged(const char *type) { return strmatch_list(type, "spin", "zspin", "hscale", "vscale", nullptr) != 0; }

// Position of a rescaled slider for the value v (square-root scale).
double rescale_forward(const zwidget &w, double value) {
  // Works in float on a square-root curve, so values near neutral are spread over more of the
  // slider. With low 0, neutral 50 and high 100, a value of 25 gives about 14.6, 75 gives about
  // 85.4, and 49 gives about 42.9. A value at or below low, or at or above high, passes through
  // unchanged.
  float L = static_cast<float>(w.rescale_low), N = static_cast<float>(w.rescale_neutral),
        H = static_cast<float>(w.rescale_high), v = static_cast<float>(value);
  if (L < v && v <= N) {
    float d = (N - v) / (N - L);
    return N - (N - L) * sqrtf(d);
  }
  if (N <= v && v < H) {
    float d = (v - N) / (H - N);
    return N + (H - N) * sqrtf(d);
  }
  return v;
}

// Any nonzero status from str_to_double makes the value 0.
double number_or_zero(const char *text) {
  double value = 0;
  if (str_to_double(text, &value) != 0) value = 0;
  return value;
}

// Blank text deselects the combo. Other text is looked up in combo_list, and its index there is
// used as the combo row. New text is appended to both the list and the GTK combo, so the two must
// stay in step; zdialog_combo_clear empties both together.
void show_combo(zwidget &w, const char *text) {
  GtkComboBox *combo = GTK_COMBO_BOX(w.widget);
  if (str_blank_kind(text) != 0) {
    gtk_combo_box_set_active(combo, -1);
    return;
  }
  if (!w.combo_list) w.combo_list = zlist_create(0);
  int position = zlist_search(w.combo_list, text, 0);
  if (position < 0) {
    zlist_add_end(w.combo_list, text, 0);
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), text);
    position = zlist_size(w.combo_list) - 1;
  }
  gtk_combo_box_set_active(combo, position);
}

// Shows `text` in the GTK widget of entry `w`.
void show_value(zwidget &w, const char *text) {
  const char *type = w.type;
  GtkWidget *widget = w.widget;
  // Types not matched here are stored by zdialog_put but not shown.
  if (!strcmp(type, "label"))
    gtk_label_set_text(GTK_LABEL(widget), text);
  else if (!strcmp(type, "entry"))
    gtk_entry_set_text(GTK_ENTRY(widget), text);
  else if (strmatch_list(type, "zentry", "edit", "text", nullptr))
    zdialog_text_view_set(widget, text);
  else if (strmatch_list(type, "button", "zbutton", nullptr))
    gtk_button_set_label(GTK_BUTTON(widget), text);
  else if (strmatch_list(type, "togbutt", "check", "radio", nullptr)) {
    // Only a positive number turns the toggle on; text that does not parse turns it off.
    int n = 0;
    if (str_to_int(text, &n) != 0) n = 0;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), n > 0);
  } else if (!strcmp(type, "spin"))
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget), number_or_zero(text));
  else if (!strcmp(type, "zspin")) {
    double value = 0;
    if (str_to_double(text, &value) != 0) return;  // stored, field left as it was
    bool clamped;
    // The field shows the value snapped to the entry's limits and step, while the entry's data
    // keeps the text as it was put.
    value = zdialog_snap(value, w.low_limit, w.high_limit, w.step, clamped);
    char shown[32];
    format_g_compact(6, shown, nullptr, value);
    zdialog_text_view_set(widget, shown);
  } else if (!strcmp(type, "colorbutt")) {
    // Starts as opaque black, then zdialog_parse_colour fills it in.
    GdkRGBA rgba{0, 0, 0, 1};
    zdialog_parse_colour(text, rgba);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(widget), &rgba);
  } else if (strmatch_list(type, "hscale", "vscale", nullptr)) {
    double value = number_or_zero(text);
    // The slider is moved to the rescaled position, but the stored text keeps the plain value.
    if (w.rescaled) value = rescale_forward(w, value);
    gtk_range_set_value(GTK_RANGE(widget), value);
  } else if (!strcmp(type, "combo"))
    show_combo(w, text);
}

// Returns 0 and stores nothing when the name is unknown, or when a ranged type gets a value
// outside its limits. For example, a spin limited to 0..10 refuses 11. Otherwise it returns 1, not
// the entry index.
int put_number(zdialog *zd, const char *name, double value, const char *text) {
  int i = zdialog_find_widget(zd, name);
  if (!i) return 0;
  const zwidget &w = zd->widgets[i];
  if (is_ranged(w.type) && (value < w.low_limit || value > w.high_limit)) return 0;
  return zdialog_put(zd, name, text) ? 1 : 0;
}

// The live GTK widget of a named entry (null when missing, or when the
// dialog's window and with it every widget is gone).
zwidget *live_entry(zdialog *zd, const char *name, int &index) {
  // Index 0 means not found, since entry 0 belongs to the dialog itself.
  index = zdialog_find_widget(zd, name);
  if (!index) return nullptr;
  return &zd->widgets[index];
}

// Entry 0 holds the dialog window, so both it and the entry's own widget must still exist before
// GTK is touched.
bool widgets_alive(zdialog *zd, const zwidget &w) { return zd->widgets[0].widget && w.widget; }

}  // namespace

// Returns the entry index, or 0 for an unknown name.
int zdialog_put(zdialog *zd, const char *name, const char *text) {
  int i = zdialog_find_widget(zd, name);
  if (!i) return 0;
  zwidget &w = zd->widgets[i];
  if (!text) text = "";
  if (utf8_invalid(text)) text = "bad UTF8 data";  // GTK takes valid UTF-8 only
  // The text is stored before it is shown, so it is kept even when the window is already gone.
  zdialog_replace_text(w.data, text);
  zd->busy++;  // the widget's own signals must not come back as events
  if (widgets_alive(zd, w)) show_value(w, text);
  zd->busy--;
  return i;
}

int zdialog_put(zdialog *zd, const char *name, int value) {
  char text[16];
  // Any int with its sign fits in 16 bytes.
  snprintf(text, sizeof text, "%d", value);
  return put_number(zd, name, value, text);
}

int zdialog_put(zdialog *zd, const char *name, double value) {
  char text[40];
  snprintf(text, sizeof text, "%.7g", value);
  return put_number(zd, name, value, text);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format comes from the caller, and the result is cut to 199 bytes.
int zdialog_put(zdialog *zd, const char *name, const char *format, double value) {
  char text[200];
  snprintf(text, sizeof text, format, value);
  return put_number(zd, name, value, text);
}
#pragma GCC diagnostic pop

const char *zdialog_get(zdialog *zd, const char *name) {
  int i = zdialog_find_widget(zd, name);
  // Returns the stored text itself, not a copy.
  return i ? zd->widgets[i].data : nullptr;
}

int zdialog_get(zdialog *zd, const char *name, char *buffer, int capacity) {
  const char *value = zdialog_get(zd, name);
  // A capacity of zero or less returns 1 and leaves the buffer untouched.
  if (capacity <= 0) return 1;
  if (!value) {
    buffer[0] = 0;
    return 0;
  }
  return strcopy_bounded(buffer, value, capacity);
}

int zdialog_get(zdialog *zd, const char *name, int *value) {
  const char *text = zdialog_get(zd, name);
  *value = text ? atoi(text) : 0;
  return text ? 1 : 0;
}

int zdialog_get(zdialog *zd, const char *name, double *value) {
  const char *text = zdialog_get(zd, name);
  if (!text) {
    *value = 0;
    return 0;
  }
  // Any str_to_double status below 4 counts as success.
  return str_to_double(text, value) < 4 ? 1 : 0;
}

int zdialog_get(zdialog *zd, const char *name, float *value) {
  const char *text = zdialog_get(zd, name);
  if (!text) {
    *value = 0;
    return 0;
  }
  return str_to_float(text, value) < 4 ? 1 : 0;
}

int zdialog_set_limits(zdialog *zd, const char *name, double low, double high) {
  int i;
  zwidget *w = live_entry(zd, name, i);
  if (!w) {
    zlog(1, "*** zdialog_set_limits, %s not found \n", zdialog_text_or_empty(name));
    return 0;
  }
  // zspin limits are only recorded, for show_value's snapping; spin and scale widgets get their
  // GTK range set instead. The function returns 1 for any type that is found.
  if (!strcmp(w->type, "zspin")) {
    w->low_limit = low;
    w->high_limit = high;
  } else if (widgets_alive(zd, *w)) {
    if (!strcmp(w->type, "spin"))
      gtk_spin_button_set_range(GTK_SPIN_BUTTON(w->widget), low, high);
    else if (strmatch_list(w->type, "hscale", "vscale", nullptr))
      gtk_range_set_range(GTK_RANGE(w->widget), low, high);
  }
  return 1;
}

int zdialog_get_limits(zdialog *zd, const char *name, double *low, double *high) {
  int i = zdialog_find_widget(zd, name);
  *low = *high = 0;
  if (!i || !is_ranged(zd->widgets[i].type)) return 0;
  *low = zd->widgets[i].low_limit;
  *high = zd->widgets[i].high_limit;
  return 1;
}

int zdialog_rescale(zdialog *zd, const char *name, float low, float neutral, float high) {
  int i;
  zwidget *w = live_entry(zd, name, i);
  if (!w) return 0;
  // Neutral must lie within low..high: 0, 50, 100 is accepted, while 60, 50, 100 is refused. The
  // rescaling takes effect on later puts to hscale and vscale entries.
  if (neutral < low || neutral > high) {
    zlog(1, "*** zdialog_rescale, bad data: %s \n", name);
    return 0;
  }
  w->rescaled = 1;
  w->rescale_low = low;
  w->rescale_neutral = neutral;
  w->rescale_high = high;
  return 1;
}

int zdialog_combo_clear(zdialog *zd, const char *name) {
  int i;
  zwidget *w = live_entry(zd, name, i);
  if (!w) return 0;
  if (widgets_alive(zd, *w) && GTK_IS_COMBO_BOX_TEXT(w->widget)) {
    // busy keeps the combo's change signals from arriving as dialog events while its rows are
    // removed.
    zd->busy++;
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w->widget));
    zd->busy--;
  }
  // Truncating the list makes show_combo number new entries from 0 again, matching the emptied
  // combo.
  if (w->combo_list) zlist_truncate(w->combo_list, 0);
  return 1;
}

int zdialog_combo_popup(zdialog *zd, const char *name) {
  int i;
  zwidget *w = live_entry(zd, name, i);
  if (!w) return 0;
  if (widgets_alive(zd, *w) && GTK_IS_COMBO_BOX(w->widget)) gtk_combo_box_popup(GTK_COMBO_BOX(w->widget));
  return 1;
}

int zdialog_label_font(zdialog *zd, const char *name, const char *font, const char *text) {
  int i;
  zwidget *w = live_entry(zd, name, i);
  if (!w) return 0;
  char markup[1000];
  // The font defaults to ui_font. The text goes into the Pango markup as it is, so it may carry
  // markup of its own. The result is limited to 1000 bytes.
  snprintf(markup, sizeof markup, "<span font=\"%s\" >%s</span>", font ? font : ui_font,
           zdialog_text_or_empty(text));
  if (widgets_alive(zd, *w) && GTK_IS_LABEL(w->widget)) gtk_label_set_markup(GTK_LABEL(w->widget), markup);
  return 1;
}

int zdialog_grab_focus(zdialog *zd, const char *name) {
  if (!zdialog_valid(zd)) return 0;
  int i;
  zwidget *w = live_entry(zd, name, i);
  if (!w || !widgets_alive(zd, *w)) return 0;
  gtk_widget_grab_focus(w->widget);
  return 1;
}

void zdialog_set_cursor(zdialog *zd, GdkCursor *cursor) {
  if (!zdialog_valid(zd) || !zd->widgets[0].widget) return;
  GdkWindow *gdkwin = gtk_widget_get_window(zd->widgets[0].widget);
  // There is no GDK window before the dialog is realized, and then nothing is done.
  if (gdkwin) gdk_window_set_cursor(gdkwin, cursor);
}
