// Image popup windows under a real X server with a window manager: sizes
// that keep the window's area in the picture's aspect ratio, the ten
// slots, zoom by the real wheel and keys, full screen and the correction
// of a state the window manager changed, the ways of closing, the
// first-call hint, unreadable images and the thread check.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "ui_driver.h"
#include "widgets/transient_internal.h"
#include "zapp/app.h"
#include "zapp/runtime.h"
#include "zapp/transient.h"

using ::testing::HasSubstr;

namespace {

// Writes a w x h PNG of one colour; returns its path.
std::string make_png(const TempDir &dir, const char *name, int w, int h, guint32 rgba = 0x3080c0ff) {
  // An 8-bit RGB picture with an alpha channel. `gdk_pixbuf_fill` takes the colour as 0xRRGGBBAA,
  // so 0xff0000ff in the tests is opaque red.
  GdkPixbuf *pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  gdk_pixbuf_fill(pb, rgba);
  std::string path = dir / name;
  // EXPECT rather than ASSERT, because this helper returns a value.
  EXPECT_TRUE(gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pb);
  return path;
}

// The size GTK currently reports for the window; the tests compare it with expected shapes as
// pairs.
std::pair<int, int> size_of(GtkWidget *window) {
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window), &w, &h);
  return {w, h};
}

bool is_fullscreen(GtkWidget *window) {
  GdkWindow *w = gtk_widget_get_window(window);
  // False before the window is realized, and otherwise it follows the state the window manager
  // last reported.
  return w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_FULLSCREEN);
}

// Resizes the window and waits until it has that size, the picture drawn.
void settle_at(GtkWidget *window, int w, int h) {
  gtk_window_resize(GTK_WINDOW(window), w, h);
  // An ASSERT here ends only this helper, so callers check `HasFatalFailure()` afterwards.
  ASSERT_TRUE(ui_run_until([&] { return size_of(window) == std::make_pair(w, h); }))
      << "window stays at " << size_of(window).first << "x" << size_of(window).second;
  ui_run_for(0.2);
  // The second look after 0.2 s catches a resize made by drawing the picture, which would change
  // the base that zoom factors apply to.
  ASSERT_EQ(size_of(window), std::make_pair(w, h)) << "the drawn picture changed the size";
}

class PopupImage : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no X display";
    // The slot globals persist between tests, so every test starts again from slot 0.
    popup_image_show_hint = false;  // the hint has a test of its own
    popup_image_current = 0;
  }
  void TearDown() override {
    // Destroying a slot's window also clears the slot, as the slot tests show. `poptext_remove`
    // drops a hint popup, and the short run lets the destroy handling finish.
    for (auto &slot : popup_image_slots)
      if (slot.window) gtk_widget_destroy(slot.window);
    poptext_remove();
    ui_run_for(0.05);
  }

  // Opens `file` in a new window of size 0 (512) and waits for it to take
  // the picture's shape.
  GtkWidget *open(const std::string &file, std::pair<int, int> shape) {
    // Opens in a new slot (newin 1) with size 0, which means the default 512. The call leaves
    // `popup_image_current` at the slot it used.
    EXPECT_EQ(popup_image(file.c_str(), nullptr, 1, 0), popup_image_shown);
    GtkWidget *window = popup_image_slots[popup_image_current].window;
    EXPECT_NE(window, nullptr);
    if (!window) return nullptr;
    EXPECT_TRUE(ui_run_until([&] { return gtk_widget_get_mapped(window) && size_of(window) == shape; }))
        << "window at " << size_of(window).first << "x" << size_of(window).second;
    return window;
  }

  TempDir dir_;
};

