// Running zdialogs under a real X server: completion buttons, window-manager
// close, Escape, keys and shortcuts, zspin stepping, posted events, the
// busy rule, closing, freeing and waiting.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"

using ::testing::HasSubstr;

namespace {

// What the event function saw: the event name, the widget's value at that
// moment (or "-" when it has none) and zstat.
struct Seen {
  std::string event, value;
  int zstat;
};
std::vector<Seen> seen;
std::vector<guint> app_keys;  // keyvals that reached app_key_handler
int focus_events = 0;         // "focus" events, counted apart

int record_event(zdialog *zd, const char *event) {
  if (!strcmp(event, "focus")) {
    focus_events++;
    return 0;
  }
  const char *value = nullptr;
  for (int i = 1; zd->widgets[i].type; i++)
    if (!strcmp(zd->widgets[i].name, event)) value = zd->widgets[i].data;
  seen.push_back({event, value ? value : "-", zd->zstat});
  return 0;
}

std::string zspin_text(zdialog *zd, const char *name) { return ui_text_view_text(zdialog_widget(zd, name)); }

class ZdialogRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no display";
    seen.clear();
    app_keys.clear();
    focus_events = 0;
  }
  void TearDown() override {
    zdialog_free(zd);
    ui_run_for(0.05);
  }
  // Launches and waits until the window is on the screen.
  void launch(zdialog_event_func *func, const char *position = "desktop") {
    zdialog_launch(zd, func, position);
    GtkWidget *window = zd->widgets[0].widget;
    ASSERT_TRUE(ui_run_until([&] { return gtk_widget_get_mapped(window); })) << "window not mapped";
    gtk_window_present(GTK_WINDOW(window));
    ui_run_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 3);
  }
  GtkWidget *window() { return zd->widgets[0].widget; }
  zdialog *zd = nullptr;
};

}  // namespace

// The application's key handler for this test program: records the keys.
int app_key_handler(GdkEventKey *key) {
  app_keys.push_back(key->keyval);
  return 0;
}

// The installer's dialog: a click on each completion button makes await
// return its number while the dialog stays on the screen.
TEST_F(ZdialogRun, InstallerButtonsCompleteWithTheirNumber) {
  zd = zdialog_new("vimbra-map", nullptr, "install", "uninstall", "help", "about", "quit", nullptr);
  zdialog_add_widget(zd, "label", "labtip", "dialog", "install or remove the maps");
  launch(nullptr);
  ASSERT_NE(ui_find_window("vimbra-map"), nullptr);
  ASSERT_NE(ui_find_label(window(), "install or remove the maps"), nullptr);

  const char *labels[] = {"install", "uninstall", "help", "about", "quit"};
  for (int n = 1; n <= 5; n++) {
    zd->zstat = 0;
    ui_click(ui_find_button(window(), labels[n - 1]));
    EXPECT_EQ(zdialog_await(zd), n) << labels[n - 1];
    EXPECT_STREQ(zd->button_pressed, labels[n - 1]);
    EXPECT_TRUE(gtk_widget_get_visible(window()));
  }
}

TEST_F(ZdialogRun, WindowManagerCloseWithoutEventFunctionFreesTheDialog) {
  zd = zdialog_new("vimbra-map", nullptr, "install", "quit", nullptr);
  launch(nullptr);
  zdialog *alias = zd;
  ui_wm_close(GTK_WINDOW(window()));
  EXPECT_EQ(zdialog_await(alias), -1);
  EXPECT_EQ(zdialog_valid_quiet(alias), 0);
  EXPECT_EQ(ui_find_window("vimbra-map"), nullptr);
  zd = nullptr;  // already freed by the engine
}

TEST_F(ZdialogRun, WindowManagerCloseWithEventFunctionDeliversZstat) {
  zd = zdialog_new("closing", nullptr, "OK", nullptr);
  launch(record_event);
  ui_wm_close(GTK_WINDOW(window()));
  UI_WAIT_FOR(!seen.empty());
  EXPECT_EQ(seen[0].event, "zstat");
  EXPECT_EQ(seen[0].zstat, -1);
  EXPECT_EQ(zdialog_await(zd), -1);
  EXPECT_EQ(zd->widgets[0].widget, nullptr);  // the window is gone, the record stays
  EXPECT_EQ(zdialog_valid(zd), 1);
}

