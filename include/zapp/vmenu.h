// Vertical icon menu for a side panel: a custom-drawn column of entries,
// each an icon from image_folder and/or a label. Hovering an entry
// highlights it (bold label, frame around the icon) and pops up its
// description beside the menu; releasing a mouse button over it calls the
// entry's function (or, for the right button, its right-mouse function).
//
//   const float fg[3] = {0, 0, 0}, bg[3] = {1, 1, 1};
//   Vmenu *vm = Vmenu_create(side_box, fg, bg);
//   Vmenu_add_entry(vm, "Open", "open.png", 40, 40, "open an image", on_menu, nullptr);
//   Vmenu_add_RMfunc(vm, 0, on_open_recent, nullptr);
//
// Main thread only (everything runs in GTK signal handlers).
#pragma once

#include <gtk/gtk.h>

// Function of an entry: receives the menu's layout widget and the entry's
// argument. Its return value, if any, is not used.
typedef void Vmenu_func(GtkWidget *widget, const char *arg);

constexpr int Vmenu_max_entries = 100;

// One entry. Texts and the image are owned by the menu and never freed.
struct VmenuEntry {
  char *name;              // label text (owned copy), or null
  char *icon;              // icon file name relative to image_folder (owned copy), or null
  char *description;       // popup text with one blank before and after (owned), or null
  Vmenu_func *func;        // called on a click with any button but the right one
                           // (also the right one when there is no RMfunc)
  Vmenu_func *RMfunc;      // called on a right-button click; null unless set
  const char *arg;         // argument of func: the caller's name pointer unless an argument was given
  const char *RMarg;       // argument of RMfunc
  GdkPixbuf *image;        // loaded icon; null when none or not loadable
  PangoLayout *layout_normal;  // label in ui_font, padded with blanks on the background colour
  PangoLayout *layout_bold;    // label in ui_bold_font
  int text_x, text_y;      // label position
  int icon_x, icon_y;      // icon position
  int top, bottom;         // vertical extent for hit testing: top inclusive, bottom exclusive
  int icon_width, icon_height;  // requested icon size, pixels
};

// One menu. Allocated zero-filled by Vmenu_create and kept for the life of
// the application.
struct Vmenu {
  GtkWidget *container;    // the caller's box holding the layout
  GtkWidget *toplevel;     // top-level window of the container
  GtkWidget *layout;       // GtkLayout drawing surface
  float fg_rgb[3];         // foreground (labels, highlight frames), 0.0 to 1.0
  float bg_rgb[3];         // background, 0.0 to 1.0
  int width;               // pixel width needed by the widest entry; starts at 10
  int next_y;              // y of the next entry; 10, then 5 once the first is added
  int count;               // entries in use
  VmenuEntry entries[Vmenu_max_entries];
};

// Process-wide state shared by all menus.
extern int Vmenu_text_height;    // pixel height of "Ayg" in ui_font (measured by Vmenu_create)
extern int Vmenu_highlighted;    // highlighted entry index, -1 when none
extern int Vmenu_last_button;    // mouse button of the last accepted click
extern int Vmenu_click_percent;  // x of the last accepted click across the icon, 0 to 100

// Creates a menu packed into `container` (a GtkBox; expand and fill) with
// foreground and background colours as RGB in 0.0 to 1.0. Re-measures the
// label font and re-makes the label background for menus made afterwards.
Vmenu *Vmenu_create(GtkWidget *container, const float fg[3], const float bg[3]);

// Appends an entry. name, icon, description, func and arg may each be
// null; an entry with neither name nor icon is ignored. The icon is loaded
// from image_folder/icon scaled to fit ww x hh (an icon that does not load
// is logged as "Vmenu no icon: %s \n" and the entry keeps its place). func
// receives arg, or the caller's name pointer when arg is null. Texts are
// copied. Layout: the first entry starts at y 5; an icon entry advances by
// hh + hh / 8, a text-only entry by 1.5 text heights. Ends the process
// through zappcrash ("Vmenu_add_entry() more than 100 entries") when the
// menu is full.
void Vmenu_add_entry(Vmenu *menu, const char *name, const char *icon, int ww, int hh, const char *description,
                     Vmenu_func *func, const char *arg);

// Gives entry `me` a function for right-button clicks, called with `arg`.
// Ends the process through zappcrash ("Vmenu_add_RMfunc() bad me: %d")
// when me is not an existing entry.
void Vmenu_add_RMfunc(Vmenu *menu, int me, Vmenu_func *func, const char *arg);

// While `flag` is non-zero, mouse clicks on any menu call nothing;
// highlighting and description popups go on.
void Vmenu_set_blocked(int flag);
