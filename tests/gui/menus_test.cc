// Menu bar, drop-down menus, toolbar, status bar and context menus, driven
// with real pointer clicks: activation calls the function with the label
// (or the given argument), separators, icons and their fallback, one
// message on the status bar, and a right click that closes a context menu.

#include "zapp/menus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"

namespace fs = std::filesystem;

namespace {

// One call of record: the widget passed and the argument as text.
struct Call {
  GtkWidget *widget;
  std::string arg;
};
// Every call of record since SetUp cleared the list.
std::vector<Call> calls;

// A null argument is stored as "(null)", so a std::string can hold it and it cannot be mistaken
// for a label.
void record(GtkWidget *widget, const char *arg) { calls.push_back({widget, arg ? arg : "(null)"}); }

class Menus : public testing::Test {
protected:
  GtkWidget *window = nullptr;
  GtkWidget *vbox = nullptr;

  // Each test packs the widgets under test into vbox, inside a 400 x 300 window that show() maps.
  void SetUp() override {
    ASSERT_TRUE(ui_init());
    calls.clear();
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "menus test");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), vbox);
  }

  void TearDown() override {
    if (window) gtk_widget_destroy(window);
    ui_run_for(0.1);
  }

  // Places the window on screen and waits up to 5 seconds for it to become active, since the
  // pointer clicks below go to whatever is at the screen position.
  void show() {
    gtk_window_move(GTK_WINDOW(window), 50, 50);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(ui_run_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5));
  }
};

// A real click at the centre of a menu item. Unlike ui_click it does not
// raise or focus the item's window: focusing a menu's popup window takes
// the focus from the window that owns the menu, which closes it.
void click_item(GtkWidget *item, int button = 1) {
  // The item must be mapped to have a screen position; afterwards, 0.1 seconds of events let GTK
  // handle the click.
  ASSERT_TRUE(ui_run_until([&] { return gtk_widget_get_mapped(item); }, 5));
  int x = 0, y = 0;
  ASSERT_TRUE(ui_screen_centre(item, x, y));
  ASSERT_TRUE(x_click(x, y, button, 0.1));
  ui_run_for(0.1);
}

std::vector<GtkWidget *> children(GtkWidget *container) {
  std::vector<GtkWidget *> out;
  // Only the list is freed; the children stay owned by their container.
  GList *list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList *k = list; k; k = k->next) out.push_back(GTK_WIDGET(k->data));
  g_list_free(list);
  return out;
}

// The first subitem creates the item's submenu, and later subitems must reuse it, in order of
// addition. A subitem labelled "separator" becomes a separator that has no tooltip and never calls
// its function when activated.
TEST_F(Menus, SubitemsShareOneSubmenuWithSeparatorsAndTooltips) {
  GtkWidget *bar = menubar_new(vbox);
  GtkWidget *file = menubar_add_item(bar, "File");
  GtkWidget *open = menu_add_subitem(file, "open", record, "open a file");
  GtkWidget *menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(file));
  ASSERT_TRUE(menu);
  GtkWidget *separator = menu_add_subitem(file, "separator", record, "never shown");
  GtkWidget *quit = menu_add_subitem(file, "quit", record);
  EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(file)), menu) << "one submenu for all subitems";
  EXPECT_EQ(children(menu), (std::vector<GtkWidget *>{open, separator, quit}));
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(separator));
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(open)), "open");

  gchar *tip = nullptr;
  g_object_get(open, "tooltip-text", &tip, nullptr);
  EXPECT_STREQ(tip, "open a file");
  g_free(tip);
  g_object_get(separator, "tooltip-text", &tip, nullptr);
  EXPECT_EQ(tip, nullptr);
  g_free(tip);

  gtk_menu_item_activate(GTK_MENU_ITEM(separator));
  ui_run_for(0.05);
  EXPECT_TRUE(calls.empty()) << "a separator's function never runs";
}

TEST_F(Menus, ClickingMenuItemsCallsTheirFunctionWithTheLabel) {
  GtkWidget *bar = menubar_new(vbox);
  GtkWidget *file = menubar_add_item(bar, "File");
  GtkWidget *top = menubar_add_item(bar, "About", record);
  menu_add_subitem(file, "open", record);
  GtkWidget *quit = menu_add_subitem(file, "quit", record);
  show();

  // A quick click on a bar item without submenu only selects it (the bar
  // opens); the next click activates it.
  click_item(top);
  // A pause before the second click on the bar item; only that second click may call the function.
  ui_run_for(0.6);
  EXPECT_TRUE(calls.empty());
  click_item(top);
  UI_WAIT_FOR(!calls.empty());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].widget, top);
  EXPECT_EQ(calls[0].arg, "About");
  calls.clear();

  // The File submenu is opened first, because quit can be clicked only once its menu is mapped.
  click_item(file);
  GtkWidget *menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(file));
  UI_WAIT_FOR(gtk_widget_get_mapped(menu));
  click_item(quit);
  UI_WAIT_FOR(!calls.empty());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].widget, quit);
  EXPECT_EQ(calls[0].arg, "quit");
}

