// zdialog running: launch, GTK signals turned into named events for the
// caller's event function, keyboard rules, zspin stepping, completion
// status, closing, freeing, waiting, hiding and the clipboard helpers.

#include <cstring>

#include "zapp/process.h"
#include "zapp/shell.h"
#include "zapp/strings.h"
#include "zapp/threads.h"
#include "zapp/utf8.h"
#include "zapp/zlist.h"
#include "zdialog_internal.h"

// Set by zdialog_focus_event whenever a running dialog's window gains focus, and cleared by
// zdialog_free; the clipboard helpers act on this dialog rather than on the window they are given.
zdialog *focused_zdialog = nullptr;

// Applications replace this; dialogs of a program without one just drop
// the keys they pass on.
[[gnu::weak]] int app_key_handler(GdkEventKey *) { return 0; }

namespace {

// Capacity of the shortcut table; zdialog_add_shortcut ignores registrations beyond it.
constexpr int shortcut_max = 10;
struct Shortcut {
  char *key;    // e.g. "Ctrl+S"; owned
  char *event;  // event posted; owned
};
Shortcut zdialog_shortcuts[shortcut_max];
int shortcut_count = 0;

// The window hidden last by zdialog_show, and where it was.
GtkWidget *hidden_window = nullptr;
// Only one hidden window and position are kept, so hiding a second window replaces the first one's
// record.
int hidden_x = 0, hidden_y = 0;

// zspin acceleration: GDK times (ms) of the last Up/Down press and of the
// start of the current run of presses.
guint32 zspin_last_press = 0;
// Presses more than 300 ms apart start a new run; the run's age drives zstep_multiplier.
guint32 zspin_run_start = 0;

// Calls the event function with busy set; clears busy afterwards unless
// the function freed the dialog.
void deliver(zdialog *zd, const char *event) {
  // While busy is set, zdialog_signal_event, zspin_event, zdialog_post_event and zdialog_set_zstat
  // drop their events, so the event function is never re-entered for the same dialog.
  zd->busy = 1;
  zd->event_func(zd, event);
  // The event function may free the dialog, so zd is checked again before it is written.
  if (zdialog_valid_quiet(zd)) zd->busy = 0;
}

// Square of the square-root scale: slider position back to value.
double rescale_back(const zwidget &w, double position) {
  // Inverts a square-root slider scale on each side of the neutral value; with L=0, N=50, H=100,
  // position 75 gives m=0.5 and value 50+0.25*50=62.5, and position 25 gives 0+(1-0.25)*50=37.5.
  // Positions at or outside the ends, or equal to N, pass through unchanged.
  float L = static_cast<float>(w.rescale_low), N = static_cast<float>(w.rescale_neutral),
        H = static_cast<float>(w.rescale_high), v = static_cast<float>(position);
  if (L < v && v < N) {
    float m = (N - v) / (N - L);
    v = L + (1 - m * m) * (N - L);
  } else if (N < v && v < H) {
    float m = (v - N) / (H - N);
    v = N + m * m * (H - N);
  }
  return v;
}

// The new value of widget entry `w` after its signal, as an owned g_malloc
// text (g_free), or null when the type has no value.
char *read_value(const zwidget &w) {
  const char *type = w.type;
  GtkWidget *widget = w.widget;
  if (!strcmp(type, "button")) return g_strdup(gtk_button_get_label(GTK_BUTTON(widget)));
  if (!strcmp(type, "zbutton")) {
    char *label = g_strdup(gtk_button_get_label(GTK_BUTTON(widget)));
    // Resetting the toggle raises a further signal, which arrives while busy is set and so is
    // ignored.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), FALSE);  // momentary: back to off
    return label;
  }
  if (!strcmp(type, "entry")) return g_strdup(gtk_entry_get_text(GTK_ENTRY(widget)));
  if (strmatch_list(type, "zentry", "edit", nullptr)) return zdialog_text_view_text(widget);
  if (strmatch_list(type, "radio", "check", "togbutt", nullptr))
    return g_strdup(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) ? "1" : "0");
  if (!strcmp(type, "combo")) return gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(widget));
  if (!strcmp(type, "spin"))
    return g_strdup_printf("%g", gtk_spin_button_get_value(GTK_SPIN_BUTTON(widget)));
  if (!strcmp(type, "colorbutt")) {
    GdkRGBA c;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(widget), &c);
    // GdkRGBA channels run from 0 to 1, so full red, no green, no blue comes out as "255|0|0".
    return g_strdup_printf("%.0f|%.0f|%.0f", c.red * 255, c.green * 255, c.blue * 255);
  }
  if (strmatch_list(type, "hscale", "vscale", nullptr)) {
    double v = gtk_range_get_value(GTK_RANGE(widget));
    if (w.rescaled) v = rescale_back(w, v);
    return g_strdup_printf("%g", v);
  }
  return nullptr;
}

