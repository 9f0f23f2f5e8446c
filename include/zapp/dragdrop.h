// One-call drag and drop: a widget becomes a drag source that asks the
// application for what is dragged, or a drop target that reports pointer
// motion, leaving and the dropped text (a file URI turned back into a
// plain path). Main thread only.
#pragma once

#include <gtk/gtk.h>

// What to drag (a file path or a text), or null to cancel the drag. The
// string stays the application's.
typedef char *dnd_source_func();

// Drop reports: (x, y, null) while the pointer moves over the widget,
// (0, 0, null) when it leaves, (x, y, text) for a drop. A non-null text is
// a new allocation that the function owns (zmem_free).
typedef void dnd_target_func(int x, int y, char *text);

// Makes `widget` a drag source for mouse button 1 with the copy action,
// offering text and image targets. At the drag's start the source
// function's string is tried as an image file, shown as the drag icon
// scaled to fit 128 x 128; when the data is asked for, it is called again
// and its string is handed over as text. A null answer logs "drag
// canceled" and hands over nothing.
void dnd_source_setup(GtkWidget *widget, dnd_source_func *source);

// Makes `widget` a drop target (default drop behaviours, copy action,
// text targets) reporting to `target` (null: drops are accepted and
// reported to no one). A dropped "file://" URI loses the prefix and its
// trailing line end and is %-decoded; other texts arrive unchanged. A
// drop whose data could not be transferred is finished as failed and not
// reported.
//
//   void on_drop(int x, int y, char *text) { if (text) { open(text); zmem_free(text); } }
//   dnd_dest_setup(image_area, on_drop);
void dnd_dest_setup(GtkWidget *widget, dnd_target_func *target);

// New string (zmem_alloc; caller frees) with each '%' and the two
// hexadecimal digits after it replaced by the byte they give. A '%' not
// followed by two hexadecimal digits is kept as it is, and so is a decoded
// NUL byte ("%00"), which would otherwise cut the text.
char *uri_unescape(const char *text);

// 0..9 for '0'..'9', 10..15 for 'A'..'F' and 'a'..'f'; -1 for any other
// character.
int hex_digit_value(char character);
