// Text popups under a real X server: where each form places the popup,
// its delay and duration, replacement guarded by the serial (old timers do
// nothing to the new popup), removal by a null text, and the thread check.
// Timing is observed by polling with bounds; a timer that must not act is
// proven idle by a witness timer that GLib runs after it.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "harness.h"
#include "ui_driver.h"
#include "widgets/transient_internal.h"
#include "zapp/app.h"
#include "zapp/runtime.h"
#include "zapp/transient.h"

namespace {

// Elapsed seconds since a `now_seconds()` reading; the timing tests compare it against lower
// bounds only.
double seconds_since(double start) { return now_seconds() - start; }

// False both when no popup exists and while a delayed popup is still hidden, so it cannot tell
// "not yet shown" from "removed".
bool popup_visible() { return poptext_popup && gtk_widget_get_visible(poptext_popup); }

// Gives an empty string when there is no popup or its child is not a label, so checks made after
// removal fail on the value instead of crashing.
std::string popup_label() {
  if (!poptext_popup) return "";
  GtkWidget *label = gtk_bin_get_child(GTK_BIN(poptext_popup));
  return label && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// Stays (-1, -1) when there is no popup or it has no GdkWindow yet; otherwise these are
// root-window coordinates, comparable with the pointer and window positions in the cases.
std::pair<int, int> popup_origin() {
  int x = -1, y = -1;
  GdkWindow *w = poptext_popup ? gtk_widget_get_window(poptext_popup) : nullptr;
  if (w) gdk_window_get_origin(w, &x, &y);
  return {x, y};
}

// Runs the loop until a GLib timer of `seconds` has fired: every timer
// started earlier with a shorter or equal time has run by then.
void run_past(double seconds) {
  bool fired = false;
  g_timeout_add(static_cast<guint>(seconds * 1000), [](gpointer f) {
    *static_cast<bool *>(f) = true;
    return gboolean(G_SOURCE_REMOVE);
  }, &fired);
  // The ten extra seconds leave room for a slow machine; the timer is expected to fire long before
  // that bound.
  ASSERT_TRUE(ui_run_until([&] { return fired; }, seconds + 10));
}

// Each test needs an X display. TearDown removes any popup, whatever timers it still has, and
// destroys the anchor window if one was made, so nothing carries over to the next test.
class Poptext : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(ui_init()) << "no X display"; }
  void TearDown() override {
    poptext_remove();
    if (window_) gtk_widget_destroy(window_);
  }

  // A decorated top-level window at a known place, holding one button.
  GtkWidget *make_window() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "poptext anchor");
    gtk_window_set_default_size(GTK_WINDOW(window_), 300, 200);
    button_ = gtk_button_new_with_label("anchor");
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Padding of 40 pixels at the bottom keeps the button's origin away from the window's origin,
    // so the window and widget cases expect different places.
    gtk_box_pack_end(GTK_BOX(box), button_, FALSE, FALSE, 40);
    gtk_container_add(GTK_CONTAINER(window_), box);
    // Only a request: the window manager may put the window elsewhere, so the test reads the real
    // position back after placing.
    gtk_window_move(GTK_WINDOW(window_), 150, 130);
    gtk_widget_show_all(window_);
    EXPECT_TRUE(ui_run_until([&] { return gtk_widget_get_mapped(window_); }));
    ui_run_for(0.2);  // let the window manager place it
    return window_;
  }

  GtkWidget *window_ = nullptr;
  GtkWidget *button_ = nullptr;
};

