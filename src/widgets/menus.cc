// Menu bar, drop-down menus, toolbar, status bar and context menus: thin
// constructors over GTK that connect each item to a function receiving the
// item's label (or the caller's argument).

#include "zapp/menus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "zapp/process.h"
#include "zapp/strings.h"
#include "zapp/transient.h"

// Set by toolbar_new and read for each later button, so the most recently made toolbar decides the
// icon size.
int toolbar_icon_size = 32;
// Stays -1 until the first statusbar_show, whose id is then reused for every status bar.
int statusbar_context = -1;

namespace {

// The first path is bounded below the buffer size toolbar_add_button passes, which is the second
// capacity.
constexpr int icon_path_capacity = 200;       // image_folder + "/" + icon
constexpr int exe_icon_path_capacity = 301;   // program folder + "/icons/" + icon
constexpr int pointer_shift = 30;             // pixels the pointer moves before a context menu opens
constexpr double tooltip_seconds = 5.0;

bool file_exists(const char *path) {
  struct stat st{};
  return stat(path, &st) == 0;
}

// The icon's path: in image_folder when a file exists there, else in the
// "icons" folder beside the running program.
void toolbar_icon_path(const char *icon, char *path) {
  path[0] = 0;
  strjoin_bounded(path, icon_path_capacity, image_folder, "/", icon, nullptr);
  if (file_exists(path)) return;
  char exe[exe_icon_path_capacity] = "";
  // readlink writes no terminating zero, so one is put at the returned length; on failure (-1) the
  // name is empty.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = 0;
  // Cutting at the last slash leaves the program's folder.
  char *slash = strrchr(exe, '/');
  if (slash) *slash = 0;
  path[0] = 0;
  strjoin_bounded(path, exe_icon_path_capacity, exe, "/icons/", icon, nullptr);
}

gboolean context_menu_on_press(GtkWidget *menu, GdkEventButton *event, gpointer) {
  // Any button but the left closes the menu without activating the item.
  if (event->button != 1) gtk_menu_popdown(GTK_MENU(menu));
  return FALSE;  // a left press goes on to activate the item
}

// "select" (text = the tooltip) and "deselect" (text = null) of an item.
void context_menu_item_on_select(GtkWidget *item, const char *text) {
  if (!text) {
    poptext_screen(nullptr, 0, 0, 0.0, 0.0);
    return;
  }
  GdkWindow *window = gtk_widget_get_window(item);
  if (!window) return;
  int ox = 0, oy = 0, px = 0, py = 0;
  gdk_window_get_origin(window, &ox, &oy);
  int x = ox + gdk_window_get_width(window);
  if (pointer_device) gdk_device_get_position(pointer_device, nullptr, &px, &py);
  poptext_screen(text, x, py, 0.0, tooltip_seconds);
}

}  // namespace

GtkWidget *menubar_new(GtkWidget *box) {
  GtkWidget *bar = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  return bar;
}

GtkWidget *menubar_add_item(GtkWidget *menubar, const char *label, menu_func *func) {
  GtkWidget *item = gtk_menu_item_new_with_label(label);
  gtk_menu_shell_append(GTK_MENU_SHELL(menubar), item);
  // The label pointer itself is the callback's data, so the string must stay valid as long as the
  // item.
  if (func) g_signal_connect(item, "activate", G_CALLBACK(func), (gpointer)label);
  return item;
}

GtkWidget *menu_add_subitem(GtkWidget *menu_item, const char *label, menu_func *func, const char *tooltip) {
  GtkWidget *menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(menu_item));
  if (!menu) {
    menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(menu_item), menu);
  }
  // A separator label ignores func and tooltip.
  if (strcmp(label, menu_separator_label) == 0) {
    GtkWidget *separator = gtk_separator_menu_item_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), separator);
    return separator;
  }
  GtkWidget *item = gtk_menu_item_new_with_label(label);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  if (func) g_signal_connect(item, "activate", G_CALLBACK(func), (gpointer)label);
  if (tooltip) g_object_set(item, "tooltip-text", tooltip, nullptr);
  return item;
}

