// The gallery's main window: menu bar, toolbar, a vertical icon menu with
// one entry per registered demonstration, a context menu over the work
// area and a status bar. Build with `make`; start with `make gallery`.

#include "gallery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Used as both the width and the height passed to Vmenu_add_entry for each demonstration's icon.
constexpr int icon_size = 40;
constexpr int toolbar_icons = 24;
// Size of gallery_status's buffer: vsnprintf cuts a longer message to 299 bytes plus its
// terminating NUL.
constexpr int status_capacity = 300;
constexpr const char *fallback_icon = "demo.png";

// A function-local static is constructed on first use, so GALLERY_DEMO registrars in other files
// can push into it during static initialisation whatever order those files are initialised in.
std::vector<GalleryDemo> &demos() {
  static std::vector<GalleryDemo> list;  // built before main by the registrars
  return list;
}

GtkWindow *window = nullptr;
GtkWidget *statusbar = nullptr;
GtkWidget *context_menu = nullptr;

// Linear search by exact title. With duplicate titles the earlier entry wins. The result points
// into the vector, so it stays valid only while the list is not changed.
const GalleryDemo *demo_titled(const char *title) {
  for (const GalleryDemo &d : demos())
    if (strcmp(d.title, title) == 0) return &d;
  return nullptr;
}

// Titles that name no demonstration are ignored. The status is shown before run() because run may
// wait in a dialog for a long time.
void open_demo(const char *title) {
  const GalleryDemo *demo = demo_titled(title);
  if (!demo) return;
  gallery_status("%s: opened", demo->title);
  demo->run();
}

// Shared by the icon menu, the "Demos" menu and the context menu; the text argument goes straight
// to open_demo.
void on_demo_item(GtkWidget *, const char *title) { open_demo(title); }

// Right button on an icon-menu entry: only tells what the entry shows.
void on_demo_right(GtkWidget *, const char *title) {
  const GalleryDemo *demo = demo_titled(title);
  if (demo) gallery_status("%s: %s (click %d%% across the icon)", demo->title, demo->description, Vmenu_click_percent);
}

// Saves the dialog geometry and inputs that main loaded, then ends the process directly, so
// gtk_main never returns.
void quit() {
  zdialog_geometry("save");
  zdialog_inputs("save");
  exit(0);
}

// Of the File menu's items, only "quit" acts.
void on_file(GtkWidget *, const char *label) {
  if (strcmp(label, "quit") == 0) quit();
}

void show_guide() { show_help_doc(window, "userguide", nullptr); }

// The two tests are independent; a label matching neither does nothing.
void on_help(GtkWidget *, const char *label) {
  if (strcmp(label, "user guide") == 0) show_guide();
  if (strcmp(label, "about the gallery") == 0)
    zmessage_OK(window, "%s\n%d demonstrations of the zapp library", app_name_release,
                static_cast<int>(demos().size()));
}

// Every button is reported in the status bar before it acts.
void on_tool(GtkWidget *, const char *label) {
  gallery_status("toolbar: %s", label);
  if (strcmp(label, "quit") == 0) quit();
  if (strcmp(label, "user guide") == 0) show_guide();
}

gboolean on_work_area_press(GtkWidget *widget, GdkEventButton *event, gpointer) {
  // Double and triple clicks and other buttons return FALSE, so GTK handles them as usual. TRUE
  // stops further handling of the right click.
  if (event->type != GDK_BUTTON_PRESS || event->button != 3) return FALSE;
  context_menu_popup(widget, context_menu);
  return TRUE;
}

gboolean on_delete(GtkWidget *, GdkEvent *, gpointer) {
  // quit() exits, so the default window destruction never runs.
  quit();
  return TRUE;
}