TEST_F(ZdialogRun, EscapeWithoutEventFunctionCompletesWithMinusTwo) {
  zd = zdialog_new("esc", nullptr, "OK", nullptr);
  launch(nullptr);
  ui_key(window(), GDK_KEY_Escape);
  EXPECT_EQ(zdialog_await(zd), -2);
}

TEST_F(ZdialogRun, EscapeWithEventFunctionIsAnEvent) {
  zd = zdialog_new("esc", nullptr, "OK", nullptr);
  launch(record_event);
  ui_key(window(), GDK_KEY_Escape);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, "escape");
  EXPECT_EQ(zd->zstat, 0);
}

// Posted completion words set zstat through a case-blind label match, but
// only when the word itself is one of the known ones (case-sensitive).
TEST_F(ZdialogRun, PostedEventsAndCompletionLabels) {
  struct Case {
    const char *labels[2];
    const char *event;
    int zstat;      // afterwards
    bool closed;    // window destroyed
  } cases[] = {
      {{"OK", "Cancel"}, "OK", 1, false},
      {{"OK", "Cancel"}, "Cancel", 2, false},
      {{"done", nullptr}, "Done", 1, false},
      {{"OK", "Cancel"}, "ok", 0, false},
      {{"OK", nullptr}, "Cancel", -1, true},
      {{"OK", "Cancel"}, "Apply", 0, false},
      {{"OK", "Cancel"}, "whatever", 0, false},
  };
  for (const Case &c : cases) {
    seen.clear();
    zd = zdialog_new("post", nullptr, c.labels[0], c.labels[1], nullptr);
    launch(record_event);
    seen.clear();
    EXPECT_EQ(zdialog_post_event(zd, c.event), 1) << c.event;
    ASSERT_EQ(seen.size(), 1u) << c.event;
    EXPECT_EQ(seen[0].event, c.event);
    EXPECT_EQ(zd->zstat, c.zstat) << c.event;
    EXPECT_EQ(zd->widgets[0].widget == nullptr, c.closed) << c.event;
    zdialog_free(zd);
  }
}

TEST_F(ZdialogRun, PostedEventWithoutEventFunctionStillCompletes) {
  zd = zdialog_new("post", nullptr, "OK", "Cancel", nullptr);
  launch(nullptr);
  EXPECT_EQ(zdialog_post_event(zd, "Cancel"), 0);
  EXPECT_EQ(zdialog_await(zd), 2);
}

// While the event function runs, posted events other than "escape" and
// zdialog_set_zstat are dropped.
TEST_F(ZdialogRun, BusyDialogDropsNestedEvents) {
  static std::vector<int> results;
  results.clear();
  zd = zdialog_new("busy", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "button", "go", "dialog", "go");
  launch([](zdialog *d, const char *event) -> int {
    record_event(d, event);
    if (!strcmp(event, "go")) {
      results.push_back(zdialog_post_event(d, "nested"));
      results.push_back(zdialog_set_zstat(d, 7));
      results.push_back(zdialog_post_event(d, "escape"));
    }
    return 0;
  });
  ui_click(zdialog_widget(zd, "go"));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_EQ(results[2], 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].event, "go");
  EXPECT_EQ(seen[0].value, "go");  // a button's value is its label
  EXPECT_EQ(seen[1].event, "escape");
  EXPECT_EQ(zd->zstat, 0);
  EXPECT_EQ(zd->busy, 0);
}

TEST_F(ZdialogRun, SetZstatDeliversZstat) {
  zd = zdialog_new("zstat", nullptr, "OK", nullptr);
  launch(record_event);
  EXPECT_EQ(zdialog_set_zstat(zd, 42), 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, "zstat");
  EXPECT_EQ(seen[0].zstat, 42);
  EXPECT_EQ(zdialog_await(zd), 42);
}