// The new window keeps the area of size x size but takes the picture's aspect. For example,
// 2000x1000 has aspect 2 and area 262144, giving a width of sqrt(262144 × 2) = 724 and a height of
// 724 / 2 = 362.
TEST_F(PopupImage, NewWindowOpensAt512AndTakesThePicturesAspectKeepingItsArea) {
  struct {
    int w, h;                  // picture
    int size;                  // popup_image's size argument
    std::pair<int, int> shape; // window afterwards
  } cases[] = {
      {2000, 1000, 0, {724, 362}},  // area 512 x 512
      {200, 150, 0, {590, 443}},  // 591 x 443 first, then a pixel narrower
      {1000, 2000, 400, {282, 567}},  // area 400 x 400
      {300, 300, 256, {256, 256}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::string file = make_png(dir_, "picture.png", c.w, c.h);
    ASSERT_EQ(popup_image(file.c_str(), nullptr, 1, c.size), popup_image_shown);
    GtkWidget *window = popup_image_slots[popup_image_current].window;
    ASSERT_NE(window, nullptr);
    int dw = 0, dh = 0;
    gtk_window_get_default_size(GTK_WINDOW(window), &dw, &dh);
    int expected = c.size ? c.size : 512;
    // Right after the call, the default size is still the square the area comes from.
    EXPECT_EQ(std::make_pair(dw, dh), std::make_pair(expected, expected));
    // The title becomes the file's base name, which the tests also use as a sign that the picture
    // was loaded.
    UI_WAIT_FOR(size_of(window) == c.shape && g_strcmp0(gtk_window_get_title(GTK_WINDOW(window)), "picture.png") == 0);
    ui_run_for(0.2);
    EXPECT_EQ(size_of(window), c.shape);
    // Destroyed so that the next case, which reuses the same file name, opens a fresh window.
    gtk_widget_destroy(window);
  }
}

// A 40x20 red picture in a 724x362 window (the same aspect 2 as above). Red at two corners and the
// centre shows the picture fills the window without a border.
TEST_F(PopupImage, WindowShowsThePictureScaledToFillIt) {
  std::string file = make_png(dir_, "red.png", 40, 20, 0xff0000ff);
  GtkWidget *window = open(file, {724, 362});
  ASSERT_NE(window, nullptr);
  ui_run_for(0.2);
  std::string shot = dir_ / "shot.png";
  ASSERT_TRUE(ui_screenshot(window, shot));
  GdkPixbuf *pb = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
  ASSERT_NE(pb, nullptr);
  int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar *px = gdk_pixbuf_get_pixels(pb);
  for (auto [x, y] : {std::pair{2, 2}, {w / 2, h / 2}, {w - 3, h - 3}}) {
    // Pixels are found by row stride and channel count, since rows may be padded.
    const guchar *p = px + y * stride + x * n;
    EXPECT_EQ(p[0], 255) << "at " << x << "," << y;
    EXPECT_EQ(p[1], 0) << "at " << x << "," << y;
    EXPECT_EQ(p[2], 0) << "at " << x << "," << y;
  }
  g_object_unref(pb);
}

// The window must still get sides of at least one pixel: sqrt(262144 / 300000) is about 0.93. Any
// critical or warning from GTK, GDK, GdkPixbuf or GObject counts as a failure.
TEST_F(PopupImage, VeryThinPictureKeepsBothSidesAtLeastOnePixel) {
  // a 512 x 512 area makes a picture this thin narrower than one pixel
  std::string file = make_png(dir_, "thread.png", 1, 300000, 0xff0000ff);
  int criticals = 0;
  std::vector<guint> handlers;
  for (const char *domain : {"Gtk", "Gdk", "GdkPixbuf", "GLib-GObject"})
    handlers.push_back(g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                         [](const gchar *, GLogLevelFlags, const gchar *, gpointer n) {
                                           ++*static_cast<int *>(n);
                                         },
                                         &criticals));
  ASSERT_EQ(popup_image(file.c_str(), nullptr, 1, 0), popup_image_shown);
  GtkWidget *window = popup_image_slots[popup_image_current].window;
  ASSERT_NE(window, nullptr);
  UI_WAIT_FOR(gtk_widget_get_mapped(window));
  ui_run_for(0.5);
  const char *domains[] = {"Gtk", "Gdk", "GdkPixbuf", "GLib-GObject"};
  // Removed in the same order the domains were listed at install time, so each handler id goes
  // back to its own domain.
  for (size_t i = 0; i < handlers.size(); i++) g_log_remove_handler(domains[i], handlers[i]);
  EXPECT_EQ(criticals, 0) << "GTK refused a size or a scaled picture";
  auto [w, h] = size_of(window);
  EXPECT_GE(w, 1);
  EXPECT_GE(h, 1);
}