// A solid PNG of the given size.
void write_png(const std::string &path, int w, int h) {
  GdkPixbuf *pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pb, 0x20a040ff);
  gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pb);
}

// Size of the picture a tool button shows, or 0 x 0 without one.
std::pair<int, int> button_picture(GtkWidget *button) {
  GtkWidget *image = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(button));
  // Only an image stored as a pixbuf counts; a named icon, or no icon widget, gives 0 x 0.
  if (!image || gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_PIXBUF) return {0, 0};
  GdkPixbuf *pb = gtk_image_get_pixbuf(GTK_IMAGE(image));
  return {gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb)};
}

// Icons are searched first in image_folder and then in an "icons" folder beside the running
// program. Both files are removed right after the buttons are made, so the pictures must already
// be loaded at creation. 48 x 24 scales to 24 x 12 at icon size 24, and 16 x 16 is enlarged to 24
// x 24. A missing file or an empty name falls back to the icon name "gtk-missing-image".
TEST_F(Menus, ToolbarIconsComeFromImageFolderOrProgramFolderElseMissingImage) {
  TempDir images;
  char saved[sizeof image_folder];
  strcpy(saved, image_folder);
  // The copy is bounded by the size of image_folder.
  snprintf(image_folder, sizeof image_folder, "%s", images.path().c_str());
  write_png(images / "wide.png", 48, 24);
  // the second place searched: "icons" beside the running program
  std::string program_icons = fs::read_symlink("/proc/self/exe").parent_path().string() + "/icons";
  // The icons folder is removed afterwards only if this test created it.
  bool made_folder = !fs::exists(program_icons);
  fs::create_directories(program_icons);
  write_png(program_icons + "/menus-test-beside.png", 16, 16);

  GtkWidget *toolbar = toolbar_new(vbox, 24);
  EXPECT_EQ(toolbar_icon_size, 24);
  GtkWidget *wide = toolbar_add_button(toolbar, "wide", "a wide icon", "wide.png", record);
  GtkWidget *separator = toolbar_add_button(toolbar, "separator", "ignored", "wide.png", record);
  GtkWidget *beside = toolbar_add_button(toolbar, "beside", nullptr, "menus-test-beside.png", record);
  GtkWidget *missing = toolbar_add_button(toolbar, "missing", "no icon file", "nowhere.png", record);
  GtkWidget *none = toolbar_add_button(toolbar, "none", nullptr, "", nullptr);
  fs::remove(program_icons + "/menus-test-beside.png");
  if (made_folder) fs::remove(program_icons);
  // image_folder is restored before any check, so later tests see the old folder.
  strcpy(image_folder, saved);

  EXPECT_TRUE(GTK_IS_SEPARATOR_TOOL_ITEM(separator));
  EXPECT_EQ(gtk_toolbar_get_n_items(GTK_TOOLBAR(toolbar)), 5);
  EXPECT_EQ(button_picture(wide), std::make_pair(24, 12)) << "scaled to the icon size, aspect kept";
  EXPECT_EQ(button_picture(beside), std::make_pair(24, 24));
  for (GtkWidget *b : {missing, none}) {
    EXPECT_EQ(button_picture(b), std::make_pair(0, 0));
    EXPECT_STREQ(gtk_tool_button_get_icon_name(GTK_TOOL_BUTTON(b)), "gtk-missing-image");
  }
  EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(wide)), "wide");
  // The tooltip is set on the tool item's child button, not on the tool item.
  gchar *tip = gtk_widget_get_tooltip_text(gtk_bin_get_child(GTK_BIN(wide)));
  EXPECT_STREQ(tip, "a wide icon");
  g_free(tip);
  EXPECT_FALSE(gtk_tool_item_get_homogeneous(GTK_TOOL_ITEM(wide)));

  show();
  ui_click(missing);
  UI_WAIT_FOR(!calls.empty());
  EXPECT_EQ(calls[0].widget, missing);
  EXPECT_EQ(calls[0].arg, "missing") << "a button without its icon still works";
  calls.clear();
  ui_click(wide);
  UI_WAIT_FOR(!calls.empty());
  EXPECT_EQ(calls[0].arg, "wide");
}

// Text the status bar shows.
std::string status_text(GtkWidget *bar) {
  // The first label in the message area holds the shown text.
  GtkWidget *area = gtk_statusbar_get_message_area(GTK_STATUSBAR(bar));
  for (GtkWidget *w : children(area))
    if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
  return "(no label)";
}

// Both calls return 0, and the second message must replace the first: a single pop leaves the bar
// empty instead of showing "first message".
TEST_F(Menus, StatusBarShowsOnlyTheLatestMessage) {
  GtkWidget *bar = statusbar_new(vbox);
  EXPECT_TRUE(gtk_widget_get_visible(bar));
  EXPECT_EQ(statusbar_show(bar, "first message"), 0);
  EXPECT_GE(statusbar_context, 0);
  EXPECT_EQ(statusbar_show(bar, "second message"), 0);
  show();
  EXPECT_EQ(status_text(bar), "second message");
  // the first message was replaced, not stacked beneath the second
  gtk_statusbar_pop(GTK_STATUSBAR(bar), statusbar_context);
  EXPECT_EQ(status_text(bar), "");
}

