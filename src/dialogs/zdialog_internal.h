// Shared inside the zdialog engine only: the GTK signal handlers that the
// construction code connects, and small helpers used by several of the
// engine's source files. Not installed; applications use zapp/dialog.h.
#pragma once

#include "zapp/dialog.h"

// Widget signals ("clicked", "changed", "toggled", "value-changed",
// "color-set"; for zentry and edit the text buffer's "changed"): turns the
// signal into the event of the widget's name, or "zstat" for a completion
// button. `object` is the widget or text buffer, `data` the zdialog.
void zdialog_signal_event(GObject *object, gpointer data);

// Key presses, focus-out and scroll events of a zspin text view: steps,
// snaps and clamps the number and reports a change as an event.
gboolean zspin_event(GtkWidget *text_view, GdkEvent *event, gpointer data);

// Window drag of undecorated dialogs (button press, release, motion).
gboolean zdialog_drag_event(GtkWidget *window, GdkEvent *event, gpointer data);

// Parses a widget options text ("homog|space=3") into size, homog,
// expand, space and wrap. Returns 0, or 1 for a malformed text or an
// unknown word (the values then hold what was read so far).
int zdialog_parse_options(const char *options, int values[5]);

// Copy of the whole text of a text view's buffer, owned by the caller
// (g_free).
char *zdialog_text_view_text(GtkWidget *text_view);

// Sets the whole text of a text view's buffer (null: empty).
void zdialog_text_view_set(GtkWidget *text_view, const char *text);

// Replaces an owned text (zmem_free of the old one) with a copy of `text`
// (null stays null).
void zdialog_replace_text(char *&slot, const char *text);

// `value` cut toward zero to an int; beyond the int range it stops at its
// ends and NaN gives 0 (a plain conversion of those is undefined).
int zdialog_cut_to_int(double value);

// Snaps `value` to the grid of `step` counted from `low` and clamps it to
// low..high; `clamped` tells whether a limit was applied. A step of 0 or
// less leaves the grid alone.
double zdialog_snap(double value, double low, double high, double step, bool &clamped);

// Reads a range text "low|high|step|value" into range[4]. Returns 0, or 1
// when a field is missing or not a clean number (that field is then 0).
int zdialog_parse_range(const char *text, double range[4]);

// Reads a colour text "R|G|B" (0..255 each; a missing field is 0) into the
// red, green and blue of `rgba` (each field / 256).
void zdialog_parse_colour(const char *text, GdkRGBA &rgba);

// Reads a position text "x/y" (percentages of the reference area). False
// when it is not two numbers.
bool zdialog_parse_position(const char *text, float &x, float &y);

// The dialog's title for messages: "" for null.
inline const char *zdialog_text_or_empty(const char *text) { return text ? text : ""; }
