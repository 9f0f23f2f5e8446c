// Vertical icon menu: layout arithmetic, hover highlighting, clicks with
// their button and position, the blocked flag, what the highlight looks
// like on screen, and misuse that must end through the crash report.

#include "zapp/vmenu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/runtime.h"

using ::testing::HasSubstr;

namespace {

// A menu lives as long as its application and has no free function; tests
// release what one made (texts, icon and label layouts, the record), so
// that leak checking sees only real leaks.
void release_menu(Vmenu *menu) {
  if (!menu) return;
  for (int i = 0; i < menu->count; i++) {
    VmenuEntry &e = menu->entries[i];
    zmem_free(e.name);
    zmem_free(e.icon);
    zmem_free(e.description);
    for (GObject *object : {G_OBJECT(e.image), G_OBJECT(e.layout_normal), G_OBJECT(e.layout_bold)})
      if (object) g_object_unref(object);
  }
  zmem_free(menu);
}

std::vector<std::string> calls;  // "func:<arg>" or "rm:<arg>", in order

void record_func(GtkWidget *, const char *arg) { calls.push_back(std::string("func:") + (arg ? arg : "(null)")); }
void record_rm(GtkWidget *, const char *arg) { calls.push_back(std::string("rm:") + (arg ? arg : "(null)")); }

// A temporary image_folder holding a solid blue 40 x 40 icon.
class IconFolder {
public:
  IconFolder() {
    strcpy(saved_, image_folder);
    snprintf(image_folder, sizeof image_folder, "%s", dir_.path().c_str());
    GdkPixbuf *blue = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 40);
    gdk_pixbuf_fill(blue, 0x0000ffff);
    gdk_pixbuf_save(blue, (dir_ / "blue.png").c_str(), "png", nullptr, nullptr);
    g_object_unref(blue);
  }
  ~IconFolder() { strcpy(image_folder, saved_); }

private:
  TempDir dir_;
  char saved_[sizeof image_folder];
};

// Everything written to standard output while the object lives.
class StdoutCapture {
public:
  StdoutCapture() {
    fflush(stdout);
    saved_ = dup(1);
    FILE *f = fopen(path_.c_str(), "w");
    dup2(fileno(f), 1);
    fclose(f);
  }
  std::string finish() {
    fflush(stdout);
    if (saved_ >= 0) dup2(saved_, 1), close(saved_);
    saved_ = -1;
    return read_file(path_);
  }
  ~StdoutCapture() { finish(); }

private:
  TempDir dir_;
  std::string path_ = dir_ / "out";
  int saved_ = -1;
};

struct ExpectedEntry {
  const char *what;
  int top, bottom, icon_x, icon_y, text_x, text_y;
};

