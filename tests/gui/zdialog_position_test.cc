// Placement of zdialog windows by position keyword, remembered positions
// per title, and remembered inputs restored into a rebuilt dialog.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "app_state.h"
#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"

using ::testing::HasSubstr;

namespace {

class ZdialogMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no display";
    zdialog_positions_count = 0;
    zdialog_inputs("load");  // no file: empty table
  }
  void TearDown() override {
    zdialog_free(zd);
    if (parent) gtk_widget_destroy(parent);
    ui_run_for(0.02);
  }
  // An unshown parent window placed at (x, y) with the given size.
  GtkWindow *make_parent(int x, int y, int w, int h) {
    parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(parent), x, y);
    gtk_window_set_default_size(GTK_WINDOW(parent), w, h);
    return GTK_WINDOW(parent);
  }
  GtkWindow *window() { return GTK_WINDOW(zd->widgets[0].widget); }
  void wait_mapped() {
    ASSERT_TRUE(ui_run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window())); })) << "not mapped";
  }
  // Waits until the window manager has put the window at (x, y).
  bool placed_at(int x, int y) {
    int wx = -1, wy = -1;
    bool ok = ui_run_until([&] {
      gtk_window_get_position(window(), &wx, &wy);
      return wx == x && wy == y;
    }, 3);
    if (!ok) ADD_FAILURE() << "window at " << wx << "," << wy << ", expected " << x << "," << y;
    return ok;
  }
  const zdialog_position *remembered(const char *name) {
    for (int i = 0; i < zdialog_positions_count; i++)
      if (!strcmp(zdialog_positions[i].name, name)) return &zdialog_positions[i];
    return nullptr;
  }

  TempHomeFolder home;
  zdialog *zd = nullptr;
  GtkWidget *parent = nullptr;
};

}  // namespace

TEST_F(ZdialogMemory, SavedPositionIsRelativeToTheParent) {
  remember_position("Margins", 80, 20, 400, 300);
  zd = zdialog_new("Margins", make_parent(100, 50, 1000, 800), "OK", nullptr);
  zdialog_set_position(zd, "save");
  EXPECT_EQ(zd->save_position, 1);
  int x, y, w, h;
  gtk_window_get_position(window(), &x, &y);
  gtk_window_get_size(window(), &w, &h);
  EXPECT_EQ(x, 900);
  EXPECT_EQ(y, 210);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
}

TEST_F(ZdialogMemory, PercentPositionsAndTheScreen) {
  zd = zdialog_new("percent", make_parent(100, 50, 600, 400), "OK", nullptr);
  zdialog_set_position(zd, "50/50");
  int x, y;
  gtk_window_get_position(window(), &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 250);
  zdialog_free(zd);

  zd = zdialog_new("percent on screen", nullptr, "OK", nullptr);
  zdialog_launch(zd, nullptr, "50/50");
  wait_mapped();
  placed_at(screen_width / 2, screen_height / 2);
}

TEST_F(ZdialogMemory, NewTitleOpensAtEightyTwentyAndIsRememberedAtClose) {
  zd = zdialog_new("fresh title", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "label", "l", "dialog", "remember me");
  zdialog_launch(zd, nullptr, nullptr);  // null: "save"
  wait_mapped();
  int x = static_cast<int>(0.8 * screen_width), y = static_cast<int>(0.2 * screen_height);
  placed_at(x, y);
  EXPECT_EQ(remembered("fresh title"), nullptr);
  int w, h;
  gtk_window_get_size(window(), &w, &h);
  zdialog_close(zd);
  const zdialog_position *p = remembered("fresh title");
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->x, 80, 0.1);
  EXPECT_NEAR(p->y, 20, 0.1);
  EXPECT_EQ(p->width, w);
  EXPECT_EQ(p->height, h);

  // the next dialog of that title opens there, and the file keeps it
  zdialog_free(zd);
  EXPECT_EQ(zdialog_geometry("save"), 1);
  zdialog_positions_count = 0;
  EXPECT_EQ(zdialog_geometry("load"), 1);
  p = remembered("fresh title");
  ASSERT_NE(p, nullptr);
  // the file keeps one decimal: 204 of 1024 pixels is 19.9 %, which is 203
  int x2 = static_cast<int>(screen_width * (p->x / 100.0)), y2 = static_cast<int>(screen_height * (p->y / 100.0));
  zd = zdialog_new("fresh title", nullptr, "OK", nullptr);
  zdialog_launch(zd, nullptr, "save");
  wait_mapped();
  placed_at(x2, y2);
}