// Entry 0 is the window itself, so the search starts at 1 and stops at the first entry with a null
// type; 0 means no match or a null widget.
int widget_index_of(zdialog *zd, GtkWidget *widget) {
  if (!widget) return 0;
  for (int i = 1; zd->widgets[i].type; i++)
    if (zd->widgets[i].widget == widget) return i;
  return 0;
}

// Maps the age of a key-repeat run to a step factor: over 5000 ms gives 10, each 500 ms less gives
// one less, and 1000 ms or under gives 1; an age of 3200 stops at the 3000 limit (k=4) and returns
// 6.
int zstep_multiplier(guint32 age) {
  static const guint32 limits[] = {5000, 4500, 4000, 3500, 3000, 2500, 2000, 1500, 1000};
  for (int k = 0; k < 9; k++)
    if (age > limits[k]) return 10 - k;
  return 1;
}

gboolean zdialog_focus_event(GtkWidget *, GdkEvent *, gpointer data) {
  zdialog *zd = static_cast<zdialog *>(data);
  // Focus on a dialog that has already finished leaves focused_zdialog alone and posts nothing.
  if (!zdialog_valid_quiet(zd) || zd->zstat != 0) return FALSE;
  focused_zdialog = zd;
  zdialog_post_event(zd, "focus");
  return FALSE;
}

gboolean zdialog_key_event(GtkWidget *window, GdkEventKey *key, gpointer data) {
  zdialog *zd = static_cast<zdialog *>(data);
  if (!zdialog_valid_quiet(zd)) return FALSE;
  guint keyval = key->keyval;

  // Escape goes to the event function as an event; without one it ends the dialog directly with
  // zstat -2 so zdialog_await returns.
  if (keyval == GDK_KEY_Escape) {
    if (zd->event_func)
      zdialog_post_event(zd, "escape");
    else
      zd->zstat = -2;
    return TRUE;
  }
  if (keyval == GDK_KEY_F1 || keyval == GDK_KEY_F10 || keyval == GDK_KEY_F11) {
    app_key_handler(key);
    return TRUE;
  }
  for (int k = 0; k < shortcut_count; k++) {
    const char *text = zdialog_shortcuts[k].key;
    // Modifier words in the shortcut text must be matched by held modifiers; extra held modifiers
    // do not stop a match.
    if (strstr(text, "Ctrl") && !(key->state & GDK_CONTROL_MASK)) continue;
    if (strstr(text, "Alt") && !(key->state & GDK_MOD1_MASK)) continue;
    size_t n = strlen(text);
    if (!n) continue;
    guint last = static_cast<unsigned char>(text[n - 1]);
    // The key is compared with the last character of the shortcut text; a lowercase keyval minus
    // 32 is its uppercase ASCII letter, so "Ctrl+S" matches pressing s (115-32=83, 'S').
    if (keyval == last || keyval - 32 == last) {
      zdialog_post_event(zd, zdialog_shortcuts[k].event);
      return TRUE;
    }
  }

  int i = widget_index_of(zd, gtk_window_get_focus(GTK_WINDOW(window)));
  if (!i) return FALSE;
  const char *type = zd->widgets[i].type;
  bool input = strmatch_list(type, "zspin", "zentry", "entry", "edit", "text", "spin", nullptr) != 0;

  // Arrow keys inside text-like fields move the cursor; elsewhere they go to the application.
  if ((keyval == GDK_KEY_Left || keyval == GDK_KEY_Right) && !input) {
    app_key_handler(key);
    return TRUE;
  }
  // Return in a one-line entry is swallowed so it neither activates a default button nor reaches
  // the window.
  if (keyval == GDK_KEY_Return && strmatch_list(type, "entry", "zentry", nullptr)) return TRUE;
  // The ASCII range 'A' to 'z' typed into a zspin goes to the application instead of the numeric
  // field.
  if (keyval >= 65 && keyval <= 122 && !strcmp(type, "zspin")) {
    app_key_handler(key);
    return TRUE;
  }
  return FALSE;
}

