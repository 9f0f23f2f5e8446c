// The zdialog engine: dialogs built from short widget descriptions, their
// GTK signals turned into named events, widget values kept as texts, and
// the remembered window positions and inputs of dialogs by title.
//
// Everything here runs on main_thread only (zdialog_new enforces it; the
// rest relies on it). Nothing is locked; the per-dialog `busy` count is the
// re-entrancy guard between GTK signals and the caller's event function.
//
// Building, running and freeing a dialog (from examples/ask_name.cc):
//
//   zdialog *zd = zdialog_new("ask name", nullptr, "OK", "Cancel", nullptr);
//   zdialog_add_widget(zd, "hbox", "hb", "dialog");
//   zdialog_add_widget(zd, "label", "lab", "hb", "your name:", "space=3");
//   zdialog_add_widget(zd, "zentry", "name", "hb", "", "expand");
//   zdialog_restore_inputs(zd);             // last run's name, remembered on free
//   zdialog_launch(zd, ask_event, "mouse");  // ask_event(zd, "name") on each change
//   if (zdialog_await(zd) == 1)              // zstat 1: the first button, "OK"
//     zmessage_OK(nullptr, "hello %s", zdialog_get(zd, "name"));
//   zdialog_free(&zd);
#pragma once

#include <gtk/gtk.h>
#include <cstdint>

#include "zapp/runtime.h"
#include "zapp/textwin_types.h"

struct zlist;  // the combo-box entry lists (zapp/zlist.h)
struct zdialog;

// The caller's event function: called as event_func(zd, event) with the
// dialog and the event name (a widget's name, "zstat", "focus", "escape",
// or a posted text). Its return value is ignored. While it runs the dialog
// is `busy`; it may read and put values, post events, close or free the
// dialog.
typedef int zdialog_event_func(zdialog *zd, const char *event);

constexpr int zdialog_max = 20;          // live dialogs at once
constexpr int zdialog_widget_slots = 300;  // widget table entries (entry 0 is the dialog)
constexpr int zdialog_button_max = 10;   // completion buttons

// One entry of a dialog's widget table. Texts are owned by the dialog
// (zstrdup) and released by zdialog_free.
struct zwidget {
  char *type;         // type keyword ("label", "entry", "zspin", ...); null ends the table
  char *name;         // widget name; also the event name its signals produce
  char *parent_name;  // name of the container it was put in (null for entry 0)
  char *data;         // current value as text, or null when it has none
  int size;           // "size" option (meaning per type)
  int homog;          // "homog" option, 0 or 1
  int expand;         // "expand" option, 0 or 1
  int space;          // "space" option, pixels
  int wrap;           // "wrap" option, 0 or 1
  int rescaled;       // 1 after zdialog_rescale
  double rescale_low, rescale_neutral, rescale_high;  // points of a rescaled slider
  double low_limit, high_limit, step;  // range of spin, zspin, hscale, vscale
  zlist *combo_list;  // entries added to a combo box, created on the first put; owned
  GtkWidget *widget;  // the GTK widget (the text view itself for zentry, zspin, edit)
};

// One dialog. Allocated zero-filled in one piece by zdialog_new; owned by
// its creator until zdialog_free. A pointer is a live dialog only while it
// is in zdialog_list.
struct zdialog {
  uint32_t sentinel_head;   // 0x9753xxxx while alive; 0 after free
  int serial;               // creation serial (first dialog of the process: 1)
  char *title;              // owned copy of the title given at creation
  zdialog_event_func *event_func;  // set by zdialog_launch; null when none
  textwin_event_func text_func;  // kept by the popup text window; null otherwise
  int running;              // 1 from zdialog_launch until zdialog_close
  int zstat;                // completion status: 0 running, N button N, -1 closed, -2 Escape, other caller values
  char button_pressed[40];  // label of the last completion button pressed
  int busy;                 // while non-zero widget signals produce no events
  int save_position;        // launched with "save": remember position and size at close
  int save_inputs;          // set by zdialog_restore_inputs: remember inputs at free
  GtkWidget *window;        // the top-level window; keeps its value after destruction
  GtkWidget *parent;        // parent window given at creation, or null
  const char *button_labels[zdialog_button_max + 1];  // caller's labels (not copied), null-ended
  GtkWidget *button_widgets[zdialog_button_max + 1];  // completion buttons; unused slots null
  zwidget widgets[zdialog_widget_slots];  // entry 0 = the dialog itself
  char event[40];           // event name being delivered
  uint32_t sentinel_tail;   // equal to sentinel_head
};