TEST_F(ZdialogMemory, SomeWindowsAreNeverRemembered) {
  struct Case {
    const char *title, *position;
  } cases[] = {
      {"x", "save"},                                    // one byte
      {"/tmp/.mount_vimbraXYZ/usr/share/doc", "save"},  // inside a mounted image
      {"at origin", "0/0"},                             // position 0,0 at close
      {"not saved", "desktop"},                         // no "save": no memory
  };
  for (const Case &c : cases) {
    zd = zdialog_new(c.title, nullptr, "OK", nullptr);
    zdialog_launch(zd, nullptr, c.position);
    if (!strcmp(c.title, "at origin")) zd->save_position = 1;
    wait_mapped();
    ui_run_for(0.1);
    zdialog_free(zd);
    EXPECT_EQ(remembered(c.title), nullptr) << c.title;
  }
  EXPECT_EQ(zdialog_positions_count, 0);
}

TEST_F(ZdialogMemory, MousePositionAndDesktop) {
  zd = zdialog_new("mouse", nullptr, "OK", nullptr);
  GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_device_warp(gdk_seat_get_pointer(seat), gdk_screen_get_default(), 300, 200);
  ui_run_for(0.1);
  zdialog_launch(zd, nullptr, "mouse");
  wait_mapped();
  placed_at(300, 200);
  zdialog_free(zd);

  zd = zdialog_new("desktop", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "label", "l", "dialog", "centred", "size=20");
  zdialog_launch(zd, nullptr, "desktop");
  wait_mapped();
  int w, h;
  gtk_window_get_size(window(), &w, &h);
  int x = -1, y = -1;
  ui_run_until([&] {
    gtk_window_get_position(window(), &x, &y);
    return std::abs(x + w / 2 - screen_width / 2) <= 30 && std::abs(y + h / 2 - screen_height / 2) <= 40;
  }, 3);
  EXPECT_NEAR(x + w / 2, screen_width / 2, 30);
  EXPECT_NEAR(y + h / 2, screen_height / 2, 40);
}

// Inputs remembered at free come back in a dialog of the same title;
// labels and buttons are no inputs.
TEST_F(ZdialogMemory, InputsRestoredIntoTheNextDialogOfTheTitle) {
  auto build = [&] {
    zd = zdialog_new("print margins", nullptr, "OK", "Cancel", nullptr);
    zdialog_add_widget(zd, "label", "lab", "dialog", "margins");
    zdialog_add_widget(zd, "button", "reset", "dialog", "reset");
    zdialog_add_widget(zd, "zspin", "top", "dialog", "0|10|0.1|1");
    zdialog_add_widget(zd, "edit", "notes", "dialog");
    zdialog_add_widget(zd, "check", "landscape", "dialog", "landscape");
    zdialog_add_widget(zd, "combo", "paper", "dialog");
  };
  build();
  EXPECT_EQ(zdialog_restore_inputs(zd), 0);
  EXPECT_EQ(zd->save_inputs, 1);
  zdialog_put(zd, "top", "2.5");
  zdialog_put(zd, "notes", "two\nlines");
  zdialog_put(zd, "landscape", "1");
  zdialog_put(zd, "paper", "A4");
  zdialog_free(zd);
  ASSERT_EQ(zdialog_input_sets_count, 1);
  EXPECT_EQ(zdialog_input_sets[0].count, 4);

  EXPECT_EQ(zdialog_inputs("save"), 1);
  EXPECT_EQ(read_file(home / "zdialog_inputs"),
            "zdialog == print margins \n4 \ntop == 2.5 \nnotes == two\\nlines \nlandscape == 1 \npaper == A4 \n\n");
  EXPECT_EQ(zdialog_inputs("load"), 1);

  build();
  EXPECT_EQ(zdialog_restore_inputs(zd), 1);
  EXPECT_STREQ(zdialog_get(zd, "top"), "2.5");
  EXPECT_STREQ(zdialog_get(zd, "notes"), "two\nlines");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(zdialog_widget(zd, "landscape"))));
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(zdialog_widget(zd, "paper"))), 0);
  EXPECT_STREQ(zdialog_get(zd, "lab"), nullptr);

  // freed again with new values: still one set, holding the last values
  zdialog_put(zd, "top", "3");
  zdialog_free(zd);
  ASSERT_EQ(zdialog_input_sets_count, 1);
  EXPECT_STREQ(zdialog_input_sets[0].values[0], "3");
}