TEST_F(PopupImage, SlotsAdvanceWithNewWindowAndFallBackWithout) {
  std::string a = make_png(dir_, "a.png", 300, 300), b = make_png(dir_, "b.png", 300, 300);
  // no window open, no newin: slot 0 gets a new window
  ASSERT_EQ(popup_image(a.c_str(), nullptr, 0, 300), popup_image_shown);
  EXPECT_EQ(popup_image_current, 0);
  GtkWidget *first = popup_image_slots[0].window;
  ASSERT_NE(first, nullptr);
  // again without newin: the same window shows the new picture
  ASSERT_EQ(popup_image(b.c_str(), nullptr, 0, 300), popup_image_shown);
  EXPECT_EQ(popup_image_slots[0].window, first);
  // The slot keeps the path of the picture it now shows.
  EXPECT_STREQ(popup_image_slots[0].file, b.c_str());
  UI_WAIT_FOR(g_strcmp0(gtk_window_get_title(GTK_WINDOW(first)), "b.png") == 0);
  // newin: the next slot
  ASSERT_EQ(popup_image(a.c_str(), nullptr, 1, 300), popup_image_shown);
  EXPECT_EQ(popup_image_current, 1);
  GtkWidget *second = popup_image_slots[1].window;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // its window gone, a call without newin falls back to slot 0
  UI_WAIT_FOR(gtk_widget_get_mapped(second));
  ui_key(second, GDK_KEY_Escape);
  // Escape clears the slot at once, without running the loop.
  EXPECT_EQ(popup_image_slots[1].window, nullptr);
  ASSERT_EQ(popup_image(a.c_str(), nullptr, 0, 300), popup_image_shown);
  EXPECT_EQ(popup_image_current, 0);
  EXPECT_EQ(popup_image_slots[0].window, first);
  EXPECT_STREQ(popup_image_slots[0].file, a.c_str());
  // after slot 9 comes slot 0, whose picture is replaced
  popup_image_current = 9;
  ASSERT_EQ(popup_image(b.c_str(), nullptr, 1, 300), popup_image_shown);
  EXPECT_EQ(popup_image_current, 0);
  EXPECT_EQ(popup_image_slots[0].window, first);
  EXPECT_STREQ(popup_image_slots[0].file, b.c_str());
}

// The wheel scales both sides by 4/3 up or 3/4 down, so 400x300 becomes 533x400 or 300x225. From
// 200x150, a step down to 150x112 falls below the limit and closes the window.
TEST_F(PopupImage, WheelZoomsAndClosesBelowTheSizeLimit) {
  std::string file = make_png(dir_, "four-three.png", 200, 150);
  struct {
    const char *name;
    std::pair<int, int> start;
    int button;         // 4 wheel up, 5 wheel down
    double factor;      // 0: the window closes
  } cases[] = {
      {"wheel up", {400, 300}, 4, 1.33333},
      {"wheel down", {400, 300}, 5, 0.75},
      {"wheel down to 150 x 112 closes", {200, 150}, 5, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    GtkWidget *window = open(file, {590, 443});
    ASSERT_NE(window, nullptr);
    settle_at(window, c.start.first, c.start.second);
    // Needed because an ASSERT inside `settle_at` returns only from that helper.
    ASSERT_FALSE(HasFatalFailure());
    // The slot is saved before the click, because a close clears the slot's window.
    int slot = popup_image_current;
    ui_click(popup_image_slots[slot].drawing_area, c.button);
    if (c.factor == 0) {
      UI_WAIT_FOR(popup_image_slots[slot].window == nullptr);
      continue;
    }
    // `int(400 * 1.33333)` is 533; the tolerance of 2 allows for truncation.
    UI_WAIT_FOR(std::abs(size_of(window).first - int(c.start.first * c.factor)) <= 2);
    ui_run_for(0.2);
    ASSERT_EQ(popup_image_slots[slot].window, window) << "the window closed";
    // the shape is kept within a few pixels: each redraw truncates
    EXPECT_NEAR(size_of(window).first, c.start.first * c.factor, 4);
    EXPECT_NEAR(size_of(window).second, c.start.second * c.factor, 4);
    gtk_widget_destroy(window);
  }
}

// Plus, KP_Add, equal and Up zoom in by 4/3; minus, KP_Subtract and Down zoom out by 3/4; any
// other key leaves the size alone. Each case first settles back at 400x300, so every factor
// applies to the same base.
TEST_F(PopupImage, KeysZoomInAndOutAndOthersDoNothing) {
  std::string file = make_png(dir_, "four-three.png", 200, 150);
  struct {
    const char *name;
    guint keyval;
    double factor;
  } cases[] = {
      {"plus", GDK_KEY_plus, 1.33333}, {"KP_Add", GDK_KEY_KP_Add, 1.33333}, {"equal", GDK_KEY_equal, 1.33333},
      {"Up", GDK_KEY_Up, 1.33333},     {"minus", GDK_KEY_minus, 0.75},      {"KP_Subtract", GDK_KEY_KP_Subtract, 0.75},
      {"Down", GDK_KEY_Down, 0.75},    {"a", GDK_KEY_a, 1},                 {"Return", GDK_KEY_Return, 1},
  };
  GtkWidget *window = open(file, {590, 443});
  ASSERT_NE(window, nullptr);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    settle_at(window, 400, 300);
    ASSERT_FALSE(HasFatalFailure());
    ui_key(window, c.keyval);
    // With factor 1 there is no change to wait for; the 0.2 s pause below then shows the size
    // stayed.
    if (c.factor != 1) {
      UI_WAIT_FOR(std::abs(size_of(window).first - int(400 * c.factor)) <= 2);
    }
    ui_run_for(0.2);
    EXPECT_NEAR(size_of(window).first, 400 * c.factor, 4);
    EXPECT_NEAR(size_of(window).second, 300 * c.factor, 4);
  }
  // None of these keys closed the window.
  EXPECT_EQ(popup_image_slots[popup_image_current].window, window);
}