TEST(VmenuLayout, EntriesStackFromFiveByIconHeightAndTextHeight) {
  ASSERT_TRUE(ui_init());
  IconFolder icons;
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  const float fg[3] = {0, 0, 0}, bg[3] = {1, 1, 1};
  Vmenu *m = Vmenu_create(box, fg, bg);
  EXPECT_EQ(m->next_y, 10);
  EXPECT_EQ(m->width, 10);
  const int th = Vmenu_text_height;
  ASSERT_GT(th, 8);

  const char *first = "first";
  StdoutCapture out;
  Vmenu_add_entry(m, first, "blue.png", 40, 40, "the first", record_func, nullptr);
  Vmenu_add_entry(m, nullptr, "blue.png", 40, 40, nullptr, record_func, "icon-arg");
  Vmenu_add_entry(m, nullptr, nullptr, 40, 40, "ignored", record_func, nullptr);
  Vmenu_add_entry(m, "third", nullptr, 0, 0, nullptr, nullptr, nullptr);
  Vmenu_add_entry(m, "missing", "none.png", 32, 32, nullptr, nullptr, nullptr);
  Vmenu_add_entry(m, "tiny", "blue.png", 8, 8, nullptr, nullptr, nullptr);
  std::string log = out.finish();

  ASSERT_EQ(m->count, 5) << "an entry with neither name nor icon does not count";
  const int b2 = static_cast<int>(95 + 1.5 * th);
  const int b3 = b2 + 32 + 4;
  const ExpectedEntry expected[] = {
      {"icon and name", 5, 50, 5, 5, 50, 5 + (40 - th) / 2},
      {"icon only", 50, 95, 5, 50, 0, 0},
      {"text only", 95, b2, 0, 0, 5, 95},
      {"icon that does not load", b2, b3, 5, b2, 42, b2 + (32 - th) / 2},
      {"icon lower than the text", b3, b3 + 9, 5, b3, 18, b3 + (8 - th) / 2},  // truncated toward zero
  };
  for (int k = 0; k < 5; k++) {
    const VmenuEntry &e = m->entries[k];
    const ExpectedEntry &x = expected[k];
    SCOPED_TRACE(x.what);
    EXPECT_EQ(e.top, x.top);
    EXPECT_EQ(e.bottom, x.bottom);
    EXPECT_EQ(e.icon_x, x.icon_x);
    EXPECT_EQ(e.icon_y, x.icon_y);
    EXPECT_EQ(e.text_x, x.text_x);
    EXPECT_EQ(e.text_y, x.text_y);
  }
  EXPECT_EQ(m->next_y, b3 + 9);

  EXPECT_TRUE(m->entries[0].image && m->entries[1].image);
  EXPECT_EQ(m->entries[3].image, nullptr);
  EXPECT_THAT(log, HasSubstr("Vmenu no icon: " + std::string(image_folder) + "/none.png \n"));

  EXPECT_EQ(m->entries[0].arg, first) << "without an argument func gets the caller's own name pointer";
  EXPECT_NE(m->entries[0].name, first) << "the name is copied";
  EXPECT_STREQ(m->entries[1].arg, "icon-arg");
  EXPECT_STREQ(m->entries[0].description, " the first ");
  EXPECT_EQ(m->entries[1].description, nullptr);

  int bold_width = 0;
  pango_layout_get_pixel_size(m->entries[3].layout_bold, &bold_width, nullptr);
  EXPECT_GE(m->width, 42 + bold_width);
  int request = 0;
  gtk_widget_get_size_request(m->layout, &request, nullptr);
  EXPECT_EQ(request, m->width + 5);
  g_object_ref_sink(box);
  g_object_unref(box);
  release_menu(m);
}

// One child process per misuse; each must end through zappcrash with its
// message before anything is written outside the table.
TEST(VmenuMisuse, BadIndexesEndThroughCrashReport) {
  struct Case {
    const char *what;
    int count;
    int rm_index;  // -100: add an entry instead
    const char *message;
  } cases[] = {
      {"right-mouse function for the entry after the last", 2, 2, "Vmenu_add_RMfunc() bad me: 2"},
      {"right-mouse function for a negative index", 2, -1, "Vmenu_add_RMfunc() bad me: -1"},
      {"right-mouse function on an empty menu", 0, 0, "Vmenu_add_RMfunc() bad me: 0"},
      {"a 101st entry", Vmenu_max_entries, -100, "Vmenu_add_entry() more than 100 entries"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ChildResult r = crash_in_child([&] {
      auto *m = static_cast<Vmenu *>(zmem_alloc(sizeof(Vmenu)));
      m->count = c.count;
      if (c.rm_index == -100)
        Vmenu_add_entry(m, "one too many", nullptr, 0, 0, nullptr, nullptr, nullptr);
      else
        Vmenu_add_RMfunc(m, c.rm_index, record_rm, nullptr);
      printf("returned count %d\n", m->count);
    });
    EXPECT_TRUE(ended_through_zappcrash(r, c.message));
  }
}

// Counts GDK and GTK warnings and criticals (a drawing frame opened twice
// on a window is reported as a critical).
int toolkit_complaints = 0;
void count_complaint(const gchar *, GLogLevelFlags, const gchar *message, gpointer) {
  toolkit_complaints++;
  fprintf(stderr, "toolkit: %s\n", message);
}

class VmenuMouse : public testing::Test {
protected:
  IconFolder icons;
  GtkWidget *window = nullptr;
  Vmenu *menu = nullptr;
  std::vector<guint> handlers;

  void SetUp() override {
    ASSERT_TRUE(ui_init());
    calls.clear();
    Vmenu_set_blocked(0);
    Vmenu_highlighted = -1;
    toolkit_complaints = 0;
    for (const char *domain : {"Gdk", "Gtk"})
      handlers.push_back(g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                           count_complaint, nullptr));
  }

  void TearDown() override {
    if (window) gtk_widget_destroy(window);
    ui_run_for(0.1);
    // a menu lives as long as the application; the test releases what it
    // made, so that leak checking sees only real leaks
    release_menu(menu);
    menu = nullptr;
    const char *domains[] = {"Gdk", "Gtk"};
    for (size_t k = 0; k < handlers.size(); k++) g_log_remove_handler(domains[k], handlers[k]);
    Vmenu_set_blocked(0);
  }

  // A window holding a menu of three entries: "first" (icon and name,
  // right-mouse function), an icon with its own argument, "third" (text).
  void show_menu(const float fg[3], const float bg[3]) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "vmenu test");
    gtk_window_set_default_size(GTK_WINDOW(window), 220, 260);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    menu = Vmenu_create(box, fg, bg);
    Vmenu_add_entry(menu, "first", "blue.png", 40, 40, "first entry", record_func, nullptr);
    Vmenu_add_RMfunc(menu, 0, record_rm, "rm-first");
    Vmenu_add_entry(menu, nullptr, "blue.png", 40, 40, nullptr, record_func, "second-arg");
    Vmenu_add_entry(menu, "third", nullptr, 0, 0, nullptr, record_func, nullptr);
    gtk_window_move(GTK_WINDOW(window), 100, 100);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(ui_run_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5));
    ui_run_for(0.3);  // focus and first drawing settle before anything is hovered
  }

  void show_menu() {
    const float fg[3] = {0, 0, 0}, bg[3] = {1, 1, 1};
    show_menu(fg, bg);
  }