TEST_F(ZdialogMemory, RestoreOfARemovedWidgetOnlyLogs) {
  zd = zdialog_new("changed dialog", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "entry", "old", "dialog");
  zdialog_add_widget(zd, "entry", "kept", "dialog");
  zdialog_restore_inputs(zd);
  zdialog_put(zd, "old", "a");
  zdialog_put(zd, "kept", "b");
  zdialog_free(zd);

  zd = zdialog_new("changed dialog", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "entry", "kept", "dialog");
  testing::internal::CaptureStdout();
  EXPECT_EQ(zdialog_restore_inputs(zd), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("*** zdialog bad widget name old \n"));
  EXPECT_STREQ(zdialog_get(zd, "kept"), "b");
}

TEST_F(ZdialogMemory, NothingRememberedWithoutInputsOrMark) {
  zd = zdialog_new("labels only", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "label", "l", "dialog", "text");
  zdialog_add_widget(zd, "button", "b", "dialog", "press");
  zdialog_restore_inputs(zd);
  EXPECT_EQ(zdialog_save_inputs(zd), 0);
  zdialog_free(zd);

  zd = zdialog_new("not marked", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "entry", "e", "dialog", "typed");
  EXPECT_EQ(zdialog_save_inputs(zd), 0);
  zdialog_free(zd);
  EXPECT_EQ(zdialog_input_sets_count, 0);
}

// "parent" centres the dialog on its parent window; the percentage and
// "save" positions count from the parent, else from main_window, else from
// the screen.
TEST_F(ZdialogMemory, ParentKeywordCentresOnTheParent) {
  GtkWindow *p = make_parent(150, 120, 600, 400);
  gtk_widget_show_all(parent);
  ASSERT_TRUE(ui_run_until([&] { return gtk_widget_get_mapped(parent); }));
  int px = -1, py = -1;
  ASSERT_TRUE(ui_run_until([&] {
    gtk_window_get_position(p, &px, &py);
    return px == 150 && py == 120;
  }, 3)) << "parent at " << px << "," << py;

  zd = zdialog_new("centred on parent", p, "OK", nullptr);
  zdialog_add_widget(zd, "label", "l", "dialog", "in the middle of the parent", "size=30");
  zdialog_launch(zd, nullptr, "parent");
  wait_mapped();
  int pw, ph;
  gtk_window_get_size(p, &pw, &ph);
  int x = -1, y = -1, w = 0, h = 0;
  // The frame of the window manager may shift the centre by a few pixels.
  bool centred = ui_run_until([&] {
    gtk_window_get_position(window(), &x, &y);
    gtk_window_get_size(window(), &w, &h);
    return std::abs(x + w / 2 - (px + pw / 2)) <= 30 && std::abs(y + h / 2 - (py + ph / 2)) <= 40;
  }, 3);
  EXPECT_TRUE(centred) << "dialog " << w << "x" << h << " at " << x << "," << y << "; parent " << pw << "x" << ph
                       << " at " << px << "," << py;
  // well away from the centre of the screen, where "desktop" would put it
  EXPECT_GT(std::abs(x + w / 2 - screen_width / 2), 50);
}

TEST_F(ZdialogMemory, MainWindowIsTheReferenceWithoutParent) {
  GtkWindow *mw = make_parent(200, 100, 500, 300);
  gtk_widget_show_all(parent);
  ASSERT_TRUE(ui_run_until([&] { return gtk_widget_get_mapped(parent); }));
  int mx = -1, my = -1;
  ASSERT_TRUE(ui_run_until([&] {
    gtk_window_get_position(mw, &mx, &my);
    return mx == 200 && my == 100;
  }, 3));
  int mw_w, mw_h;
  gtk_window_get_size(mw, &mw_w, &mw_h);
  struct Restore {
    GtkWindow *saved = main_window;
    ~Restore() { main_window = saved; }
  } restore;
  main_window = mw;

  zd = zdialog_new("relative to main window", nullptr, "OK", nullptr);
  zdialog_launch(zd, nullptr, "50/50");
  wait_mapped();
  placed_at(mx + mw_w / 2, my + mw_h / 2);
  zdialog_free(zd);

  zd = zdialog_new("new title on main window", nullptr, "OK", nullptr);
  zdialog_launch(zd, nullptr, "save");
  wait_mapped();
  placed_at(static_cast<int>(mx + 0.8 * mw_w), static_cast<int>(my + 0.2 * mw_h));
}