TEST_F(Poptext, EachFormPlacesThePopupAtItsAnchorPlusTheOffset) {
  make_window();
  GdkDisplay *display = gdk_display_get_default();
  // With the pointer at 400,300, the mouse case expects 410,310, which is the warp point plus the
  // offset 10,10.
  gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), gdk_screen_get_default(), 400, 300);
  int px = -1, py = -1;
  // A warp is asynchronous; the test waits until the server reports the new position before any
  // case reads it.
  ASSERT_TRUE(ui_run_until([&] {
    gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &px, &py);
    return px == 400 && py == 300;
  }));
  int wx = 0, wy = 0, bx = 0, by = 0;
  // Read only after `make_window` has let the window manager place the window, so the window and
  // widget cases use the final anchors.
  gtk_window_get_position(GTK_WINDOW(window_), &wx, &wy);
  gdk_window_get_origin(gtk_widget_get_window(button_), &bx, &by);

  struct {
    const char *name;
    std::function<void()> show;
    std::pair<int, int> at;
  } cases[] = {
      {"screen", [] { poptext_screen("at a point", 100, 120, 0, 5); }, {100, 120}},
      {"mouse", [] { poptext_mouse("at the pointer", 10, 10, 0, 5); }, {410, 310}},
      {"window", [&] { poptext_window(GTK_WINDOW(window_), "at the window", 5, -20, 0, 5); }, {wx + 5, wy - 20}},
      {"widget", [&] { poptext_widget(button_, "at the widget", 30, 40, 0, 5); }, {bx + 30, by + 40}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int serial = poptext_serial;
    c.show();
    // Each show raises the serial by exactly one, including when it replaces the previous case's
    // popup.
    EXPECT_EQ(poptext_serial, serial + 1);
    // A delay of 0 makes the popup visible during the call itself, before the loop runs.
    EXPECT_TRUE(popup_visible()) << "not shown at once";
    UI_WAIT_FOR(poptext_popup && gtk_widget_get_mapped(poptext_popup));
    EXPECT_EQ(gtk_window_get_window_type(GTK_WINDOW(poptext_popup)), GTK_WINDOW_POPUP);
    // The origin only means something once the popup is mapped. A negative offset, such as -20 in
    // the window case, places the popup above the anchor.
    EXPECT_EQ(popup_origin(), c.at);
  }
  // The cases' durations of 5 s have not run out, so the last case's popup is still up. Its text
  // is padded with one space on each side.
  EXPECT_EQ(popup_label(), " at the widget ");
  EXPECT_STREQ(poptext_text, " at the widget ");
}

TEST_F(Poptext, AppearsAfterItsDelayAndGoesAfterDelayPlusDuration) {
  auto start = now_seconds();
  // With a delay of 1 and a duration of 2, the popup is expected to appear after at least 1 s and
  // go after at least 3 s, so the duration counts from when it appears.
  poptext_screen("later", 50, 50, 1, 2);
  // The popup already exists during its delay, only hidden.
  ASSERT_NE(poptext_popup, nullptr);
  EXPECT_FALSE(popup_visible()) << "shown before its delay";
  UI_WAIT_FOR(popup_visible());
  double shown = seconds_since(start);
  EXPECT_EQ(popup_label(), " later ");
  UI_WAIT_FOR(poptext_popup == nullptr);
  double removed = seconds_since(start);
  // timers never fire early; how late they are depends on the machine
  EXPECT_GE(shown, 0.95);
  EXPECT_GE(removed, 2.95);
  // Removal by the timer clears the stored text as well as the window.
  EXPECT_EQ(poptext_text, nullptr);
}

TEST_F(Poptext, WithoutDurationItStaysUntilReplaced) {
  // A duration of 0 starts no removal timer.
  poptext_screen("stays", 50, 50, 0, 0);
  run_past(0.5);
  EXPECT_TRUE(popup_visible());
  poptext_screen("next", 60, 60, 0, 0);
  EXPECT_EQ(popup_label(), " next ");
}

// A delay of -1 must behave like 0, so the popup is visible right after the call.
TEST_F(Poptext, NegativeDelayCountsAsNone) {
  auto start = now_seconds();
  poptext_screen("early", 50, 50, -1, 0.5);
  EXPECT_TRUE(popup_visible());
  UI_WAIT_FOR(poptext_popup == nullptr);
  EXPECT_GE(seconds_since(start), 0.45) << "removed before its duration";
}