TEST_F(PopupImage, ZoomPastTheScreenGoesFullScreenAndF11ComesBack) {
  std::string file = make_png(dir_, "wide.png", 2000, 1000);
  GtkWidget *window = open(file, {724, 362});
  ASSERT_NE(window, nullptr);
  // `fullscreen_wanted` is the state the popup asks for; `fullscreen_actual` follows what the
  // window manager reports.
  popup_image_slot &slot = popup_image_slots[popup_image_current];
  settle_at(window, 1200, 600);
  ASSERT_FALSE(HasFatalFailure());
  ui_key(window, GDK_KEY_Up);  // 1599 wide: past the screen
  // Set during the key press itself, before the window manager answers.
  EXPECT_EQ(slot.fullscreen_wanted, 1);
  UI_WAIT_FOR(is_fullscreen(window) && slot.fullscreen_actual == 1);
  // The full-screen window takes the screen size that the harness provides.
  UI_WAIT_FOR(size_of(window) == std::make_pair(screen_width, screen_height));

  // the window manager takes full screen away: the popup asks for it again
  char cmd[120];
  // `wmctrl` changes the state from outside, through the window's X id, as a window manager would.
  snprintf(cmd, sizeof cmd, "wmctrl -i -r 0x%lx -b remove,fullscreen",
           (unsigned long)gdk_x11_window_get_xid(gtk_widget_get_window(window)));
  // the popup handles the state events itself, so they are watched by a
  // hook that sees every emission
  static int left_fullscreen = 0;
  left_fullscreen = 0;
  guint signal = g_signal_lookup("window-state-event", GTK_TYPE_WIDGET);
  gulong hook = g_signal_add_emission_hook(
      signal, 0,
      [](GSignalInvocationHint *, guint, const GValue *values, gpointer) -> gboolean {
        // `values[0]` is the emitting widget; `values[1]` carries the event.
        auto *event = static_cast<GdkEventWindowState *>(g_value_get_boxed(&values[1]));
        if (!(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN)) left_fullscreen++;
        // Returning TRUE keeps the hook installed for later emissions.
        return TRUE;
      },
      nullptr, nullptr);
  ASSERT_EQ(system(cmd), 0);
  UI_WAIT_FOR(left_fullscreen > 0);
  // Full screen counts as restored only after it was seen to be lost, which shows the popup asked
  // for it again.
  UI_WAIT_FOR(is_fullscreen(window) && slot.fullscreen_actual == 1);
  g_signal_remove_emission_hook(signal, hook);

  // F11 toggles `fullscreen_wanted`: from 1 to 0 here, then back to 1, then to 0. The window stays
  // open throughout.
  ui_key(window, GDK_KEY_F11);
  EXPECT_EQ(slot.fullscreen_wanted, 0);
  UI_WAIT_FOR(!is_fullscreen(window) && slot.fullscreen_actual == 0);
  UI_WAIT_FOR(size_of(window).first < screen_width && size_of(window).second < screen_height);
  ui_key(window, GDK_KEY_F11);
  EXPECT_EQ(slot.fullscreen_wanted, 1);
  UI_WAIT_FOR(is_fullscreen(window));
  ui_key(window, GDK_KEY_F11);
  UI_WAIT_FOR(!is_fullscreen(window));
  EXPECT_EQ(slot.window, window);
}