gboolean zdialog_delete_event(GtkWidget *, GdkEvent *, gpointer data) {
  zdialog *zd = static_cast<zdialog *>(data);
  // Returning TRUE keeps the window open, so a dialog whose event function is running, or that has
  // already finished, cannot be closed by the window manager.
  if (!zdialog_valid_quiet(zd) || zd->zstat != 0 || zd->busy != 0) return TRUE;
  // Clearing the window pointer first makes zdialog_close skip destroying it again and makes later
  // launches fail.
  zd->widgets[0].widget = nullptr;  // GTK destroys the window after this handler
  zd->zstat = -1;
  zlog(2, "dialog: %s killed\n", zd->title);
  if (zd->event_func)
    deliver(zd, "zstat");
  else
    zdialog_free(&zd);
  return FALSE;
}

}  // namespace

// Always returns 0; it fails quietly on an invalid, running or closed dialog. Because a closed
// dialog cannot relaunch, the three window handlers are connected once per window.
int zdialog_launch(zdialog *zd, zdialog_event_func *event_func, const char *position) {
  if (!zdialog_valid(zd)) return 0;
  if (zd->running) {
    zlog(1, "zdialog is already running \n");
    return 0;
  }
  GtkWidget *window = zd->widgets[0].widget;
  if (!window) {  // closed before: the window cannot come back
    zlog(1, "*** zdialog_launch, window is gone: %s \n", zd->title);
    return 0;
  }
  // Without a given position the saved one is used.
  zdialog_set_position(zd, position ? position : "save");
  // A null event_func keeps any event function set earlier.
  if (event_func) zd->event_func = event_func;
  zlog(2, "dialog started: %s \n", zd->title);
  gtk_widget_show_all(window);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(zdialog_focus_event), zd);
  g_signal_connect(window, "key-press-event", G_CALLBACK(zdialog_key_event), zd);
  g_signal_connect(window, "delete-event", G_CALLBACK(zdialog_delete_event), zd);
  zd->zstat = 0;
  zd->busy = 0;
  zd->running = 1;
  return 0;
}