// In each case the replaced popup leaves its timers pending. The new popup's 1.5 s delay is longer
// than the 0.6 s waited, so during that time any showing or removal of it can only come from an
// old timer.
TEST_F(Poptext, ReplacedPopupsTimersLeaveTheNewOneAlone) {
  struct {
    const char *name;
    float delay, duration;  // of the popup that gets replaced
  } cases[] = {
      {"old show timer", 0.2f, 0},
      {"old remove timer", 0, 0.2f},
      {"both old timers", 0.1f, 0.2f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    poptext_screen("old", 50, 50, c.delay, c.duration);
    poptext_screen("new", 70, 70, 1.5, 0);  // shown only after the old timers have run
    // 0.6 s is past every old timer in the cases (at most 0.2 s), so by `run_past`'s rule they
    // have all run by now.
    run_past(0.6);
    ASSERT_NE(poptext_popup, nullptr) << "an old timer removed the new popup";
    EXPECT_FALSE(popup_visible()) << "an old timer showed the new popup early";
    EXPECT_EQ(popup_label(), " new ");
    UI_WAIT_FOR(popup_visible());
    // Clears the shown popup so the next case starts with none.
    poptext_remove();
  }
}

// Every case removes a popup whose show timer (0.2 s) and removal timer (0.5 s) are both still
// pending. Of all the forms, only the screen form with a null text raises the serial.
TEST_F(Poptext, NullTextRemovesAtOnceWhateverItsTimers) {
  make_window();
  struct {
    const char *name;
    std::function<void()> remove;
    bool raises_serial;
  } cases[] = {
      {"screen", [] { poptext_screen(nullptr, 0, 0, 0, 0); }, true},
      {"mouse", [] { poptext_mouse(nullptr, 0, 0, 0, 0); }, false},
      {"window", [&] { poptext_window(GTK_WINDOW(window_), nullptr, 0, 0, 0, 0); }, false},
      {"widget", [&] { poptext_widget(button_, nullptr, 0, 0, 0, 0); }, false},
      {"remove", [] { poptext_remove(); }, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    poptext_screen("pending", 50, 50, 0.2f, 0.3f);
    int serial = poptext_serial;
    gpointer window = poptext_popup;
    // The weak pointer becomes null only once the popup object is finalized, which proves the
    // window was destroyed and not merely hidden.
    g_object_add_weak_pointer(G_OBJECT(poptext_popup), &window);
    c.remove();
    EXPECT_EQ(window, nullptr) << "the popup window was not destroyed";
    // Detached when the object outlived the call, so GObject never writes to this stack variable
    // after the loop iteration ends.
    if (window) g_object_remove_weak_pointer(G_OBJECT(window), &window);
    EXPECT_EQ(poptext_popup, nullptr);
    EXPECT_EQ(poptext_text, nullptr);
    EXPECT_EQ(poptext_serial, c.raises_serial ? serial + 1 : serial);
    // 0.6 s passes both the 0.2 s and the 0.5 s timers.
    run_past(0.6);  // the pending timers find nothing to show or remove
    EXPECT_EQ(poptext_popup, nullptr);
  }
}

// Each form must end the process with its own message when called off the main thread. The call
// runs through `crash_in_child`, and `ended_through_zappcrash` checks the result against that
// message.
TEST(PoptextThreads, EveryFormEndsTheProcessWhenCalledFromAThread) {
  ASSERT_TRUE(ui_init()) << "no X display";
  struct {
    const char *message;
    // Plain function pointers, since none of the lambdas captures anything.
    void (*call)();
  } cases[] = {
      {"poptext_screen() called from thread", [] { poptext_screen("x", 0, 0, 0, 0); }},
      {"poptext_mouse() called from thread", [] { poptext_mouse("x", 0, 0, 0, 0); }},
      {"poptext_window() called from thread", [] { poptext_window(nullptr, "x", 0, 0, 0, 0); }},
      {"poptext_widget() called from thread", [] { poptext_widget(nullptr, "x", 0, 0, 0, 0); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    auto r = crash_in_child([&] {
      // The worker is joined inside the body given to `crash_in_child`, so the call is made and
      // ended there.
      std::thread worker(c.call);
      worker.join();
    });
    EXPECT_TRUE(ended_through_zappcrash(r, c.message));
  }
}

}  // namespace
