// Text widget operations for the library's own viewers, beside the public
// textwin_* family: appending output that arrives in large batches.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>

// Appends `length` bytes of `text` at the end of the text as one piece in
// mono_font (mono_bold_font when `bold`), with no format and no length
// limit; invalid UTF-8 is shown as U+FFFD. With `scroll` it then scrolls
// to the end and processes pending UI events once, as textwin_append_scroll
// does for one line. Main thread only.
void textwin_append_text(GtkWidget *widget, int bold, const char *text, size_t length, bool scroll);