// Three items: alpha has a function but no argument, beta has both plus a tooltip, and gamma has
// no function. The window opens the menu on a right-button press, as an application would.
class ContextMenus : public Menus {
protected:
  GtkWidget *menu = nullptr, *alpha = nullptr, *beta = nullptr;

  void SetUp() override {
    Menus::SetUp();
    gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new("context menus"), TRUE, TRUE, 0);
    show();
    menu = context_menu_new();
    alpha = context_menu_add_item(menu, "alpha", record, nullptr, nullptr);
    beta = context_menu_add_item(menu, "beta", record, "beta-arg", "what beta does");
    context_menu_add_item(menu, "gamma", nullptr, nullptr, nullptr);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window, "button-press-event", G_CALLBACK(on_window_press), menu);
  }

  // As an application opens its context menu: from a right-button press.
  static gboolean on_window_press(GtkWidget *widget, GdkEventButton *event, GtkWidget *menu) {
    // Other buttons return FALSE so GTK keeps handling the press; the right button returns TRUE
    // after opening the menu.
    if (event->button != 3) return FALSE;
    int x = 0, y = 0;
    gdk_device_get_position(pointer_device, nullptr, &x, &y);
    // The pointer position just before context_menu_popup, kept so the test can measure how far
    // the popup moved it.
    pointer_before_popup = {x, y};
    context_menu_popup(widget, menu);
    return TRUE;
  }
  // Static because the static signal handler has no fixture object to write to.
  static inline std::pair<int, int> pointer_before_popup;

  void TearDown() override {
    if (menu) gtk_widget_destroy(menu);
    Menus::TearDown();
  }

  // Opens the menu with a right click on the window.
  void popup() {
    // Right-clicks the window, waits for the menu to be mapped, then lets it settle for 0.3
    // seconds.
    ui_click(window, 3);
    UI_WAIT_FOR(gtk_widget_get_mapped(menu));
    ui_run_for(0.3);
  }
};

TEST_F(ContextMenus, PopupMovesPointerRightAndLeftClickCallsWithArgumentOrLabel) {
  popup();
  int x1 = 0, y1 = 0;
  gdk_device_get_position(pointer_device, nullptr, &x1, &y1);
  // Opening the menu must move the pointer 30 pixels right and leave its height unchanged.
  EXPECT_EQ(x1, pointer_before_popup.first + 30);
  EXPECT_EQ(y1, pointer_before_popup.second);

  click_item(beta);
  UI_WAIT_FOR(!calls.empty());
  EXPECT_EQ(calls[0].widget, beta);
  EXPECT_EQ(calls[0].arg, "beta-arg");
  // After a call, the menu must close by itself.
  UI_WAIT_FOR(!gtk_widget_get_mapped(menu));

  calls.clear();
  popup();
  click_item(alpha);
  UI_WAIT_FOR(!calls.empty());
  EXPECT_EQ(calls[0].arg, "alpha") << "without an argument the label is passed";
}

// A right or middle click on an item must close the menu without calling any function;
// SCOPED_TRACE tags each failure with its button.
TEST_F(ContextMenus, RightOrMiddleClickClosesTheMenuWithoutCallingAnything) {
  for (int button : {3, 2}) {
    SCOPED_TRACE(button);
    popup();
    click_item(alpha, button);
    UI_WAIT_FOR(!gtk_widget_get_mapped(menu));
    ui_run_for(0.2);
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(ContextMenus, HoveredItemShowsItsTooltipRightOfTheMenuUntilLeft) {
  popup();
  int x = 0, y = 0;
  ASSERT_TRUE(ui_screen_centre(beta, x, y));
  // --sync makes xdotool wait until the pointer has arrived before the test goes on.
  ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y)));
  UI_WAIT_FOR(ui_find_popup("what beta does"));
  int px = 0, py = 0;
  gtk_window_get_position(ui_find_popup("what beta does"), &px, &py);
  GdkWindow *item_window = gtk_widget_get_window(beta);
  int ix = 0, iy = 0;
  gdk_window_get_origin(item_window, &ix, &iy);
  // The tooltip window must start at the right edge of the item's window, level with the pointer.
  EXPECT_EQ(px, ix + gdk_window_get_width(item_window)) << "at the right edge of the menu";
  EXPECT_EQ(py, y) << "level with the pointer";

  ASSERT_TRUE(ui_screen_centre(alpha, x, y));
  // Moving onto another item must remove beta's tooltip; hovering alone never calls a function.
  ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y)));
  UI_WAIT_FOR(!ui_find_popup("what beta does"));
  EXPECT_TRUE(calls.empty());
}

}  // namespace