// Process-wide engine state (main thread only).
extern zdialog *zdialog_list[zdialog_max];  // live dialogs, in creation order
extern int zdialog_count;                   // number of entries in zdialog_list
extern int zdialog_serial;                  // next serial; starts at 1
extern zdialog *focused_zdialog;            // dialog whose window last took the focus while running

// ---- Construction ----------------------------------------------------------

// Creates a dialog window (not shown yet) titled `title` (null: empty),
// transient for `parent` when not null, with up to 10 completion buttons
// labelled by the texts that follow (a list ended by a null pointer; the
// caller keeps the label texts alive for the dialog's life). The buttons
// read left to right in the given order at the bottom right, above them a
// separator; with no labels there is neither. Returns the new record,
// owned by the caller until zdialog_free. Ends the process through
// zappcrash when called off main_thread ("zdialog_new() called from
// thread") or when 20 dialogs are already live ("max. zdialogs exceeded",
// after logging each live title).
[[gnu::sentinel]] zdialog *zdialog_new(const char *title, GtkWindow *parent, ...);

// Adds a widget described by its type keyword, unique name, the name of
// its parent container ("dialog", or an earlier hbox, vbox, frame or
// scrwin; the newest of that name), a data text (for "image" a GdkPixbuf
// pointer cast to const char *) and five layout options. Data per type:
//   hbox vbox hsep vsep scrwin: ignored;  frame: label or null;
//   label: text ("<span" in it: Pango markup);  link: URI (the name is the
//   visible label, "nolabel" shows the URI);  entry zentry edit text:
//   initial text or null;  button togbutt radio: label;  zbutton check:
//   label or null;  imagebutt icon: image file in image_folder, size x
//   size pixels;  colorbutt: "red|green|blue" (0..255) or null for black;
//   combo: ignored;  spin zspin hscale vscale: "low|high|step|value".
// size: label/entry width in characters; zentry, edit, combo, zspin width
// in units of ui_font_size pixels; image size in pixels. homog: equal
// children of hbox/vbox. expand: expand and fill in the parent box.
// space: padding in pixels (hbox/vbox: also spacing). wrap: word wrapping
// of edit and text. Returns 0. An unknown type is logged ("*** zdialog,
// bad widget type: %s \n") and makes no GTK widget. Ends the process
// through zappcrash for an invalid dialog, a full table (more than 298
// widgets), a missing parent, a parent that is no container, and missing
// or bad range data.
int zdialog_add_widget(zdialog *zd, const char *type, const char *name, const char *parent_name,
                       const char *data = nullptr, int size = 0, int homog = 0, int expand = 0,
                       int space = 0, int wrap = 0);

// The same with the options as a text such as "homog|space=3": words
// "size=N", "homog", "expand", "space=N", "wrap" separated by "|" (numbers
// cut to integers; flags set by their presence). A null text counts as
// empty. Any other word or a malformed text ends the process:
// zappcrash("bad zdialog options: %s").
int zdialog_add_widget(zdialog *zd, const char *type, const char *name, const char *parent_name,
                       const char *data, const char *options);

// 1 when zd is a live dialog and, when `title` is not null, its title
// equals `title`; else 0. zdialog_valid logs why it fails
// ("*** invalid zdialog %s \n", "*** zdialog not in valid list %s \n",
// "*** zdialog sentinel invalid %s \n", "*** zdialog title invalid %s \n");
// zdialog_valid_quiet is silent. Safe on freed or arbitrary pointers.
int zdialog_valid(zdialog *zd, const char *title = nullptr);
int zdialog_valid_quiet(zdialog *zd, const char *title = nullptr);

// Index in the widget table of the first entry named `name` (the dialog's
// own entry 0 answers to "dialog"). 0 when there is none (logged:
// "*** zdialog bad widget name %s \n") or the dialog is invalid.
int zdialog_find_widget(zdialog *zd, const char *name);

// The GTK widget of the named widget; for "dialog" the window (null once
// destroyed). Null when not found. Not owned by the caller.
GtkWidget *zdialog_widget(zdialog *zd, const char *name);