void zdialog_signal_event(GObject *object, gpointer data) {
  zdialog *zd = static_cast<zdialog *>(data);
  if (!zdialog_valid_quiet(zd) || zd->busy) return;
  zd->busy = 1;

  bool button = false;
  // A press on dialog button i ends the dialog with zstat i+1 and the event "zstat", and records
  // the button's label.
  for (int i = 0; i < zdialog_button_max && zd->button_widgets[i]; i++) {
    if (G_OBJECT(zd->button_widgets[i]) != object) continue;
    zd->zstat = i + 1;
    strcopy_bounded(zd->event, "zstat", sizeof zd->event);
    strcopy_bounded(zd->button_pressed, zd->button_labels[i], sizeof zd->button_pressed);
    zlog(2, "dialog: %s  button: %s \n", zd->title, zd->button_labels[i]);
    button = true;
    break;
  }

  if (!button) {
    int index = 0;
    for (int i = 1; zd->widgets[i].type && !index; i++)
      if (zd->widgets[i].widget && G_OBJECT(zd->widgets[i].widget) == object) index = i;
    // Multi-line text widgets emit their change signals from the text buffer, not the view, so the
    // buffers are matched in a second pass.
    for (int i = 1; zd->widgets[i].type && !index; i++) {
      const zwidget &w = zd->widgets[i];
      if (w.widget && strmatch_list(w.type, "zentry", "edit", nullptr) &&
          G_OBJECT(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.widget))) == object)
        index = i;
    }
    if (!index) {
      zlog(2, "*** zdialog event ignored: %s \n", zd->title);
      zd->busy = 0;
      return;
    }
    zwidget &w = zd->widgets[index];
    zlog(2, "dialog: %s  event: %s \n", zd->title, w.name);
    char *value = read_value(w);
    // The widget's stored value is refreshed before the event function runs, so zdialog_get inside
    // it sees the new value.
    zdialog_replace_text(w.data, value);
    g_free(value);
    strcopy_bounded(zd->event, w.name, sizeof zd->event);
  }

  if (zd->event_func) zd->event_func(zd, zd->event);
  if (zdialog_valid_quiet(zd)) zd->busy = 0;
}

gboolean zspin_event(GtkWidget *text_view, GdkEvent *event, gpointer data) {
  zdialog *zd = static_cast<zdialog *>(data);
  if (!zdialog_valid_quiet(zd) || zd->busy) return TRUE;
  // Focus leaves the field when its window is destroyed: nothing to step
  // then, and grabbing the focus back would hand GTK a dying widget.
  if (gtk_widget_in_destruction(text_view) || gtk_widget_in_destruction(gtk_widget_get_toplevel(text_view)))
    return FALSE;
  int i = widget_index_of(zd, text_view);
  if (!i) return FALSE;
  zwidget &w = zd->widgets[i];

  char *text = zdialog_text_view_text(text_view);
  // The limits and step come from the widget entry; only the step is scaled by key-repeat
  // acceleration, while Shift scales the increment tenfold.
  double low = w.low_limit, high = w.high_limit, step = w.step;
  double increment = 0;

  switch (event->type) {
    case GDK_SCROLL: {
      gtk_widget_grab_focus(text_view);
      double dx = 0, dy = 0;
      // Smooth scrolling gives deltas; otherwise the discrete direction is turned into -1 or 1,
      // and scrolling up raises the value.
      if (!gdk_event_get_scroll_deltas(event, &dx, &dy)) {
        GdkScrollDirection direction;
        if (gdk_event_get_scroll_direction(event, &direction))
          dy = direction == GDK_SCROLL_UP ? -1 : direction == GDK_SCROLL_DOWN ? 1 : 0;
      }
      increment = -static_cast<int>(dy);
      if (increment == 0) {
        g_free(text);
        return FALSE;
      }
      if (event->scroll.state & GDK_SHIFT_MASK) increment *= 10;
      break;
    }
    case GDK_KEY_PRESS: {
      guint keyval = event->key.keyval;
      // Return and focus changes re-parse, snap and redisplay the typed text without stepping it.
      if (keyval == GDK_KEY_Return) break;
      if (keyval == GDK_KEY_Up)
        increment = 1;
      else if (keyval == GDK_KEY_Down)
        increment = -1;
      else {
        g_free(text);
        return FALSE;  // ordinary text editing
      }
      if (event->key.state & GDK_SHIFT_MASK) increment *= 10;
      guint32 time = event->key.time;
      // Unsigned GDK times make the difference valid across wrap-around; a press within 300 ms of
      // the last one continues the run, so holding Up for 3.2 s multiplies the step by 6.
      if (time - zspin_last_press > 300) zspin_run_start = time;
      zspin_last_press = time;
      step *= zstep_multiplier(time - zspin_run_start);
      break;
    }
    case GDK_FOCUS_CHANGE:
      break;
    default:
      g_free(text);
      return FALSE;
  }

  double value = 0;
  str_to_double(text, &value);
  g_free(text);
  value += increment * step;
  bool clamped = false;
  // Snapping keeps the value within low and high and on the step grid; when the value had to be
  // limited, the field takes the focus back.
  value = zdialog_snap(value, low, high, step, clamped);
  if (clamped) gtk_widget_grab_focus(text_view);

  char shown[32];
  format_g_compact(6, shown, nullptr, value);
  zdialog_text_view_set(text_view, shown);

  // The event function is called only when the displayed text differs from the stored value, so
  // re-confirming an unchanged value stays silent.
  bool changed = w.data && strcmp(w.data, shown) != 0;
  zdialog_replace_text(w.data, shown);
  strcopy_bounded(zd->event, w.name, sizeof zd->event);
  if (changed && zd->event_func) deliver(zd, zd->event);

  // Key and scroll events are consumed, but a focus change must propagate so GTK completes the
  // focus move.
  return event->type == GDK_FOCUS_CHANGE ? FALSE : TRUE;
}