TEST_F(ZdialogRun, CheckAndZbuttonAndRadioClicks) {
  zd = zdialog_new("toggles", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "hbox", "hb", "dialog");
  zdialog_add_widget(zd, "check", "chk", "hb", "check me");
  zdialog_add_widget(zd, "zbutton", "zb", "hb", "press");
  zdialog_add_widget(zd, "radio", "ra", "hb", "A");
  zdialog_add_widget(zd, "radio", "rb", "hb", "B");
  zdialog_add_widget(zd, "togbutt", "tog", "hb", "toggle");
  launch(record_event);
  seen.clear();

  ui_click(zdialog_widget(zd, "chk"));
  ui_click(zdialog_widget(zd, "chk"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].event, "chk");
  EXPECT_EQ(seen[0].value, "1");
  EXPECT_EQ(seen[1].value, "0");

  seen.clear();
  ui_click(zdialog_widget(zd, "zb"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, "zb");
  EXPECT_EQ(seen[0].value, "press");
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(zdialog_widget(zd, "zb"))));

  seen.clear();
  ui_click(zdialog_widget(zd, "rb"));
  ASSERT_EQ(seen.size(), 2u);  // the old choice turns off, the new one on
  EXPECT_EQ(seen[0].event, "ra");
  EXPECT_EQ(seen[0].value, "0");
  EXPECT_EQ(seen[1].event, "rb");
  EXPECT_EQ(seen[1].value, "1");

  seen.clear();
  ui_click(zdialog_widget(zd, "tog"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value, "1");
  EXPECT_EQ(zd->zstat, 0);
}

TEST_F(ZdialogRun, WidgetValuesReportedWithTheirEvents) {
  zd = zdialog_new("values", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "colorbutt", "color", "dialog", "0|0|255");
  zdialog_add_widget(zd, "combo", "combo", "dialog");
  zdialog_add_widget(zd, "spin", "spin", "dialog", "0|10|0.5|2");
  zdialog_add_widget(zd, "hscale", "slider", "dialog", "0|100|1|50");
  zdialog_add_widget(zd, "entry", "entry", "dialog");
  zdialog_add_widget(zd, "edit", "edit", "dialog");
  zdialog_put(zd, "combo", "apple");
  zdialog_put(zd, "combo", "pear");
  zdialog_rescale(zd, "slider", 0, 50, 100);
  launch(record_event);
  seen.clear();

  GdkRGBA red{1, 0, 0, 1};
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(zdialog_widget(zd, "color")), &red);
  g_signal_emit_by_name(zdialog_widget(zd, "color"), "color-set");
  gtk_combo_box_set_active(GTK_COMBO_BOX(zdialog_widget(zd, "combo")), 0);
  zdialog_grab_focus(zd, "spin");
  ui_key(window(), GDK_KEY_Up);
  gtk_range_set_value(GTK_RANGE(zdialog_widget(zd, "slider")), 50 + 50 * sqrt(0.5));
  gtk_range_set_value(GTK_RANGE(zdialog_widget(zd, "slider")), 50 - 50 * sqrt(0.36));
  zdialog_grab_focus(zd, "entry");
  ui_type(window(), "ab");
  zdialog_grab_focus(zd, "edit");
  ui_type(window(), "x");
  ui_key(window(), GDK_KEY_Return);  // an edit field takes new lines

  std::vector<std::pair<std::string, std::string>> expected = {
      {"color", "255|0|0"}, {"combo", "apple"}, {"spin", "2.5"}, {"slider", "75"},
      {"slider", "32"},     {"entry", "a"},     {"entry", "ab"}, {"edit", "x"},
      {"edit", "x\n"}};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t k = 0; k < expected.size(); k++) {
    EXPECT_EQ(seen[k].event, expected[k].first) << k;
    if (seen[k].event == "slider")
      EXPECT_NEAR(atof(seen[k].value.c_str()), atof(expected[k].second.c_str()), 0.01) << k;
    else
      EXPECT_EQ(seen[k].value, expected[k].second) << k;
  }
}