public:
  // Moves the real pointer to (x, y) of the menu's drawing surface.
  void pointer_to(int x, int y) {
    int ox = 0, oy = 0, px = -1, py = -1;
    gdk_window_get_origin(gtk_layout_get_bin_window(GTK_LAYOUT(menu->layout)), &ox, &oy);
    gdk_device_get_position(pointer_device, nullptr, &px, &py);
    char cmd[100];
    if (px == ox + x && py == oy + y) {
      // already there (an earlier test left it): step aside first, so the
      // menu sees a real motion, and --sync never waits for a move that
      // never comes
      snprintf(cmd, sizeof cmd, "xdotool mousemove --sync %d %d", ox + x + 1, oy + y);
      ASSERT_EQ(system(cmd), 0);
      ui_run_for(0.05);
    }
    snprintf(cmd, sizeof cmd, "xdotool mousemove --sync %d %d", ox + x, oy + y);
    ASSERT_EQ(system(cmd), 0);
    ui_run_for(0.1);
  }

protected:
  void click(int button) {
    char cmd[100];
    snprintf(cmd, sizeof cmd, "xdotool click %d", button);
    ASSERT_EQ(system(cmd), 0);
    ui_run_for(0.1);
  }

  // What the menu's surface shows on screen.
  GdkPixbuf *surface_pixels() {
    GdkWindow *bin = gtk_layout_get_bin_window(GTK_LAYOUT(menu->layout));
    return gdk_pixbuf_get_from_window(bin, 0, 0, gdk_window_get_width(bin), gdk_window_get_height(bin));
  }
};

TEST_F(VmenuMouse, HoverHighlightsTheEntryUnderThePointerAndTheGapClearsIt) {
  show_menu();
  pointer_to(20, 25);
  UI_WAIT_FOR(Vmenu_highlighted == 0);
  pointer_to(22, 30);  // within the same entry
  EXPECT_EQ(Vmenu_highlighted, 0);
  pointer_to(20, 70);
  UI_WAIT_FOR(Vmenu_highlighted == 1);
  pointer_to(20, menu->next_y + 5);  // the gap below the last entry
  UI_WAIT_FOR(Vmenu_highlighted == -1);
  pointer_to(20, menu->entries[2].top + 2);
  UI_WAIT_FOR(Vmenu_highlighted == 2);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(toolkit_complaints, 0);
}