int zdialog_post_event(zdialog *zd, const char *event) {
  if (!zdialog_valid_quiet(zd) || !event) return 0;
  // Escape is delivered even while the dialog is busy; other events are dropped then.
  if (strcmp(event, "escape") != 0) {
    if (zd->busy) return 0;
    // Only events whose text occurs within this list of standard button names are looked up among
    // the button labels, case-insensitively, to set zstat to the button's index plus one.
    if (strstr("Done OK Cancel Apply Reset", event)) {
      bool matched = false;
      for (int i = 0; i < zdialog_button_max && zd->button_labels[i]; i++) {
        if (strcasecmp(zd->button_labels[i], event) == 0) {
          zd->zstat = i + 1;
          strcopy_bounded(zd->event, "zstat", sizeof zd->event);
          matched = true;
          break;
        }
      }
      // A Cancel with no matching button closes the dialog; the event is still delivered
      // afterwards.
      if (!matched && strcasecmp(event, "Cancel") == 0) zdialog_close(zd);
    }
  }
  if (!zd->event_func) return 0;
  deliver(zd, event);
  return 1;
}

int zdialog_set_zstat(zdialog *zd, int value) {
  if (!zdialog_valid_quiet(zd) || zd->busy) return 0;
  zd->zstat = value;
  if (!zd->event_func) return 0;
  deliver(zd, "zstat");
  return 1;
}

int zdialog_close(zdialog *zd) {
  if (!zdialog_valid_quiet(zd)) return 0;
  if (zd->save_position) zdialog_save_position(zd);
  // busy stays set after closing, so zdialog_post_event and zdialog_set_zstat refuse the dialog
  // until it is freed.
  zd->busy = 1;  // signals raised while the widgets go away are no events
  if (GtkWidget *window = zd->widgets[0].widget) {
    zd->widgets[0].widget = nullptr;
    if (hidden_window == window) hidden_window = nullptr;
    gtk_widget_destroy(window);
  }
  // A dialog closed without a button or other status ends with -1; a status set earlier is kept.
  if (zd->zstat == 0) zd->zstat = -1;
  zd->running = 0;
  return 1;
}