// A one-line field does not react to Return at all.
TEST_F(ZdialogRun, ReturnInOneLineFieldsDoesNothing) {
  zd = zdialog_new("return", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "entry", "entry", "dialog", "one");
  zdialog_add_widget(zd, "zentry", "zentry", "dialog", "two");
  launch(record_event);
  static int activations = 0;
  activations = 0;
  g_signal_connect(zdialog_widget(zd, "entry"), "activate", G_CALLBACK(+[](GtkEntry *, gpointer) { activations++; }),
                   nullptr);
  seen.clear();
  zdialog_grab_focus(zd, "entry");
  ui_key(window(), GDK_KEY_Return);
  zdialog_grab_focus(zd, "zentry");
  ui_key(window(), GDK_KEY_Return);
  EXPECT_EQ(activations, 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_STREQ(zdialog_get(zd, "zentry"), "two");
  EXPECT_EQ(zspin_text(zd, "zentry"), "two");
  EXPECT_EQ(zd->zstat, 0);
}

TEST_F(ZdialogRun, KeysPassedToTheApplication) {
  zd = zdialog_new("keys", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "button", "button", "dialog", "button");
  zdialog_add_widget(zd, "entry", "entry", "dialog");
  zdialog_add_widget(zd, "zspin", "zspin", "dialog", "0|10|1|3");
  launch(record_event);
  seen.clear();

  ui_key(window(), GDK_KEY_F1);
  ui_key(window(), GDK_KEY_F10);
  zdialog_grab_focus(zd, "button");
  ui_key(window(), GDK_KEY_Left);
  zdialog_grab_focus(zd, "entry");
  ui_key(window(), GDK_KEY_Right);  // moves the cursor instead
  zdialog_grab_focus(zd, "zspin");
  ui_key(window(), GDK_KEY_a);  // letters in a zspin go to the application
  ui_key(window(), GDK_KEY_5);  // digits are typed

  std::vector<guint> expected = {GDK_KEY_F1, GDK_KEY_F10, GDK_KEY_Left, GDK_KEY_a};
  EXPECT_EQ(app_keys, expected);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(zspin_text(zd, "zspin"), "35");
}

TEST_F(ZdialogRun, ShortcutsPostTheirEvent) {
  static bool added = false;
  if (!added) zdialog_add_shortcut("Ctrl+s", "save-shortcut");
  added = true;
  zd = zdialog_new("shortcut", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "label", "label", "dialog", "text");
  launch(record_event);
  seen.clear();
  ui_key(window(), GDK_KEY_s);
  EXPECT_TRUE(seen.empty());
  ui_key(window(), GDK_KEY_s, GDK_MOD1_MASK);
  EXPECT_TRUE(seen.empty());
  ui_key(window(), GDK_KEY_s, GDK_CONTROL_MASK);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, "save-shortcut");
}

TEST_F(ZdialogRun, ZspinStepsSnapsAndClamps) {
  zd = zdialog_new("zspin", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "zspin", "z", "dialog", "0|10|1|3");
  zdialog_add_widget(zd, "entry", "other", "dialog");
  launch(record_event);
  zdialog_grab_focus(zd, "z");
  seen.clear();

  ui_key(window(), GDK_KEY_Up);
  EXPECT_EQ(zspin_text(zd, "z"), "4");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, "z");
  EXPECT_EQ(seen[0].value, "4");

  zdialog_put(zd, "z", "3");
  ui_key(window(), GDK_KEY_Up, GDK_SHIFT_MASK, 100000);
  EXPECT_EQ(zspin_text(zd, "z"), "10");
  EXPECT_STREQ(zdialog_get(zd, "z"), "10");

  zdialog_put(zd, "z", "0");
  seen.clear();
  ui_key(window(), GDK_KEY_Down, GdkModifierType(0), 200000);
  EXPECT_EQ(zspin_text(zd, "z"), "0");
  EXPECT_TRUE(seen.empty());  // no change, no event

  // Typed text is taken when the field loses the focus.
  zdialog_put(zd, "z", "1");
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(zdialog_widget(zd, "z")));
  gtk_text_buffer_set_text(buffer, "", -1);
  ui_type(window(), "7.6");
  EXPECT_EQ(zspin_text(zd, "z"), "7.6");
  zdialog_grab_focus(zd, "other");
  UI_WAIT_FOR(zspin_text(zd, "z") == "8");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().event, "z");
  EXPECT_EQ(seen.back().value, "8");
}

TEST_F(ZdialogRun, ZspinScrollWheelSteps) {
  zd = zdialog_new("zspin scroll", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "zspin", "z", "dialog", "0|10|1|3");
  launch(record_event);
  ui_click(zdialog_widget(zd, "z"), 4);  // wheel up
  UI_WAIT_FOR(zspin_text(zd, "z") == "4");
  ui_click(zdialog_widget(zd, "z"), 5);  // wheel down
  ui_click(zdialog_widget(zd, "z"), 5);
  UI_WAIT_FOR(zspin_text(zd, "z") == "2");
}