TEST_F(VmenuMouse, ReleaseCallsTheEntryFunctionWithButtonAndPosition) {
  show_menu();
  struct Case {
    int button, x, y;
    const char *call;
    int percent;
  } cases[] = {
      {1, 5, 25, "func:first", 0},          // left edge of the icon
      {1, 25, 25, "func:first", 50},
      {1, 45, 25, "func:first", 100},       // right edge of the icon
      {1, 80, 25, "func:first", 100},       // on the label, beyond the icon
      {1, 2, 25, "func:first", 0},          // left of the icon
      {3, 25, 25, "rm:rm-first", 50},       // right button, right-mouse function
      {3, 25, 70, "func:second-arg", 50},   // right button, no right-mouse function
      {2, 15, 70, "func:second-arg", 25},
      {1, 20, 2, "", -1},                   // above the first entry: nothing
  };
  const int text_y = menu->entries[2].top + 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button << " at " << c.x << "," << c.y);
    calls.clear();
    Vmenu_click_percent = -1;
    Vmenu_last_button = -1;
    pointer_to(c.x, c.y);
    click(c.button);
    if (!*c.call) {
      ui_run_for(0.2);
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(Vmenu_last_button, -1);
      continue;
    }
    UI_WAIT_FOR(!calls.empty());
    EXPECT_EQ(calls, std::vector<std::string>{c.call});
    EXPECT_EQ(Vmenu_last_button, c.button);
    EXPECT_EQ(Vmenu_click_percent, c.percent);
    EXPECT_EQ(Vmenu_highlighted, -1) << "a click clears the highlight";
  }
  calls.clear();
  pointer_to(30, text_y);
  click(1);
  UI_WAIT_FOR(!calls.empty());
  EXPECT_EQ(calls, std::vector<std::string>{"func:third"}) << "the name is the default argument";
  EXPECT_EQ(Vmenu_click_percent, 0) << "an entry without icon width";
  EXPECT_EQ(toolkit_complaints, 0);
}

TEST_F(VmenuMouse, BlockedClicksCallNothingWhileHighlightingGoesOn) {
  show_menu();
  Vmenu_set_blocked(1);
  pointer_to(25, 25);
  click(1);
  pointer_to(25, 70);
  UI_WAIT_FOR(Vmenu_highlighted == 1);
  click(3);
  ui_run_for(0.2);
  EXPECT_TRUE(calls.empty());

  Vmenu_set_blocked(0);
  click(1);
  UI_WAIT_FOR(!calls.empty());
  EXPECT_EQ(calls, std::vector<std::string>{"func:second-arg"});
}

TEST_F(VmenuMouse, ReleaseWithoutPressCallsNothing) {
  show_menu();
  pointer_to(25, 25);
  click(1);  // consumes any press left from before
  UI_WAIT_FOR(!calls.empty());
  calls.clear();
  // A release whose press happened elsewhere (a drag into the menu).
  GdkEvent *release = gdk_event_new(GDK_BUTTON_RELEASE);
  GdkWindow *bin = gtk_layout_get_bin_window(GTK_LAYOUT(menu->layout));
  release->button.window = GDK_WINDOW(g_object_ref(bin));
  release->button.x = 25;
  release->button.y = 25;
  release->button.button = 1;
  gdk_event_set_device(release, pointer_device);
  gtk_main_do_event(release);
  gdk_event_free(release);
  ui_run_for(0.2);
  EXPECT_TRUE(calls.empty());
}

// An entry's function that runs its own event loop while the pointer moves
// over the menu: the handler is reached again inside the function and must
// draw without a frame of the outer event still open.
int nested_highlight = -2;
VmenuMouse *nested_fixture = nullptr;
void nested_loop_func(GtkWidget *, const char *) {
  nested_fixture->pointer_to(20, 70);
  ui_run_until([] { return Vmenu_highlighted == 1; }, 5);
  nested_highlight = Vmenu_highlighted;
  calls.push_back("nested");
}

TEST_F(VmenuMouse, FunctionRunningAnEventLoopCanBeReachedByTheMenuAgain) {
  show_menu();
  menu->entries[0].func = nested_loop_func;
  nested_fixture = this;
  pointer_to(25, 25);
  click(1);
  UI_WAIT_FOR(!calls.empty());
  EXPECT_EQ(nested_highlight, 1);
  gtk_widget_queue_draw(window);  // the toolkit's own drawing of the window afterwards
  ui_run_for(0.2);
  EXPECT_EQ(toolkit_complaints, 0);
}