int zdialog_free(zdialog **pointer) {
  if (!pointer) return 0;
  zdialog *zd = *pointer;
  if (!zdialog_valid_quiet(zd)) return 0;
  // Inputs are saved before closing because closing destroys the widgets they are read from.
  zdialog_save_inputs(zd);
  zdialog_close(zd);

  // The sentinels are cleared before the memory is freed.
  zd->sentinel_head = zd->sentinel_tail = 0;
  zmem_free(zd->title);
  zmem_free(zd->widgets[0].type);
  zmem_free(zd->widgets[0].name);
  zmem_free(zd->widgets[0].data);
  for (int i = 1; zd->widgets[i].type; i++) {
    zwidget &w = zd->widgets[i];
    zmem_free(w.type);
    zmem_free(w.name);
    zmem_free(w.parent_name);
    zmem_free(w.data);
    if (w.combo_list) zlist_destroy(w.combo_list);
  }

  int i;
  for (i = 0; i < zdialog_count; i++)
    if (zdialog_list[i] == zd) break;
  if (i == zdialog_count)
    zlog(1, "*** zdialog_free(), not in zdialog_list \n");
  else {
    // Later entries shift down one place so the list stays packed, and the freed last slot is
    // cleared.
    for (; i < zdialog_count - 1; i++) zdialog_list[i] = zdialog_list[i + 1];
    zdialog_list[--zdialog_count] = nullptr;
  }
  if (focused_zdialog == zd) focused_zdialog = nullptr;
  zmem_free(zd);
  *pointer = nullptr;
  return 1;
}

// Reference form, so the caller's variable is nulled as well.
int zdialog_free(zdialog *&zd) { return zdialog_free(&zd); }

// Pumps pending UI events every 10 ms until the dialog has a status; returns -1 if the dialog is
// freed meanwhile.
int zdialog_await(zdialog *zd) {
  for (;;) {
    pump_ui_events(0);
    if (!zd || !zdialog_valid_quiet(zd)) return -1;
    if (zd->zstat != 0) return zd->zstat;
    sleep_seconds(0.01);
  }
}

int zdialog_show(zdialog *zd, int flag) {
  if (!zdialog_valid(zd)) return 0;
  GtkWidget *window = zd->widgets[0].widget;
  // A closed dialog has no window to show or hide; that still counts as success.
  if (!window) return 1;
  if (flag) {
    // A window hidden by this function reappears where it was when hidden.
    if (window == hidden_window) {
      gtk_window_move(GTK_WINDOW(window), hidden_x, hidden_y);
      hidden_window = nullptr;
    }
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
  } else {
    hidden_window = window;
    gtk_window_get_position(GTK_WINDOW(window), &hidden_x, &hidden_y);
    gtk_widget_hide(window);
  }
  return 1;
}

void zdialog_add_shortcut(const char *key, const char *event) {
  if (shortcut_count == shortcut_max) return;
  zdialog_shortcuts[shortcut_count].key = zstrdup(key);
  zdialog_shortcuts[shortcut_count].event = zstrdup(event);
  shortcut_count++;
}

void zdialog_copy_clipboard(GtkWindow *window, GtkClipboard *clipboard) {
  GtkWidget *focus = window ? gtk_window_get_focus(window) : nullptr;
  if (!focus) return;
  zdialog *zd = focused_zdialog;
  if (!zdialog_valid_quiet(zd)) return;
  int i = widget_index_of(zd, focus);
  if (!i) return;
  char text[999];
  zdialog_get(zd, zd->widgets[i].name, text, sizeof text);
  gtk_clipboard_set_text(clipboard, text, -1);
}

void zdialog_paste_clipboard(GtkClipboard *, const char *text, gpointer window) {
  GtkWidget *focus = window ? gtk_window_get_focus(GTK_WINDOW(window)) : nullptr;
  if (!focus || !text || !*text) return;
  zdialog *zd = focused_zdialog;
  if (!zdialog_valid_quiet(zd) || zd->zstat != 0) return;
  int i = widget_index_of(zd, focus);
  if (!i) return;
  char value[1000];
  zdialog_get(zd, zd->widgets[i].name, value, 999);
  size_t used = strlen(value);
  // A value longer than 995 bytes takes no paste.
  if (used > 995) return;
  // A cut inside a multi-byte character would turn the whole value into
  // "bad UTF8 data"; the pasted text keeps whole characters only.
  strcopy_bounded(value + used, text, utf8_cut(text, sizeof value - 1 - used) + 1);
  zdialog_put(zd, zd->widgets[i].name, value);
}