// Up held down: presses within 300 ms of each other form a run whose age
// multiplies the step (and the grid) from 2 after one second to 10 after
// five.
TEST_F(ZdialogRun, ZspinAcceleratesWhileUpIsHeld) {
  zd = zdialog_new("zspin run", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "zspin", "z", "dialog", "0|10000|0.1|0");
  launch(nullptr);
  zdialog_grab_focus(zd, "z");
  guint32 start = 1000000;
  std::vector<double> values;
  for (int k = 0; k <= 24; k++) {
    ui_key(window(), GDK_KEY_Up, GdkModifierType(0), start + 250 * k);
    values.push_back(atof(zspin_text(zd, "z").c_str()));
  }

  for (int k = 0; k <= 4; k++) EXPECT_NEAR(values[k], 0.1 * (k + 1), 1e-9) << k;  // age up to 1000 ms
  // Age 1500 ms: step and grid 0.2 (the press at 1250 ms snapped onto it).
  EXPECT_NEAR(values[6] - values[5], 0.2, 1e-9);
  EXPECT_NEAR(std::remainder(values[6], 0.2), 0, 1e-9);
  EXPECT_NEAR(std::remainder(values[5], 0.2), 0, 1e-9);
  for (int k = 22; k <= 24; k++) {  // older than 5000 ms: step and grid 1
    EXPECT_NEAR(values[k] - values[k - 1], 1.0, 1e-9) << k;
    EXPECT_NEAR(values[k], std::round(values[k]), 1e-9) << k;
  }
  // A pause of more than 300 ms starts a new run.
  zdialog_put(zd, "z", "0");
  ui_key(window(), GDK_KEY_Up, GdkModifierType(0), start + 250 * 24 + 400);
  EXPECT_EQ(zspin_text(zd, "z"), "0.1");
}

// The close request is refused while zstat is set or the event function
// runs; the window stays and still belongs to the dialog.
TEST_F(ZdialogRun, CloseRequestRefusedWhenCompleteOrBusy) {
  zd = zdialog_new("refuse", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "button", "close-me", "dialog", "close me");
  launch([](zdialog *d, const char *event) -> int {
    record_event(d, event);
    if (!strcmp(event, "close-me")) ui_wm_close(GTK_WINDOW(d->widgets[0].widget));
    return 0;
  });
  ui_click(zdialog_widget(zd, "close-me"));
  ui_run_for(0.3);
  EXPECT_NE(zd->widgets[0].widget, nullptr);
  EXPECT_TRUE(gtk_widget_get_mapped(window()));
  EXPECT_EQ(zd->zstat, 0);

  zd->zstat = 9;  // as a caller storing its own status
  ui_wm_close(GTK_WINDOW(window()));
  ui_run_for(0.3);
  EXPECT_NE(zd->widgets[0].widget, nullptr);
  EXPECT_TRUE(gtk_widget_get_mapped(window()));
  EXPECT_EQ(zd->zstat, 9);
}

TEST_F(ZdialogRun, CloseKeepsValuesAndFreeTwiceIsHarmless) {
  zd = zdialog_new("close", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "entry", "entry", "dialog", "kept");
  launch(record_event);
  seen.clear();
  EXPECT_EQ(zdialog_close(zd), 1);
  EXPECT_EQ(zd->zstat, -1);
  EXPECT_EQ(zd->running, 0);
  EXPECT_EQ(zd->widgets[0].widget, nullptr);
  EXPECT_EQ(ui_find_window("close"), nullptr);
  EXPECT_TRUE(seen.empty());  // closing calls no event function
  EXPECT_STREQ(zdialog_get(zd, "entry"), "kept");
  EXPECT_EQ(zdialog_put(zd, "entry", "later"), 1);  // no widget to show it in
  EXPECT_STREQ(zdialog_get(zd, "entry"), "later");
  EXPECT_EQ(zdialog_launch(zd, nullptr, "desktop"), 0);

  zdialog *copy = zd;
  EXPECT_EQ(zdialog_free(&zd), 1);
  EXPECT_EQ(zd, nullptr);
  EXPECT_EQ(zdialog_free(&copy), 0);
  EXPECT_NE(copy, nullptr);  // untouched
  EXPECT_EQ(zdialog_await(copy), -1);
  EXPECT_EQ(zdialog_close(copy), 0);
  EXPECT_EQ(zdialog_post_event(copy, "escape"), 0);
}

