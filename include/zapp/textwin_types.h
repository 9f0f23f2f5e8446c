// Types shared by the text widget and the layers that hold its callbacks
// (the dialog engine keeps one per popup text window), so that they need
// not include the whole text widget header.
#pragma once

#include <gtk/gtk.h>

// Caller's handler of a text widget's user input. A key press is reported
// as (widget, -1, -1, GDK keyval); a left click as (widget, line, character
// position within the line, -1). The return value is ignored.
typedef int (*textwin_event_func)(GtkWidget *widget, int line, int position, int key);
