// Image, cursor and pointer helpers on GdkPixbuf, Cairo, Pango and GDK.
// Every returned image is new and belongs to the caller (g_object_unref).
// Main thread only where GDK is involved.
#pragma once

#include <gtk/gtk.h>

// The image in `path` scaled to fit size x size with its proportions kept;
// for a folder the images folder's "folder.png" at that size. Null when
// `path` does not exist or cannot be loaded (no message).
GdkPixbuf *file_thumbnail(const char *path, int size);