TEST_F(ZdialogRun, LaunchTwiceOnlyLogs) {
  zd = zdialog_new("twice", nullptr, "OK", nullptr);
  launch(nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(zdialog_launch(zd, nullptr, "desktop"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("zdialog is already running \n"));
  EXPECT_EQ(zd->running, 1);
}

TEST_F(ZdialogRun, ShowHidesAndRestoresAtTheSamePlace) {
  zd = zdialog_new("hide and show", nullptr, "OK", nullptr);
  launch(nullptr, "20/20");
  int x0, y0;
  gtk_window_get_position(GTK_WINDOW(window()), &x0, &y0);
  EXPECT_EQ(zdialog_show(zd, 0), 1);
  ui_run_for(0.1);
  EXPECT_FALSE(gtk_widget_get_visible(window()));
  EXPECT_EQ(zd->running, 1);
  EXPECT_EQ(zdialog_show(zd, 1), 1);
  UI_WAIT_FOR(gtk_widget_get_mapped(window()));
  int x1 = -1, y1 = -1;
  ui_run_until([&] {
    gtk_window_get_position(GTK_WINDOW(window()), &x1, &y1);
    return x1 == x0 && y1 == y0;
  }, 3);
  EXPECT_EQ(x1, x0);
  EXPECT_EQ(y1, y0);
}

TEST_F(ZdialogRun, FocusEventAndClipboard) {
  zd = zdialog_new("clipboard", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "entry", "entry", "dialog", "copy me");
  launch(record_event);
  UI_WAIT_FOR(focused_zdialog == zd);
  EXPECT_GT(focus_events, 0);
  zdialog_grab_focus(zd, "entry");

  GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, "", -1);
  zdialog_copy_clipboard(GTK_WINDOW(window()), clipboard);
  char *text = gtk_clipboard_wait_for_text(clipboard);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "copy me");
  g_free(text);

  zdialog_paste_clipboard(clipboard, " and more", window());
  EXPECT_STREQ(zdialog_get(zd, "entry"), "copy me and more");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(zdialog_widget(zd, "entry"))), "copy me and more");

  // The whole value is cut to 999 bytes, never inside a character.
  zdialog_put(zd, "entry", std::string(990, 'x').c_str());
  zdialog_paste_clipboard(clipboard, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", window());
  std::string value = zdialog_get(zd, "entry");
  EXPECT_EQ(value, std::string(990, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
  zdialog_paste_clipboard(clipboard, "more", window());  // longer than 995 bytes: nothing
  EXPECT_EQ(std::string(zdialog_get(zd, "entry")), value);
}

// Buttons without a value (link, imagebutt) still produce their event; the
// value they report is none. zdialog_set_focus without a name activates
// the focus widget as the space bar would.
TEST_F(ZdialogRun, ValuelessButtonsAndActivatingTheFocus) {
  zd = zdialog_new("valueless", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "link", "the site", "dialog", "https://example.org/");
  zdialog_add_widget(zd, "imagebutt", "picture", "dialog", "no-such-image.png", "size=16");
  zdialog_add_widget(zd, "button", "plain", "dialog", "plain");
  launch(record_event);
  // the link's own action would start a browser: stop it there
  g_signal_connect(zdialog_widget(zd, "the site"), "activate-link",
                   G_CALLBACK(+[](GtkLinkButton *, gpointer) -> gboolean { return TRUE; }), nullptr);
  seen.clear();

  ui_click(zdialog_widget(zd, "the site"));
  ui_click(zdialog_widget(zd, "picture"));
  zdialog_set_focus(zd, "plain");
  zdialog_set_focus(zd);
  UI_WAIT_FOR(seen.size() >= 3);  // an activated button is clicked after a short press
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].event, "the site");
  EXPECT_EQ(seen[0].value, "-");
  EXPECT_EQ(seen[1].event, "picture");
  EXPECT_EQ(seen[1].value, "-");
  EXPECT_EQ(seen[2].event, "plain");
  EXPECT_EQ(seen[2].value, "plain");
  EXPECT_EQ(zd->zstat, 0);
}

// Alt shortcuts need Alt; a capital in the key text is matched by the small
// letter; F11 goes to the application like F1 and F10.
TEST_F(ZdialogRun, AltShortcutAndF11) {
  static bool added = false;
  if (!added) zdialog_add_shortcut("Alt+Q", "quit-shortcut");
  added = true;
  zd = zdialog_new("alt shortcut", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "label", "label", "dialog", "text");
  launch(record_event);
  seen.clear();
  ui_key(window(), GDK_KEY_q, GDK_CONTROL_MASK);
  EXPECT_TRUE(seen.empty());
  ui_key(window(), GDK_KEY_q, GDK_MOD1_MASK);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, "quit-shortcut");
  ui_key(window(), GDK_KEY_F11);
  EXPECT_EQ(app_keys, std::vector<guint>{GDK_KEY_F11});
}