// Window settings. Each does nothing on an invalid dialog (after the
// validity check's message) or a destroyed window.
void zdialog_set_title(zdialog *zd, const char *title);  // window title only; zd->title unchanged
void zdialog_set_modal(zdialog *zd);                      // modal and kept above
void zdialog_set_decorated(zdialog *zd, int flag);        // 0: no decorations, dragged with the mouse
void zdialog_present(zdialog *zd);                        // raise and focus
void zdialog_can_focus(zdialog *zd, int flag);            // whether the window accepts focus
// Makes the named widget the focus widget; a null name activates the
// current focus widget instead.
void zdialog_set_focus(zdialog *zd, const char *name = nullptr);

// Default window size in pixels (0 counts as 10). 1, or 0 when invalid.
int zdialog_resize(zdialog *zd, int width, int height);

// Tooltip on the completion button labelled `name`, else on the named
// widget. 1 when set, 0 when not found or invalid.
int zdialog_set_tooltip(zdialog *zd, const char *name, const char *text);

// Puts the named radio buttons (list ended by null) into the group of the
// first. Ends the process when the first has no group
// (zappcrash("no radio button group")).
[[gnu::sentinel]] void zdialog_set_group(zdialog *zd, const char *radio, ...);

// Replaces the picture of an "image" widget (the pixbuf is referenced by
// GTK, not taken over). 0 done, 2 name not found, 3 not an "image".
int zdialog_set_image(zdialog *zd, const char *name, GdkPixbuf *pixbuf);

// ---- Running and events ----------------------------------------------------

// Places the window (zdialog_set_position with `position`, null meaning
// "save"), stores event_func when not null, shows the window and starts
// event delivery: zstat 0, busy 0, running 1. Returns 0, also when the
// dialog is invalid or already running (logged).
int zdialog_launch(zdialog *zd, zdialog_event_func *event_func = nullptr, const char *position = nullptr);

// Delivers `event` to the event function as if it came from the dialog.
// Dropped while busy, except "escape". An event among "Done OK Cancel
// Apply Reset" matching a completion label (ignoring case) sets zstat to
// that button; "Cancel" matching none closes the dialog. Returns 1 when
// the event function was called, else 0. Quiet on freed dialogs.
int zdialog_post_event(zdialog *zd, const char *event);

// Sets zstat and delivers "zstat". 1 when the event function was called,
// 0 when invalid, busy or without event function (zstat is still set in
// the last case).
int zdialog_set_zstat(zdialog *zd, int value);

// Processes GTK events every 10 ms until zstat is not 0 and returns it;
// -1 when zd is or becomes invalid (freed meanwhile).
int zdialog_await(zdialog *zd);

// Remembers the position when asked, destroys the window, sets zstat -1
// when it was 0, running 0, busy 1. The record and its values stay.
// 1, or 0 for an invalid pointer. The event function is not called.
int zdialog_close(zdialog *zd);

// Saves the inputs when asked (zdialog_restore_inputs), closes, releases
// every owned text, combo list and the record, removes it from
// zdialog_list and sets the caller's pointer to null. Returns 1, or 0
// (pointer untouched) when it is not a live dialog.
int zdialog_free(zdialog **zd);
int zdialog_free(zdialog *&zd);

// 0 hides the window, remembering its position; 1 shows it again (at that
// position when it is the window hidden last) and presents it. 1, or 0
// for an invalid dialog.
int zdialog_show(zdialog *zd, int flag);

// Registers a shortcut for all dialogs: `key` such as "Ctrl+S" or "Alt+x"
// (modifier words "Ctrl", "Alt"; the last character is the key) posts
// `event`. Copies both texts. Ignored when 10 exist.
void zdialog_add_shortcut(const char *key, const char *event);

// Puts the value of the focus widget of `window` (a widget of
// focused_zdialog) into `clipboard`. Does nothing when there is none.
void zdialog_copy_clipboard(GtkWindow *window, GtkClipboard *clipboard);

// GtkClipboardTextReceivedFunc (data = the GtkWindow): appends `text` to
// the value of the focus widget of focused_zdialog (whole value cut to 999
// bytes; nothing when it is already longer than 995 bytes).
void zdialog_paste_clipboard(GtkClipboard *clipboard, const char *text, gpointer window);

// Provided by the application: receives the key events dialogs pass on
// (F1, F10, F11; Left/Right outside input fields; letters in zspin
// fields). The library carries a weak default that does nothing, so a
// program without one still links. Return value ignored.
int app_key_handler(GdkEventKey *key_event);

// ---- Values ----------------------------------------------------------------