GtkWidget *toolbar_new(GtkWidget *box, int icon_size) {
  GtkWidget *toolbar = gtk_toolbar_new();
  gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, FALSE, 0);
  toolbar_icon_size = icon_size;
  return toolbar;
}

GtkWidget *toolbar_add_button(GtkWidget *toolbar, const char *label, const char *tooltip, const char *icon,
                              menu_func *func) {
  if (strcmp(label, menu_separator_label) == 0) {
    GtkToolItem *separator = gtk_separator_tool_item_new();
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar), separator, -1);
    return GTK_WIDGET(separator);
  }
  GtkWidget *image = nullptr;
  if (icon && *icon) {
    char path[exe_icon_path_capacity];
    toolbar_icon_path(icon, path);
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_scale(path, toolbar_icon_size, toolbar_icon_size, TRUE, nullptr);
    if (pixbuf) {
      image = gtk_image_new_from_pixbuf(pixbuf);
      g_object_unref(pixbuf);
    }
  }
  GtkToolItem *button = gtk_tool_button_new(image, label);
  // With no icon loaded, the button shows a named fallback icon.
  if (!image) gtk_tool_button_set_icon_name(GTK_TOOL_BUTTON(button), "gtk-missing-image");
  if (tooltip) gtk_tool_item_set_tooltip_text(button, tooltip);
  gtk_tool_item_set_homogeneous(button, FALSE);
  gtk_toolbar_insert(GTK_TOOLBAR(toolbar), button, -1);
  if (func) g_signal_connect(button, "clicked", G_CALLBACK(func), (gpointer)label);
  return GTK_WIDGET(button);
}

GtkWidget *statusbar_new(GtkWidget *box) {
  GtkWidget *bar = gtk_statusbar_new();
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_widget_show(bar);
  return bar;
}

int statusbar_show(GtkWidget *statusbar, const char *text) {
  if (statusbar_context < 0)
    statusbar_context = static_cast<int>(gtk_statusbar_get_context_id(GTK_STATUSBAR(statusbar), "all"));
  // Pop before push keeps at most one message on this context's stack.
  gtk_statusbar_pop(GTK_STATUSBAR(statusbar), statusbar_context);
  gtk_statusbar_push(GTK_STATUSBAR(statusbar), statusbar_context, text);
  return 0;
}

GtkWidget *context_menu_new() {
  GtkWidget *menu = gtk_menu_new();
  // Needed so context_menu_on_press receives button presses.
  gtk_widget_add_events(menu, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(menu, "button-press-event", G_CALLBACK(context_menu_on_press), nullptr);
  return menu;
}

GtkWidget *context_menu_add_item(GtkWidget *menu, const char *label, menu_func *func, const char *arg,
                                 const char *tooltip) {
  GtkWidget *item = gtk_menu_item_new_with_label(label);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  // The callback receives arg when given, else the label.
  if (func) g_signal_connect(item, "activate", G_CALLBACK(func), (gpointer)(arg ? arg : label));
  if (tooltip) {
    g_signal_connect(item, "select", G_CALLBACK(context_menu_item_on_select), (gpointer)tooltip);
    g_signal_connect(item, "deselect", G_CALLBACK(context_menu_item_on_select), nullptr);
  }
  return item;
}

void context_menu_popup(GtkWidget *, GtkWidget *menu) {
  if (pointer_device) {
    int x = 0, y = 0;
    // Moves the pointer 30 pixels right, so the menu opens at the moved position; gdk_screen is
    // updated to the pointer's screen.
    gdk_device_get_position(pointer_device, &gdk_screen, &x, &y);
    gdk_device_warp(pointer_device, gdk_screen, x + pointer_shift, y);
  }
  gtk_widget_show_all(menu);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
}
