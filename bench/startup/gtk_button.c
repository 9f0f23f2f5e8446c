// Reference programs for the start-up benchmark: one top-level window with
// one button, initialised by plain gtk_init (built as gtk_button) or through
// clutter-gtk's initialisation as the library's start-up does (built with
// -DWITH_CLUTTER as clutter_button). Argument 1 is the window title.
#include <gtk/gtk.h>
#ifdef WITH_CLUTTER
#include <clutter-gtk/clutter-gtk.h>
#endif

int main(int argc, char *argv[]) {
  const char *title = argc > 1 ? argv[1] : "bench-button";
#ifdef WITH_CLUTTER
  if (gtk_clutter_init(&argc, &argv) != CLUTTER_INIT_SUCCESS && !gtk_init_check(NULL, NULL)) return 1;
#else
  gtk_init(&argc, &argv);
#endif
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_container_add(GTK_CONTAINER(window), gtk_button_new_with_label("OK"));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