// Puts a text value into the named widget and shows it (by type; see
// below). Null counts as "". A text that is not valid UTF-8 is stored as
// "bad UTF8 data". Produces no event. Returns the widget's index, 0 when
// there is no such widget (logged).
//   label, entry, zentry, edit, text, button, zbutton: the text;
//   togbutt, check, radio: active when an integer > 0;  spin, hscale,
//   vscale: the number (0 when none; a rescaled slider shows the mapped
//   position);  zspin: snapped to the step grid and clamped (a text that
//   is no number is stored but not shown);  colorbutt: "r|g|b";
//   combo: selects the entry, adding it when new; blank selects nothing.
int zdialog_put(zdialog *zd, const char *name, const char *text);

// Numeric forms: "%d", "%.7g" or the caller's printf format with one
// double. For spin, zspin, hscale and vscale a number below low_limit or
// above high_limit returns 0 and changes nothing. 1 when put, 0 when not.
int zdialog_put(zdialog *zd, const char *name, int value);
int zdialog_put(zdialog *zd, const char *name, double value);
int zdialog_put(zdialog *zd, const char *name, const char *format, double value);

// The stored value text (owned by the dialog, valid until the value
// changes or the dialog is freed), or null when missing or valueless.
const char *zdialog_get(zdialog *zd, const char *name);
// Copies the value into buffer (capacity bytes, always terminated; empty
// when there is no value). 1 when cut, else 0.
int zdialog_get(zdialog *zd, const char *name, char *buffer, int capacity);
// atoi of the value and 1; 0 stored and returned when there is no value.
int zdialog_get(zdialog *zd, const char *name, int *value);
// The number at the start of the value (trailing text allowed) and 1;
// 0 stored and returned when there is no value or no number.
int zdialog_get(zdialog *zd, const char *name, double *value);
int zdialog_get(zdialog *zd, const char *name, float *value);

// New range of a spin, hscale or vscale (its GTK range only: the stored
// limits used by zdialog_get_limits and the numeric puts stay) or a zspin
// (its stored limits). 1, or 0 when the widget is missing (logged).
int zdialog_set_limits(zdialog *zd, const char *name, double low, double high);

// Stored limits of a spin, zspin, hscale or vscale and 1; otherwise both
// set to 0 and 0.
int zdialog_get_limits(zdialog *zd, const char *name, double *low, double *high);

// Square-root scale of a slider around `neutral`: fine control near it.
// 1, or 0 when missing or neutral lies outside low..high (logged). Does
// not move the slider.
int zdialog_rescale(zdialog *zd, const char *name, float low, float neutral, float high);

// Removes every entry of a combo box (the stored value stays). 1, or 0.
int zdialog_combo_clear(zdialog *zd, const char *name);
// Opens a combo box's list. 1, or 0 when missing.
int zdialog_combo_popup(zdialog *zd, const char *name);

// Shows `text` in the label in Pango font `font` (null: ui_font); the
// stored value is not changed. Returns 1 (0 when the label is missing).
int zdialog_label_font(zdialog *zd, const char *name, const char *font, const char *text);

// Gives the named widget the keyboard focus. 1, or 0 when invalid/missing.
int zdialog_grab_focus(zdialog *zd, const char *name);

// Sets the cursor of the dialog's window (null: default). Nothing when the
// dialog is invalid or its window is gone.
void zdialog_set_cursor(zdialog *zd, GdkCursor *cursor);

// ---- Position and input memory ---------------------------------------------

// Places the window before it is shown: "mouse" at the pointer,
// "desktop" centred on the screen, "parent" centred on the parent, "save"
// at the position and size remembered for the title (new titles at 80 %
// of the reference width and 20 % of its height; also marks the dialog to
// remember its position at close), or "X/Y" percentages of the reference
// rectangle (parent, else main_window, else the screen).
void zdialog_set_position(zdialog *zd, const char *position);

// Moves the window's top-left corner to the mouse pointer and records the
// pointer's screen in gdk_screen.
void move_window_to_pointer(GtkWidget *window);

// Remembers the window's position (percent of the reference rectangle)
// and size under its title (cut to 63 bytes, trailing blanks dropped).
// Not for titles shorter than 2 bytes, titles containing "/tmp/.mount",
// windows at 0,0, or when 200 are remembered.
void zdialog_save_position(zdialog *zd);

// "load" reads home_folder/zdialog_geometry into the position table and
// returns the entries read (0 when missing or not a regular file); "save"
// writes it and returns the count (0 and a log line when not writable; the
// old file stays intact). Lines:
// "%s || %0.1f %0.1f %d %d \n" (title, x%, y%, width, height).
int zdialog_geometry(const char *action);