TEST_F(VmenuMouse, DescriptionPopsUpBesideTheMenuWhileTheEntryIsHighlighted) {
  show_menu();
  pointer_to(20, 25);
  UI_WAIT_FOR(ui_find_popup("first entry"));
  GtkWindow *popup = ui_find_popup("first entry");
  int px = 0, py = 0, ox = 0, oy = 0;
  gtk_window_get_position(popup, &px, &py);
  GdkWindow *own = gtk_widget_get_window(menu->layout);
  gdk_window_get_origin(own, &ox, &oy);
  EXPECT_EQ(px, ox + gdk_window_get_width(own)) << "right of the menu";
  EXPECT_EQ(py, oy + 25) << "level with the pointer";

  pointer_to(20, 70);  // an entry without description
  UI_WAIT_FOR(Vmenu_highlighted == 1);
  pointer_to(20, 25);
  UI_WAIT_FOR(ui_find_popup("first entry"));
  click(1);
  UI_WAIT_FOR(!ui_find_popup("first entry"));
}

// Pixel helpers for the screenshot test.
struct Rgb {
  int r, g, b;
};
Rgb pixel(GdkPixbuf *pb, int x, int y) {
  const guchar *p = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * gdk_pixbuf_get_n_channels(pb);
  return {p[0], p[1], p[2]};
}
// Pixels of the rectangle that are clearly red (the foreground here).
int red_pixels(GdkPixbuf *pb, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h && y < gdk_pixbuf_get_height(pb); y++)
    for (int x = x0; x < x0 + w && x < gdk_pixbuf_get_width(pb); x++) {
      Rgb c = pixel(pb, x, y);
      if (c.r > 150 && c.g < 120 && c.b < 120) n++;
    }
  return n;
}

TEST_F(VmenuMouse, HighlightShowsFrameAroundIconAndBoldLabelOnScreen) {
  const float red[3] = {1, 0, 0}, white[3] = {1, 1, 1};
  show_menu(red, white);
  const VmenuEntry &e = menu->entries[0];
  int label_w = 0, label_h = 0;
  pango_layout_get_pixel_size(e.layout_bold, &label_w, &label_h);

  GdkPixbuf *before = surface_pixels();
  ASSERT_TRUE(before);
  pointer_to(20, 25);
  UI_WAIT_FOR(Vmenu_highlighted == 0);
  ui_run_for(0.2);
  GdkPixbuf *lit = surface_pixels();
  ASSERT_TRUE(lit);
  std::string png = std::string(ZAPP_BINARY_DIR) + "/vmenu-highlight.png";
  gdk_pixbuf_save(lit, png.c_str(), "png", nullptr, nullptr);

  // the frame runs along the icon's edge at x 5 (1 pixel, straddling 4 and 5)
  Rgb edge_before = pixel(before, 4, e.icon_y + 20), edge_lit = pixel(lit, 4, e.icon_y + 20);
  EXPECT_GT(edge_before.g, 200) << "no frame before the hover";
  EXPECT_GT(edge_lit.r, 200) << "screenshot: " << png;
  EXPECT_LT(edge_lit.g, 200) << "the frame is drawn in the foreground colour; screenshot: " << png;
  Rgb top_edge = pixel(lit, e.icon_x + 20, e.icon_y - 1);
  EXPECT_LT(top_edge.g, 200) << "the frame closes above the icon; screenshot: " << png;
  int label_before = red_pixels(before, e.text_x, e.text_y, label_w + 10, label_h);
  int label_lit = red_pixels(lit, e.text_x, e.text_y, label_w + 10, label_h);
  EXPECT_GT(label_before, 0);
  EXPECT_GT(label_lit, label_before) << "the bold label has more ink; screenshot: " << png;

  pointer_to(20, menu->next_y + 10);
  UI_WAIT_FOR(Vmenu_highlighted == -1);
  ui_run_for(0.2);
  GdkPixbuf *after = surface_pixels();
  ASSERT_TRUE(after);
  EXPECT_GT(pixel(after, 4, e.icon_y + 20).g, 200) << "the frame is erased";
  EXPECT_EQ(red_pixels(after, e.text_x, e.text_y, label_w + 10, label_h), label_before)
      << "the normal label paints over the bold one";
  for (GdkPixbuf *pb : {before, lit, after}) g_object_unref(pb);
}

}  // namespace
