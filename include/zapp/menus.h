// Thin constructors over GTK for an application's main window: a menu bar
// with drop-down menus, a toolbar of icon buttons, a one-message status
// bar, and context menus whose items show a tooltip popup beside the menu.
//
// Every item calls its function as func(widget, argument), the argument
// normally being the item's own label, so one function can serve many
// items and tell them apart:
//
//   void on_file(GtkWidget *, const char *label) {
//     if (strcmp(label, "quit") == 0) zexit(nullptr);
//   }
//   GtkWidget *file = menubar_add_item(menubar_new(vbox), "File");
//   menu_add_subitem(file, "open", on_file, "open an image");
//   menu_add_subitem(file, "separator", nullptr, nullptr);
//   menu_add_subitem(file, "quit", on_file, nullptr);
//
// Labels, arguments and tooltips are the caller's texts and are not
// copied: they must stay valid as long as the items exist (string literals
// or static buffers). Main thread only.
#pragma once

#include <gtk/gtk.h>

// Function of a menu item, tool button or context-menu item: receives the
// item's widget and the text argument given at creation (the label unless
// stated otherwise).
typedef void menu_func(GtkWidget *widget, const char *arg);

// Label keyword of menu_add_subitem and toolbar_add_button: makes a
// separator instead of an item.
constexpr const char *menu_separator_label = "separator";

// Edge of toolbar icons in pixels: set by toolbar_new, used by every later
// toolbar_add_button. One value for the process; default 32.
extern int toolbar_icon_size;

// Status-bar context id of the description "all": -1 until the first
// statusbar_show, then kept for the process.
extern int statusbar_context;

// A new menu bar packed at the start of `box` (not expanded).
GtkWidget *menubar_new(GtkWidget *box);

// Appends a top-level item labelled `label` to the menu bar; with a
// function, activating the item calls func(item, label). Returns the item.
GtkWidget *menubar_add_item(GtkWidget *menubar, const char *label, menu_func *func = nullptr);

// Appends an entry to the drop-down menu of `menu_item`, creating that
// submenu on first use. The label "separator" appends a separator line
// (func and tooltip are then ignored). Otherwise an item labelled `label`:
// with a function, activating it calls func(item, label); with a tooltip,
// it becomes the item's tooltip text. Returns the new item.
GtkWidget *menu_add_subitem(GtkWidget *menu_item, const char *label, menu_func *func = nullptr,
                            const char *tooltip = nullptr);

// A new toolbar packed at the start of `box`; `icon_size` pixels becomes
// toolbar_icon_size for the buttons added afterwards.
GtkWidget *toolbar_new(GtkWidget *box, int icon_size = 32);

// Appends a tool button to the toolbar and returns it. The label
// "separator" appends a separator item instead. The icon is looked up as
// image_folder/icon, else as <folder of the running program>/icons/icon,
// and scaled to toolbar_icon_size keeping its aspect; when neither loads
// (or icon is null or empty) the button shows the theme's missing-image
// icon and still works. With a tooltip, it is set on the button; with a
// function, a click calls func(button, label).
GtkWidget *toolbar_add_button(GtkWidget *toolbar, const char *label, const char *tooltip, const char *icon,
                              menu_func *func);

// A new status bar packed at the start of `box`, shown.
GtkWidget *statusbar_new(GtkWidget *box);

// Replaces the message on the status bar by `text` (the bar shows only the
// latest message). Returns 0.
int statusbar_show(GtkWidget *statusbar, const char *text);

// A new, empty context (popup) menu. A press of any mouse button but the
// left one inside it closes it without activating an item.
GtkWidget *context_menu_new();

// Appends an item labelled `label` to a context menu and returns it. With a
// function, activating the item calls func(item, arg), or func(item, label)
// when arg is null. With a tooltip, hovering the item shows the text to the
// right of the menu, level with the pointer, for 5 seconds; leaving the
// item removes it.
GtkWidget *context_menu_add_item(GtkWidget *menu, const char *label, menu_func *func, const char *arg,
                                 const char *tooltip);

// Pops the context menu up at the mouse pointer, after moving the pointer
// 30 pixels to the right so that it does not rest on the first item.
// `widget` is not used.
void context_menu_popup(GtkWidget *widget, GtkWidget *menu);
