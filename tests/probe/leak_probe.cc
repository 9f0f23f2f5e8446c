// Leaks on purpose, once in each way our code can leak beside the toolkit:
// plain memory taken in a callback the main loop runs, a GLib string, and
// a widget that is never destroyed. scripts/check-leak-report runs it in a
// sanitizer build with the suite's suppressions and fails unless all
// three are reported; it shows that the suppressions hide only the
// toolkit's own caches. Not part of the test suite.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Where a leaked pointer is parked before it is dropped, so that the
// compiler keeps the allocation.
void *volatile parked = nullptr;

[[gnu::noinline]] gboolean leak_in_callback(gpointer) {
  parked = malloc(77);
  parked = nullptr;
  return G_SOURCE_REMOVE;
}

[[gnu::noinline]] void leak_strdup() {
  parked = g_strdup("a string nobody frees");
  parked = nullptr;
}

[[gnu::noinline]] void leak_widget() {
  GtkWidget *label = gtk_label_new("a label nobody destroys");
  g_object_ref_sink(label);
  parked = label;
  parked = nullptr;
}

// Overwrites the stack below the caller, where the leaked pointers may
// still lie in dead frames that the leak check, scanning conservatively
// from a deeper frame at exit, would take for references.
[[gnu::noinline]] void scrub_stack() {
  volatile char area[1 << 16];
  for (size_t i = 0; i < sizeof area; i++) area[i] = 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "leak_probe: no display\n");
    return 2;
  }
  g_idle_add(leak_in_callback, nullptr);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  leak_strdup();
  leak_widget();
  scrub_stack();
  return 0;
}