// "load" reads home_folder/zdialog_inputs into the input table (forgetting
// earlier sets) and returns the number of sets (0 when missing or not a
// regular file); damaged blocks are logged ("*** zdialog_inputs() bad
// data: %s \n") and skipped. "save" writes the table and returns the count
// (0 and a log line when not writable; the old file stays intact).
// Blocks: "zdialog == %s \n", "%d \n", then "%s == %s \n" per widget (line
// ends in values written as backslash-n), then an empty line. Widget lines
// are read up to 999 bytes, so every value remembered (399 bytes) comes
// back; titles are keyed without trailing blanks and control characters,
// which a line end would lose.
int zdialog_inputs(const char *action);

// Marks the dialog to remember its inputs when freed and puts the values
// remembered for its title into its widgets. 1 when a set existed, else 0.
int zdialog_restore_inputs(zdialog *zd);

// Remembers the values of the dialog's input widgets (all but labels,
// links, buttons, containers and separators) under its title, replacing
// an earlier set. Acts only when marked; 1 when remembered, else 0.
// Called by zdialog_free.
int zdialog_save_inputs(zdialog *zd);

// The position memory: at most 200 titles in the order first remembered.
struct zdialog_position {
  char name[64];       // window title, at most 63 bytes
  float x, y;          // left and top edge, percent of the reference width/height
  int width, height;   // window size, pixels
};
constexpr int zdialog_positions_max = 200;
extern zdialog_position zdialog_positions[zdialog_positions_max];  // filled from the front
extern int zdialog_positions_count;                                 // titles remembered

// The input memory: at most 200 sets of (widget name, value) pairs.
struct zdialog_input_set {
  char *title;    // owned, at most 99 bytes
  int count;      // 1..300 pairs
  char **names;   // owned array of owned names (at most 99 bytes each)
  char **values;  // owned array of owned values (at most 399 bytes each)
};
constexpr int zdialog_input_sets_max = 200;
extern zdialog_input_set zdialog_input_sets[zdialog_input_sets_max];  // filled from the front
extern int zdialog_input_sets_count;                                    // sets remembered

// ---- Settings files ----------------------------------------------------------

struct curve_editor;  // zapp/curves.h

// Settings files keep the values of a dialog's input widgets (entry,
// zentry, edit, text, togbutt, check, combo, radio, spin, zspin, hscale,
// vscale, colorbutt; never widgets named "defcats" or "deftags") and
// optionally a curve editor's curves, in a folder home_folder/<folder>:
//   one line per widget, "%s == %s \n" (line ends in the value written as
//   backslash-n; a widget whose line would exceed 900 bytes is left out),
//   then optionally "curves" and the curve data (zapp/curves.h), then "end".
// All four return 0 on success and 1 on failure or cancellation. Main
// thread only. Streams given by the caller are never closed.
//
//   if (zdialog_load_last_used(zd, editor, "levels") == 0) apply(zd);
//   ...
//   zdialog_save_last_used(zd, editor, "levels");

// Loads values from `file`, or from a file the user picks in the settings
// folder (cancel: 1, no message) when it is null. Reads at most 300 lines
// up to "end"; malformed lines, names over 100 bytes and values over 1000
// bytes are skipped. Every line is checked before anything is put: a name
// the dialog lacks, or curve data without `curves` or not fitting it,
// shows "file data does not fit dialog" and leaves the dialog and the
// curves unchanged. Values are put with zdialog_put (no events).
int zdialog_load_settings(zdialog *zd, curve_editor *curves, const char *folder, FILE *file);

// Writes the values (and the curves when `curves` is not null) to `file`,
// or to a file the user picks (cancel: 1) when it is null; a picked file
// is replaced only when complete (temporary file and rename), and a
// failure is shown with the path and the system's error text. For a given
// stream, 1 when it reports a write error.
int zdialog_save_settings(zdialog *zd, curve_editor *curves, const char *folder, FILE *file);

// Loads home_folder/<folder>/last-used; when it cannot be read shows the
// path and the system's error text and returns 1.
int zdialog_load_last_used(zdialog *zd, curve_editor *curves, const char *folder);

// Replaces home_folder/<folder>/last-used with the current values,
// creating the folder (mode 0760) when needed. The old file stays intact
// on any failure, which is logged ("%s \n %s \n": path, error text) and
// gives 1.
int zdialog_save_last_used(zdialog *zd, curve_editor *curves, const char *folder);
