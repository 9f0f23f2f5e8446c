// Drag and drop set-ups: GTK's drag signals handled once here, so that an
// application deals only with one source and one target function.

#include "zapp/dragdrop.h"

#include <cstring>

#include "zapp/runtime.h"

// Value of one hexadecimal digit in either letter case, or -1 for any other character, which
// uri_unescape takes as the sign of a broken escape.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes %XX escapes: "a%41b" becomes "aAb", the pointer skipping the two digits here and one
// more in the loop step. An incomplete or non-hex escape such as "%4" or "%zz", and "%00", are
// copied as they stand, so no NUL enters the result. The output is never longer than the input, so
// strlen + 1 bytes always suffice.
char *uri_unescape(const char *text) {
  char *result = static_cast<char *>(zmem_alloc(strlen(text) + 1));
  char *out = result;
  for (const char *p = text; *p; p++) {
    if (*p == '%') {
      int high = p[1] ? hex_digit_value(p[1]) : -1;
      int low = high >= 0 && p[2] ? hex_digit_value(p[2]) : -1;
      if (high >= 0 && low >= 0 && (high || low)) {
        *out++ = static_cast<char>(high * 16 + low);
        p += 2;
        continue;
      }
    }
    *out++ = *p;
  }
  *out = 0;
  return result;
}

namespace {

// At drag start the source function names an image file. Its 128x128 picture becomes the drag
// icon, with the hot spot at 64,64, the icon's centre. A null name or an image that fails to load
// leaves GTK's default icon.
void drag_begin(GtkWidget *, GdkDragContext *context, gpointer data) {
  auto *source = reinterpret_cast<dnd_source_func *>(data);
  char *what = source ? source() : nullptr;
  if (!what) {
    zlog(1, "drag canceled \n");
    return;
  }
  GError *error = nullptr;
  GdkPixbuf *icon = gdk_pixbuf_new_from_file_at_size(what, 128, 128, &error);
  if (!icon) {
    zlog(1, "%s \n", error ? error->message : "cannot load image");
    if (error) g_error_free(error);
    return;
  }
  gtk_drag_set_icon_pixbuf(context, icon, 64, 64);
  g_object_unref(icon);
}

// The source is asked again when the data is fetched, and its string is sent as text without the
// terminating NUL.
void drag_data_get(GtkWidget *, GdkDragContext *, GtkSelectionData *selection, guint, guint, gpointer data) {
  auto *source = reinterpret_cast<dnd_source_func *>(data);
  char *what = source ? source() : nullptr;
  if (!what) {
    zlog(1, "drag canceled \n");
    return;
  }
  gtk_selection_data_set_text(selection, what, static_cast<gint>(strlen(what)));
}

// A null text tells the target that this is a hover at (x, y), not a drop.
gboolean drag_motion(GtkWidget *, GdkDragContext *, gint x, gint y, guint, gpointer data) {
  auto *target = reinterpret_cast<dnd_target_func *>(data);
  if (target) target(x, y, nullptr);
  return FALSE;
}

// The position 0,0 with null text tells the target that the pointer has left.
void drag_leave(GtkWidget *, GdkDragContext *, guint, gpointer data) {
  auto *target = reinterpret_cast<dnd_target_func *>(data);
  if (target) target(0, 0, nullptr);
}

// The dropped text as the target function gets it: a file URI as a plain
// path without its line end, anything else unchanged.
char *dropped_text(const char *text) {
  if (strncmp(text, "file://", 7) != 0) return zstrdup(text);
  char *path = zstrdup(text + 7);
  size_t n = strlen(path);
  while (n > 0 && static_cast<unsigned char>(path[n - 1]) < 0x20) path[--n] = 0;
  char *decoded = uri_unescape(path);
  zmem_free(path);
  return decoded;
}

void drag_data_received(GtkWidget *, GdkDragContext *context, gint x, gint y, GtkSelectionData *selection, guint,
                        guint time, gpointer data) {
  auto *target = reinterpret_cast<dnd_target_func *>(data);
  guchar *text = gtk_selection_data_get_text(selection);
  if (!text) {
    // the transfer failed (for example a source that cancelled): nothing
    // to report
    gtk_drag_finish(context, FALSE, FALSE, time);
    return;
  }
  // The target gets the string and must free it; without a target it is freed here.
  char *result = dropped_text(reinterpret_cast<const char *>(text));
  g_free(text);
  if (target) target(x, y, result);
  else zmem_free(result);
  gtk_drag_finish(context, TRUE, FALSE, time);
}

}  // namespace

// The source function pointer is the signal data of both handlers. Button 1 starts a copy drag
// that offers text and image targets.
void dnd_source_setup(GtkWidget *widget, dnd_source_func *source) {
  gtk_drag_source_set(widget, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_text_targets(widget);
  gtk_drag_source_add_image_targets(widget);
  gpointer data = reinterpret_cast<gpointer>(source);
  g_signal_connect(widget, "drag-begin", G_CALLBACK(drag_begin), data);
  g_signal_connect(widget, "drag-data-get", G_CALLBACK(drag_data_get), data);
}

// GTK_DEST_DEFAULT_ALL leaves drop acceptance and highlighting to GTK; the three handlers only
// pass position and text to the target function.
void dnd_dest_setup(GtkWidget *widget, dnd_target_func *target) {
  gtk_drag_dest_set(widget, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_add_text_targets(widget);
  gpointer data = reinterpret_cast<gpointer>(target);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(drag_data_received), data);
  g_signal_connect(widget, "drag-motion", G_CALLBACK(drag_motion), data);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(drag_leave), data);
}