bool image_exists(const char *icon) {
  char path[400];
  snprintf(path, sizeof path, "%s/%s", image_folder, icon);
  struct stat st{};
  // Only a regular file counts, so a folder of that name falls back to the plain icon.
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void build_menus(GtkWidget *vbox) {
  GtkWidget *bar = menubar_new(vbox);
  GtkWidget *file = menubar_add_item(bar, "File");
  menu_add_subitem(file, "quit", on_file, "end the gallery");
  GtkWidget *demo_menu = menubar_add_item(bar, "Demos");
  // main has already sorted the list, so this menu is in title order.
  for (const GalleryDemo &d : demos()) menu_add_subitem(demo_menu, d.title, on_demo_item, d.description);
  GtkWidget *help = menubar_add_item(bar, "Help");
  menu_add_subitem(help, "user guide", on_help, "the help viewer on the installer's user guide");
  menu_add_subitem(help, "separator");
  menu_add_subitem(help, "about the gallery", on_help, nullptr);

  GtkWidget *tools = toolbar_new(vbox, toolbar_icons);
  toolbar_add_button(tools, "user guide", "open the user guide", "help.png", on_tool);
  toolbar_add_button(tools, "separator", nullptr, nullptr, nullptr);
  toolbar_add_button(tools, "quit", "end the gallery", "quit.png", on_tool);
}

void build_body(GtkWidget *vbox) {
  GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 0);

  GtkWidget *side = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(hbox), side, FALSE, FALSE, 0);
  // RGB triples for the icon menu's text and background, passed to Vmenu_create.
  const float fg[3] = {0.1f, 0.1f, 0.1f}, bg[3] = {0.96f, 0.96f, 0.94f};
  Vmenu *menu = Vmenu_create(side, fg, bg);
  for (const GalleryDemo &d : demos()) {
    // For example, a null icon or "clock.png" missing from image_folder both give "demo.png".
    const char *icon = d.icon && image_exists(d.icon) ? d.icon : fallback_icon;
    Vmenu_add_entry(menu, d.title, icon, icon_size, icon_size, d.description, on_demo_item, nullptr);
    // menu->count - 1 is the index of the entry just added. Its title is a registrant literal, so
    // the pointer outlives the menu.
    Vmenu_add_RMfunc(menu, menu->count - 1, on_demo_right, d.title);
  }
  gtk_box_pack_start(GTK_BOX(hbox), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 0);

  // An event box, because a GTK label has no window of its own to receive button presses.
  GtkWidget *work = gtk_event_box_new();
  gtk_box_pack_start(GTK_BOX(hbox), work, TRUE, TRUE, 0);
  GtkWidget *intro = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(intro),
                       "<big><b>zapp gallery</b></big>\n\n"
                       "Each entry on the left opens one demonstration of the library.\n"
                       "Rest the pointer on an entry to read what it shows; click to open it.\n"
                       "A right click on an entry tells where on its icon you clicked.\n\n"
                       "A right click here opens a context menu of the demonstrations.");
  gtk_label_set_justify(GTK_LABEL(intro), GTK_JUSTIFY_CENTER);
  gtk_container_add(GTK_CONTAINER(work), intro);
  g_signal_connect(work, "button-press-event", G_CALLBACK(on_work_area_press), nullptr);

  // Created before gtk_main, so on_work_area_press never sees it null.
  context_menu = context_menu_new();
  for (const GalleryDemo &d : demos()) context_menu_add_item(context_menu, d.title, on_demo_item, nullptr, d.description);
}

}  // namespace

// Copies the descriptor into the list; main sorts the list later.
void gallery_register(const GalleryDemo &demo) { demos().push_back(demo); }

GtkWindow *gallery_window() { return window; }

void gallery_status(const char *format, ...) {
  char text[status_capacity];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Every message is logged, including those sent before the status bar exists.
  zlog(1, "gallery: %s \n", text);
  // statusbar is null until main creates it, so early messages only reach the log.
  if (statusbar) statusbar_show(statusbar, text);
}

int main(int argc, char *argv[]) {
  app_startup("zapp-gallery-1.0", nullptr, argc, argv);
  zdialog_geometry("load");
  zdialog_inputs("load");
  // Registrars run in whatever order the files are initialised; sorting by strcmp gives all three
  // menus alphabetical order, e.g. "Clock" before "Dialogs".
  std::sort(demos().begin(), demos().end(),
            [](const GalleryDemo &a, const GalleryDemo &b) { return strcmp(a.title, b.title) < 0; });

  window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // The library's main_window must be set before the menus and dialogs are built.
  main_window = window;
  gtk_window_set_title(window, "zapp gallery");
  gtk_window_set_default_size(window, 760, 520);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);

  GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), vbox);
  build_menus(vbox);
  build_body(vbox);
  // Created last so that it sits at the bottom of the vertical box.
  statusbar = statusbar_new(vbox);
  gtk_widget_show_all(GTK_WIDGET(window));
  gallery_status("%d demonstrations ready", static_cast<int>(demos().size()));
  gtk_main();
  return 0;
}