// A remembered value is cut to 399 bytes, but never inside a character:
// a broken character would come back as "bad UTF8 data". Longer values
// with line ends pass through the file whole.
TEST_F(ZdialogMemory, LongInputsComeBackIntact) {
  std::string accented = std::string(398, 'x') + "\xc3\xa9" + "tail";  // the cut falls inside the é
  std::string lines;
  for (int i = 0; i < 99; i++) lines += "line\n";  // 495 bytes
  auto build = [&] {
    zd = zdialog_new("long inputs", nullptr, "OK", nullptr);
    zdialog_add_widget(zd, "edit", "accented", "dialog");
    zdialog_add_widget(zd, "edit", "lines", "dialog");
    zdialog_add_widget(zd, "entry", "after", "dialog");
    zdialog_restore_inputs(zd);
  };
  build();
  zdialog_put(zd, "accented", accented.c_str());
  zdialog_put(zd, "lines", lines.c_str());
  zdialog_put(zd, "after", "last");
  zdialog_free(zd);
  ASSERT_EQ(zdialog_inputs("save"), 1);
  ASSERT_EQ(zdialog_inputs("load"), 1);

  build();
  EXPECT_EQ(std::string(zdialog_get(zd, "accented")), std::string(398, 'x'));
  EXPECT_EQ(std::string(zdialog_get(zd, "lines")), lines.substr(0, 399));
  EXPECT_STREQ(zdialog_get(zd, "after"), "last");
  EXPECT_EQ(ui_text_view_text(zdialog_widget(zd, "accented")), std::string(398, 'x'));
}

// Inputs remembered under a title with trailing blanks, or one whose cut
// at 99 bytes ends in a blank, come back after the file's round trip.
TEST_F(ZdialogMemory, TitlesWithTrailingBlanksFindTheirInputsAgain) {
  for (std::string title : {std::string("print margins "), std::string(98, 'T') + " of a long title"}) {
    zdialog_inputs("load");  // an empty table (no file yet, or the one of the last round)
    zd = zdialog_new(title.c_str(), nullptr, "OK", nullptr);
    zdialog_add_widget(zd, "entry", "top", "dialog");
    zdialog_restore_inputs(zd);
    zdialog_put(zd, "top", "2.5");
    zdialog_free(zd);
    ASSERT_EQ(zdialog_inputs("save"), 1);
    ASSERT_EQ(zdialog_inputs("load"), 1);

    zd = zdialog_new(title.c_str(), nullptr, "OK", nullptr);
    zdialog_add_widget(zd, "entry", "top", "dialog");
    EXPECT_EQ(zdialog_restore_inputs(zd), 1) << "[" << title << "]";
    EXPECT_STREQ(zdialog_get(zd, "top"), "2.5");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(zdialog_widget(zd, "top"))), "2.5");
    zd->save_inputs = 0;
    zdialog_free(zd);
    std::remove((home / "zdialog_inputs").c_str());
  }
}

// A long title whose 63-byte cut ends in a blank finds its remembered
// position again after the file's round trip.
TEST_F(ZdialogMemory, LongTitleFindsItsPositionAfterTheFile) {
  std::string title = std::string(62, 'W') + " of a very long title";
  zd = zdialog_new(title.c_str(), nullptr, "OK", nullptr);
  zdialog_launch(zd, nullptr, "save");
  wait_mapped();
  placed_at(static_cast<int>(0.8 * screen_width), static_cast<int>(0.2 * screen_height));
  gtk_window_move(window(), 100, 100);
  ASSERT_TRUE(placed_at(100, 100));
  zdialog_free(zd);
  ASSERT_EQ(zdialog_geometry("save"), 1);
  zdialog_positions_count = 0;
  ASSERT_EQ(zdialog_geometry("load"), 1);

  zd = zdialog_new(title.c_str(), nullptr, "OK", nullptr);
  zdialog_set_position(zd, "save");
  int x = -1, y = -1;
  gtk_window_get_position(window(), &x, &y);
  EXPECT_NEAR(x, 100, 1);  // one decimal of a percent
  EXPECT_NEAR(y, 100, 1);
}

// Positions too far out for a window coordinate stop at the int range
// instead of an undefined conversion.
TEST_F(ZdialogMemory, PositionsBeyondTheIntRangeStopAtItsEnds) {
  remember_position("far away", 1e12f, -1e12f, 200, 100);
  zd = zdialog_new("far away", nullptr, "OK", nullptr);
  zdialog_set_position(zd, "save");
  int x = 0, y = 0;
  gtk_window_get_position(window(), &x, &y);
  EXPECT_EQ(x, INT_MAX);
  EXPECT_EQ(y, INT_MIN);
  zdialog_set_position(zd, "-1e12/1e12");
  gtk_window_get_position(window(), &x, &y);
  EXPECT_EQ(x, INT_MIN);
  EXPECT_EQ(y, INT_MAX);
}
