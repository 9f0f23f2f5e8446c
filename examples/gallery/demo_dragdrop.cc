// Demonstration: drag and drop. A label offers a text to drag; the target
// shows what arrives, files dropped from a file manager included.

#include "gallery.h"

namespace {

// Reset to null by the window's destroy handler, so dropped does not set the text of a label that
// no longer exists.
GtkWidget *drop_label = nullptr;

// Returns the same literal every time; the const_cast only fits the char * return type.
char *drag_text() { return const_cast<char *>("text dragged from the gallery"); }

void dropped(int x, int y, char *text) {
  // A null text is a hover report: x and y both zero means the pointer left, and any other
  // position means it is over the target.
  if (!text) {
    gallery_status("Drag and drop: %s", x || y ? "pointer over the target" : "pointer left the target");
    return;
  }
  if (drop_label) gtk_label_set_text(GTK_LABEL(drop_label), text);
  gallery_status("Drag and drop: dropped at %d,%d: %s", x, y, text);
  // Freed here after it has been shown, because dropped is where the received text ends.
  zmem_free(text);
}

// Each call opens a new window, and drop_label then points at the newest window's label.
void run_dragdrop() {
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Drag and drop");
  gtk_window_set_transient_for(GTK_WINDOW(window), gallery_window());
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 160);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 20);
  gtk_container_set_border_width(GTK_CONTAINER(box), 10);
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkWidget *source = gtk_button_new_with_label("drag me");
  dnd_source_setup(source, drag_text);
  GtkWidget *frame = gtk_frame_new("drop a text or a file here");
  drop_label = gtk_label_new("(nothing yet)");
  gtk_label_set_line_wrap(GTK_LABEL(drop_label), TRUE);
  gtk_container_add(GTK_CONTAINER(frame), drop_label);
  dnd_dest_setup(frame, dropped);
  // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
  // needs.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer) { drop_label = nullptr; }), nullptr);

  gtk_box_pack_start(GTK_BOX(box), source, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), frame, TRUE, TRUE, 0);
  gtk_widget_show_all(window);
  gallery_status("Drag and drop: drag the button onto the frame");
}

}  // namespace

GALLERY_DEMO(dragdrop, "Drag and drop", "demo.png", "a drag source and a drop target", run_dragdrop);
