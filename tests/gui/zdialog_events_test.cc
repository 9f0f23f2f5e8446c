// Running zdialogs under a real X server: completion buttons, window-manager
// close, Escape, keys and shortcuts, zspin stepping, posted events, the
// busy rule, closing, freeing and waiting.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"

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

std::string zspin_text(zdialog *zd, const char *name) {
  GtkWidget *view = zdialog_widget(zd, name);
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter a, b;
  gtk_text_buffer_get_bounds(buffer, &a, &b);
  char *text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
  std::string s = text;
  g_free(text);
  return s;
}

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