// A square 300x300 picture opens at 512x512. Each way of closing gets a fresh window and must
// clear its slot.
TEST_F(PopupImage, EscapeClickAndWindowManagerClose) {
  std::string file = make_png(dir_, "square.png", 300, 300);
  struct {
    const char *name;
    std::function<void(GtkWidget *)> close;
  } cases[] = {
      {"Escape", [](GtkWidget *w) { ui_key(w, GDK_KEY_Escape); }},
      {"left click", [](GtkWidget *w) { ui_click(gtk_bin_get_child(GTK_BIN(w)), 1); }},
      {"right click", [](GtkWidget *w) { ui_click(gtk_bin_get_child(GTK_BIN(w)), 3); }},
      {"window manager", [](GtkWidget *w) { ui_wm_close(GTK_WINDOW(w)); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    GtkWidget *window = open(file, {512, 512});
    ASSERT_NE(window, nullptr);
    int slot = popup_image_current;
    ui_run_for(0.2);
    c.close(window);
    UI_WAIT_FOR(popup_image_slots[slot].window == nullptr);
  }
}

// The popup is made transient for the given parent and is destroyed together with it.
TEST_F(PopupImage, WindowGoesWithItsParent) {
  std::string file = make_png(dir_, "square.png", 300, 300);
  GtkWidget *parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  ASSERT_EQ(popup_image(file.c_str(), GTK_WINDOW(parent), 1, 0), popup_image_shown);
  GtkWidget *window = popup_image_slots[popup_image_current].window;
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(window)), GTK_WINDOW(parent));
  gtk_widget_destroy(parent);
  // Checked without running the loop: the slot is cleared during the parent's destruction.
  EXPECT_EQ(popup_image_slots[popup_image_current].window, nullptr);
}

// The first call shows the hint through poptext, raising its serial by one, and clears
// `popup_image_show_hint`. The second call shows no hint, so the serial is unchanged.
TEST_F(PopupImage, HintOnTheFirstCallOnly) {
  std::string file = make_png(dir_, "square.png", 300, 300);
  popup_image_show_hint = true;
  int serial = poptext_serial;
  ASSERT_EQ(popup_image(file.c_str(), nullptr, 1, 0), popup_image_shown);
  EXPECT_EQ(poptext_serial, serial + 1);
  EXPECT_STREQ(poptext_text, " zoom via mouse wheel or Keys +/=/-/↑/↓ ");
  EXPECT_TRUE(poptext_popup && gtk_widget_get_visible(poptext_popup));
  EXPECT_FALSE(popup_image_show_hint);
  poptext_remove();
  ASSERT_EQ(popup_image(file.c_str(), nullptr, 1, 0), popup_image_shown);
  EXPECT_EQ(poptext_serial, serial + 1);
  EXPECT_EQ(poptext_popup, nullptr);
}

// An unreadable file still counts as shown: the error is printed to stdout, and the window stays
// at the 512x512 default because there is no aspect to take.
TEST_F(PopupImage, UnreadableImageIsLoggedAndLeavesTheWindowEmpty) {
  std::string file = dir_ / "broken.png";
  write_file(file, "not a picture");
  testing::internal::CaptureStdout();
  int result = popup_image(file.c_str(), nullptr, 1, 0);
  GtkWidget *window = popup_image_slots[popup_image_current].window;
  // The outcome is stored and only checked once capture has ended, so a failure cannot leave
  // stdout captured.
  bool drawn = window && ui_run_until([&] { return gtk_widget_get_mapped(window); });
  ui_run_for(0.3);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, popup_image_shown);
  ASSERT_TRUE(drawn);
  EXPECT_THAT(log, HasSubstr("*** file: " + file + " \n "));
  EXPECT_EQ(size_of(window), std::make_pair(512, 512));
  EXPECT_EQ(popup_image_slots[popup_image_current].window, window);
}

// The thread check runs before the file is opened, so a path that does not exist is enough here.
TEST(PopupImageThreads, CallFromAThreadEndsTheProcess) {
  ASSERT_TRUE(ui_init()) << "no X display";
  auto r = crash_in_child([] {
    std::thread worker([] { popup_image("/nowhere.png", nullptr, 1, 0); });
    worker.join();
  });
  EXPECT_TRUE(ended_through_zappcrash(r, "popup_image() called from thread"));
}

}  // namespace
