// Curve editor under a real X server: anchors added, moved and removed by
// real pointer presses, drags and right clicks at computed positions, the
// distance rules, the 50-anchor limit with its message, table reading,
// drawing, and saving and loading curve data (invalid data leaves the
// editor unchanged).

#include "zapp/curves.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "harness.h"
#include "message_answerer.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/runtime.h"

using testing::HasSubstr;

namespace {

// The drawing area is requested at this size, and px and py map curve coordinates onto it, so
// SetUp waits until the allocation really has this width before any press.
constexpr int area_w = 400, area_h = 200;

// This is global state shared by all tests, so SetUp clears it; each test then compares it against
// the exact list of curve indexes the editor reported.
std::vector<int> changes;  // curve indexes reported to the change function
void on_change(int c) { changes.push_back(c); }

// Writes anchors straight into the editor's arrays with no spacing or count checks, so the caller
// supplies anchors in increasing x and no more than the arrays hold.
void set_curve(curve_editor *ce, int c, std::initializer_list<std::pair<float, float>> anchors, int vertical = 0) {
  ce->curve_active[c] = 1;
  ce->curve_vertical[c] = vertical;
  // Resetting the count first makes a repeated call replace the curve instead of appending to it.
  ce->anchor_count[c] = 0;
  for (auto [x, y] : anchors) {
    // The post-increment gives the free slot and grows the count in one step.
    int k = ce->anchor_count[c]++;
    ce->anchor_x[c][k] = x;
    ce->anchor_y[c][k] = y;
  }
  // Rebuilds the value table from the new anchors; without it curve_value and the drawing would
  // still follow the old curve.
  curve_tabulate(ce, c);
}

// Builds a window holding one editor with a single horizontal curve, the straight line from (0, 0)
// to (1, 1), and counts every button press that reaches the drawing area.
class CurveEditor : public testing::Test {
protected:
  void SetUp() override {
    // Without a display the test is skipped, not failed.
    if (!ui_init()) GTEST_SKIP() << "no display";
    // The anchor distance is global and some tests lower it to 1.0, so each test starts again from
    // 5.0.
    curve_anchor_distance = 5.0;
    changes.clear();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "curves");
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    ce_ = curve_editor_create(box, on_change);
    gtk_widget_set_size_request(ce_->drawarea, area_w, area_h);
    // The count must be set before set_curve fills curve 0.
    ce_->curve_count = 1;
    set_curve(ce_, 0, {{0, 0}, {1, 1}});
    gtk_widget_show_all(window_);
    UI_WAIT_FOR(gtk_widget_get_mapped(ce_->drawarea) && gtk_widget_get_allocated_width(ce_->drawarea) == area_w);
    // Connected after the editor's own handlers, so a rise in presses_ shows that the press went
    // through them; returning FALSE lets other handlers still see the event.
    g_signal_connect_after(ce_->drawarea, "button-press-event", G_CALLBACK(count_press), this);
    ui_run_for(0.2);
  }
  void TearDown() override {
    // The window is destroyed before the editor's memory is freed, and the short run lets the
    // pending destroy events finish.
    if (window_) gtk_widget_destroy(window_);
    zmem_free(ce_);
    ui_run_for(0.05);
  }

  static gboolean count_press(GtkWidget *, GdkEvent *event, gpointer data) {
    auto *self = static_cast<CurveEditor *>(data);
    self->presses_++;
    self->press_x_ = int(event->button.x);
    self->press_y_ = int(event->button.y);
    return FALSE;
  }

  // Pixel of the point (u, v) of a horizontal curve.
  static int px(float u) { return int(std::lround(u * area_w)); }
  // Flips the axis because pixel rows grow downward, so v 0 is row 200 and v 1 is row 0; for
  // example py(0.53) = 200 − 106 = 94.
  static int py(float v) { return int(std::lround(area_h - v * area_h)); }

  // A real press of `button` at the pixel of (u, v); waits until the
  // editor has received it.
  void press(float u, float v, int button = 1) {
    int before = presses_;
    ui_click_at(ce_->drawarea, px(u), py(v), button);
    ASSERT_TRUE(ui_run_until([&] { return presses_ > before; }, 5)) << "press not delivered";
    // Checking where the press landed keeps pointer placement errors apart from errors in the
    // editor's own pixel-to-point mapping.
    ASSERT_EQ(press_x_, px(u));
    ASSERT_EQ(press_y_, py(v));
    // Gives the editor time to finish its redraw and change report before the test reads its
    // state.
    ui_run_for(0.05);
  }

  GtkWidget *window_ = nullptr;
  curve_editor *ce_ = nullptr;
  int presses_ = 0;
  int press_x_ = -1, press_y_ = -1;  // where the last press landed
};

TEST_F(CurveEditor, LeftPressNearCurveAddsAnchorThere) {
  press(0.5f, 0.53f);  // 0.03 above the straight line y = x
  // The press lands at pixel (200, 94); the new anchor goes between the two ends at index 1, and
  // the tolerances of 0.003 in x and 0.006 in y are a little over one pixel of the 400 by 200
  // area.
  ASSERT_EQ(ce_->anchor_count[0], 3);
  EXPECT_NEAR(ce_->anchor_x[0][1], 0.5, 0.003);
  EXPECT_NEAR(ce_->anchor_y[0][1], 0.53, 0.006);
  EXPECT_NEAR(curve_value(ce_, 0, 0.5f), 0.53, 0.006);  // the table follows
  // Exactly one change report, for curve 0.
  EXPECT_EQ(changes, std::vector<int>{0});
}

TEST_F(CurveEditor, PressesAwayFromCurvesAndAnchorsChangeNothing) {
  set_curve(ce_, 0, {{0.2f, 0.2f}, {0.5f, 0.5f}, {0.8f, 0.8f}});
  struct Case {
    float u, v;
    const char *why;
  } cases[] = {
      {0.35f, 0.41f, "0.06 above the curve"},
      // 0.12 from the middle anchor: its squared distance (0.0144) is below
      // the capture distance, the distance itself is not
      {0.5f, 0.62f, "0.12 from the nearest anchor"},
      {0.56f, 0.5f, "0.06 right of an anchor, off the curve"},
  };
  // State is checked after every press, so one wrongly accepted press cannot hide behind a later
  // one.
  for (const Case &k : cases) {
    press(k.u, k.v);
    EXPECT_EQ(ce_->anchor_count[0], 3) << k.why;
    EXPECT_FLOAT_EQ(ce_->anchor_x[0][1], 0.5f) << k.why;
    EXPECT_FLOAT_EQ(ce_->anchor_y[0][1], 0.5f) << k.why;
  }
  // Refused presses report no change at all.
  EXPECT_TRUE(changes.empty());
}

TEST_F(CurveEditor, AddingTooCloseToAnAnchorInXIsRefused) {
  set_curve(ce_, 0, {{0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}});
  // on the curve, 0.06 right of the middle anchor in x but outside its
  // capture distance only because of that: 0.04 in x is refused
  press(0.54f, 0.5f - 0.045f);  // 0.06 from the anchor, 0.045 below the curve
  EXPECT_EQ(ce_->anchor_count[0], 3);
  // At 0.1 from the middle anchor this press is accepted, and keeping x in order puts it at index
  // 2, between the anchors at 0.5 and 1.
  press(0.6f, 0.52f);
  EXPECT_EQ(ce_->anchor_count[0], 4);
  EXPECT_NEAR(ce_->anchor_x[0][2], 0.6, 0.003);
}

TEST_F(CurveEditor, RightClickRemovesAnchorButKeepsTwo) {
  set_curve(ce_, 0, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
  // Button 3 is the right click.
  press(0.5f, 0.58f, 3);  // 0.08 away: too far
  EXPECT_EQ(ce_->anchor_count[0], 3);
  press(0.53f, 0.53f, 3);  // about 0.042 away
  ASSERT_EQ(ce_->anchor_count[0], 2);
  // Removing the middle anchor moves the former last anchor at x 1 down to index 1.
  EXPECT_FLOAT_EQ(ce_->anchor_x[0][1], 1);
  EXPECT_EQ(changes, std::vector<int>{0});
  // This press is close enough to the last anchor but is refused because a curve keeps at least
  // two anchors.
  press(0.99f, 0.99f, 3);  // two anchors stay
  EXPECT_EQ(ce_->anchor_count[0], 2);
  EXPECT_FLOAT_EQ(ce_->anchor_x[0][1], 1);
}

TEST_F(CurveEditor, DraggingStopsShortOfTheNeighbour) {
  set_curve(ce_, 0, {{0, 0.5f}, {0.3f, 0.5f}, {0.7f, 0.5f}, {1, 0.5f}});
  // drag the anchor at 0.3 along the curve to beyond its neighbour at 0.7
  ui_drag_at(ce_->drawarea, px(0.3f), py(0.5f), px(0.9f), py(0.5f), 60);
  ASSERT_EQ(ce_->anchor_count[0], 4);
  float x = ce_->anchor_x[0][1];
  EXPECT_GT(x, 0.55f) << "the anchor followed the pointer";
  // The dragged anchor stops at least 0.01 in x and 0.05 in distance before its neighbour instead
  // of passing it.
  EXPECT_GE(ce_->anchor_x[0][2] - x, 0.01f);
  EXPECT_GE(std::hypot(ce_->anchor_x[0][2] - x, ce_->anchor_y[0][2] - ce_->anchor_y[0][1]), 0.05f);
  EXPECT_FLOAT_EQ(ce_->anchor_x[0][2], 0.7f) << "the neighbour did not move";
  // Moving an anchor reports a change.
  EXPECT_FALSE(changes.empty());
}

TEST_F(CurveEditor, DraggingMovesAnchorAndCurve) {
  set_curve(ce_, 0, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
  // The pointer moves from pixel (200, 100) up to (200, 40), which is v 0.8.
  ui_drag_at(ce_->drawarea, px(0.5f), py(0.5f), px(0.5f), py(0.8f), 20);
  EXPECT_NEAR(ce_->anchor_x[0][1], 0.5, 0.003);
  EXPECT_NEAR(ce_->anchor_y[0][1], 0.8, 0.006);
  EXPECT_NEAR(curve_value(ce_, 0, 0.5f), 0.8, 0.006);
  EXPECT_EQ(ce_->curve_modified[0], 1);
}

TEST_F(CurveEditor, VerticalCurveReadsPointerDownAndRight) {
  // x runs down the area, y to the right: the point (u 0.5, v 0.25) is at
  // pixel (0.25 W, 0.5 H)
  set_curve(ce_, 0, {{0, 0.2f}, {1, 0.2f}}, 1);
  // press() is not used because its px and py check holds only for horizontal curves.
  int before = presses_;
  // Pixel (92, 100): on a vertical curve the row gives x = 100 / 200 = 0.5 and the column gives y
  // = 92 / 400 = 0.23, matching the checks below.
  ui_click_at(ce_->drawarea, int(0.23f * area_w), int(0.5f * area_h));
  UI_WAIT_FOR(presses_ > before);
  ASSERT_EQ(ce_->anchor_count[0], 3);
  EXPECT_NEAR(ce_->anchor_x[0][1], 0.5, 0.006);
  EXPECT_NEAR(ce_->anchor_y[0][1], 0.23, 0.003);
}

TEST_F(CurveEditor, FiftyFirstAnchorIsRefusedWithMessage) {
  // The lowered distance lets anchors stand about 0.0204 apart.
  curve_anchor_distance = 1.0;  // room for 50 anchors across the area
  ce_->anchor_count[0] = 0;
  for (int k = 0; k < curve_anchor_max; k++) {
    // With 50 anchors, k / 49 spreads them evenly from 0 to 1.
    ce_->anchor_x[0][k] = k / 49.0f;
    ce_->anchor_y[0][k] = 0.5f;
  }
  ce_->anchor_count[0] = curve_anchor_max;
  curve_tabulate(ce_, 0);

  // The direct call is refused with 0 and does not grow the count.
  EXPECT_EQ(curve_add_anchor(ce_, 0, 0.51f, 0.5f), 0);
  EXPECT_EQ(ce_->anchor_count[0], curve_anchor_max);

  MessageAnswerer answers;
  // The nearest anchors are 24 / 49 and 25 / 49, each about 0.0102 away, so only the anchor limit
  // stops this press.
  press(0.5f, 0.5f);  // on the curve, midway between two anchors
  EXPECT_EQ(ce_->anchor_count[0], curve_anchor_max);
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_EQ(answers.texts[0], "Exceed 50 anchor points");
}

TEST(CurveAddAnchor, InsertsInOrderAndKeepsTheSpacing) {
  curve_anchor_distance = 5.0;
  auto *ce = static_cast<curve_editor *>(zmem_alloc(sizeof(curve_editor)));
  ce->curve_count = 1;
  ce->anchor_count[0] = 2;
  ce->anchor_x[0][1] = 1;
  struct Case {
    float x;
    int result;
  } cases[] = {{0.5f, 1}, {0.25f, 1}, {0.27f, 0}, {0.96f, 0}, {0.04f, 0}, {0.75f, 1}, {0.5f, 0}};
  // Starting from anchors at 0 and 1: 0.5 and 0.25 fit, 0.27 is 0.02 from 0.25, 0.96 is 0.04 from
  // 1, 0.04 is 0.04 from 0, 0.75 fits, and the second 0.5 duplicates an anchor, so five anchors
  // remain.
  for (const Case &k : cases) EXPECT_EQ(curve_add_anchor(ce, 0, k.x, 0.1f), k.result) << k.x;
  ASSERT_EQ(ce->anchor_count[0], 5);
  const float want[] = {0, 0.25f, 0.5f, 0.75f, 1};
  for (int k = 0; k < 5; k++) EXPECT_FLOAT_EQ(ce->anchor_x[0][k], want[k]);
  zmem_free(ce);
}

TEST(CurveValue, ReadsTheTableAtEdgesAndBetween) {
  auto *ce = static_cast<curve_editor *>(zmem_alloc(sizeof(curve_editor)));
  ce->curve_count = 1;
  for (int i = 0; i < curve_table_size; i++) ce->curve_values[0][i] = float(i) * 0.5f + 1;
  // Entry i holds i × 0.5 + 1, so any x at or below 0 reads entry 0, which is 1.
  EXPECT_FLOAT_EQ(curve_value(ce, 0, -1), 1);
  EXPECT_FLOAT_EQ(curve_value(ce, 0, 0), 1);
  // Both 0.9995 and 2 clamp to the last entry, 999.
  EXPECT_FLOAT_EQ(curve_value(ce, 0, 0.9995f), ce->curve_values[0][999]);
  EXPECT_FLOAT_EQ(curve_value(ce, 0, 2), ce->curve_values[0][999]);
  EXPECT_FLOAT_EQ(curve_value(ce, 0, 0.25f), ce->curve_values[0][250]);
  // 0.2505 lies midway between entries 250 and 251, so linear reading gives (126 + 126.5) / 2 =
  // 126.25.
  EXPECT_NEAR(curve_value(ce, 0, 0.2505f), (ce->curve_values[0][250] + ce->curve_values[0][251]) / 2, 1e-3);
  zmem_free(ce);
}

TEST(CurveTabulate, NegativeSplineValuesAreStoredAsZero) {
  auto *ce = static_cast<curve_editor *>(zmem_alloc(sizeof(curve_editor)));
  // The count is set first, because set_curve tabulates the curve at once.
  ce->curve_count = 1;
  // a spline through these dips well below 0 between the last two points
  set_curve(ce, 0, {{0, 1}, {0.3f, 0.05f}, {0.5f, 0.0f}, {1, 1}});
  float lowest = 1;
  for (float v : ce->curve_values[0]) lowest = std::min(lowest, v);
  // The lowest value must be exactly 0, not merely small, which shows the negative dip was
  // clamped.
  EXPECT_EQ(lowest, 0.0f);
  // Entry 0 is the y of the anchor at x 0.
  EXPECT_FLOAT_EQ(ce->curve_values[0][0], 1);
  EXPECT_EQ(ce->curve_modified[0], 1);
  zmem_free(ce);
}

TEST_F(CurveEditor, DrawsGridCurveAndAnchors) {
  // The grid arrays take the endpoint first and the line second, so this is one horizontal line at
  // y 0.25, which is row 150.
  ce_->grid_count = 1;
  ce_->grid_x[0][0] = 0;
  ce_->grid_x[1][0] = 1;
  ce_->grid_y[0][0] = 0.25f;
  ce_->grid_y[1][0] = 0.25f;
  set_curve(ce_, 0, {{0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}});
  gtk_widget_queue_draw(ce_->drawarea);
  ui_run_for(0.3);
  GdkWindow *win = gtk_widget_get_window(ce_->drawarea);
  GdkPixbuf *shot = gdk_pixbuf_get_from_window(win, 0, 0, area_w, area_h);
  ASSERT_NE(shot, nullptr);
  // Reads only the first (red) channel of a pixel, which is enough to tell dark, grey and light
  // apart.
  auto pixel = [&](int x, int y) {
    const guchar *p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                      x * gdk_pixbuf_get_n_channels(shot);
    return int(p[0]);
  };
  // the line at y 100 lies on the border of two pixel rows
  EXPECT_LT(std::max(pixel(100, 99), pixel(100, 100)), 150) << "curve line at half height";
  // The anchor at (0.5, 0.5) is drawn around pixel (200, 100), so points one pixel off it
  // diagonally fall inside its square.
  EXPECT_LT(pixel(201, 101), 60) << "anchor square";
  EXPECT_LT(pixel(199, 99), 60) << "anchor square";
  int grid = pixel(50, 150);
  EXPECT_GT(grid, 120) << "grid line in grey";
  EXPECT_LT(grid, 220) << "grid line in grey";
  EXPECT_GT(pixel(100, 60), 220) << "background";
  g_object_unref(shot);
}

// ---- Curve data -------------------------------------------------------------

std::string saved(curve_editor *ce) {
  // Writes the editor to a temporary file, then uses the end position as the byte count to read
  // back all the text.
  FILE *f = tmpfile();
  EXPECT_EQ(curve_save(ce, f), 0);
  std::string text(size_t(ftell(f)), '\0');
  rewind(f);
  EXPECT_EQ(fread(text.data(), 1, text.size(), f), text.size());
  fclose(f);
  return text;
}

int load_text(curve_editor *ce, const std::string &text) {
  FILE *f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  int r = curve_load(ce, f);
  fclose(f);
  return r;
}

TEST_F(CurveEditor, SaveWritesTheDocumentedLines) {
  set_curve(ce_, 0, {{0, 0}, {1, 1}});
  // One line holds the curve count, then each curve has a line with its active flag, vertical flag
  // and anchor count and a line of x/y pairs with four decimals.
  EXPECT_EQ(saved(ce_), "1 \n1 0 2 \n0.0000/0.0000  1.0000/1.0000  \n");
}

TEST_F(CurveEditor, SaveAndLoadGiveBackTheAnchors) {
  ce_->curve_count = 2;
  set_curve(ce_, 0, {{0, 0.1f}, {0.123456f, 0.654321f}, {1, 0.9f}});
  set_curve(ce_, 1, {{0, 1}, {1, 0}}, 1);
  // The active flag of 0 must survive the save and load like the other values.
  ce_->curve_active[1] = 0;
  // 50 anchors make a line of 750 bytes
  curve_anchor_distance = 1.0;
  // Adding 47 anchors at spacing k / 48 to the two ends gives 49 anchors.
  for (int k = 1; k < 48; k++) ASSERT_EQ(curve_add_anchor(ce_, 1, k / 48.0f, 0.5f), 1);
  // The table is rebuilt once, after all the insertions.
  curve_tabulate(ce_, 1);
  ASSERT_EQ(ce_->anchor_count[1], 49);
  std::string text = saved(ce_);

  auto *copy = static_cast<curve_editor *>(zmem_alloc(sizeof(curve_editor)));
  copy->curve_count = 2;
  ASSERT_EQ(load_text(copy, text), 0);
  for (int c = 0; c < 2; c++) {
    EXPECT_EQ(copy->curve_active[c], ce_->curve_active[c]);
    EXPECT_EQ(copy->curve_vertical[c], ce_->curve_vertical[c]);
    ASSERT_EQ(copy->anchor_count[c], ce_->anchor_count[c]);
    for (int k = 0; k < ce_->anchor_count[c]; k++) {
      // The tolerance of 0.00005 is half of the last printed digit of the four decimals.
      EXPECT_NEAR(copy->anchor_x[c][k], ce_->anchor_x[c][k], 0.00005);
      EXPECT_NEAR(copy->anchor_y[c][k], ce_->anchor_y[c][k], 0.00005);
    }
    // Loading marks each curve modified, and the table rebuilt from the loaded anchors matches the
    // original.
    EXPECT_EQ(copy->curve_modified[c], 1);
    EXPECT_NEAR(curve_value(copy, c, 0.3f), curve_value(ce_, c, 0.3f), 0.001);
  }
  zmem_free(copy);

  // loading into the editor on screen redraws it and keeps the rest of the file
  std::string with_tail = text + "next line\n";
  // The extra line after the curve data shows that curve_load stops reading at the end of its own
  // lines.
  FILE *f = tmpfile();
  fputs(with_tail.c_str(), f);
  rewind(f);
  set_curve(ce_, 0, {{0, 0}, {1, 1}});
  ASSERT_EQ(curve_load(ce_, f), 0);
  // 0.123456 was saved as 0.1235, which shows the load replaced the anchors set just before.
  EXPECT_NEAR(ce_->anchor_x[0][1], 0.1235, 0.00005);
  char rest[50] = "";
  // The file position is left at the start of the line that follows the curve data.
  ASSERT_NE(fgets(rest, sizeof rest, f), nullptr);
  EXPECT_STREQ(rest, "next line\n");
  fclose(f);
}

TEST_F(CurveEditor, InvalidDataIsRefusedAndChangesNothing) {
  set_curve(ce_, 0, {{0, 0.2f}, {0.5f, 0.4f}, {1, 0.9f}});
  struct Case {
    const char *why;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"more curves than the editor", "3 \n1 0 2 \n0/0 1/1\n1 0 2 \n0/0 1/1\n1 0 2 \n0/0 1/1\n"},
      {"no curves", "0 \n"},
      {"count not a number", "one \n1 0 2 \n0/0 1/1\n"},
      {"missing header", "1 \n"},
      {"missing anchors line", "1 \n1 0 2 \n"},
      {"active flag 2", "1 \n2 0 2 \n0/0 1/1\n"},
      {"vertical flag -1", "1 \n1 -1 2 \n0/0 1/1\n"},
      {"one anchor", "1 \n1 0 1 \n0.5/0.5\n"},
      {"51 anchors", "1 \n1 0 51 \n0/0 1/1\n"},
      {"fewer anchors than counted", "1 \n1 0 3 \n0/0 1/1\n"},
      {"y of 1.2", "1 \n1 0 2 \n0/0 1/1.2\n"},
      {"negative x", "1 \n1 0 2 \n-0.1/0 1/1\n"},
      {"word for a number", "1 \n1 0 2 \n0/zero 1/1\n"},
      {"x not increasing", "1 \n1 0 3 \n0/0 0.6/0.5 0.4/0.6\n"},
      {"equal x values", "1 \n1 0 3 \n0/0 0.5/0.5 0.5/0.6\n"},
      {"overlong line", "1 \n1 0 2 \n0/0 1/1" + std::string(1200, ' ') + "0.5\n"},
  };
  MessageAnswerer answers;
  for (const Case &k : cases) {
    answers.texts.clear();
    // Each bad text, including the 1200 spaces that push a line far past the 750 bytes of a full
    // 50-anchor line, returns 1 and shows one message.
    EXPECT_EQ(load_text(ce_, k.text), 1) << k.why;
    EXPECT_EQ(answers.texts, std::vector<std::string>{"curve file is invalid"}) << k.why;
    // Even the texts with three curves or with none leave the curve count at 1 and curve 0
    // unchanged.
    EXPECT_EQ(ce_->curve_count, 1) << k.why;
    ASSERT_EQ(ce_->anchor_count[0], 3) << k.why;
    EXPECT_FLOAT_EQ(ce_->anchor_x[0][1], 0.5f) << k.why;
    EXPECT_FLOAT_EQ(ce_->anchor_y[0][1], 0.4f) << k.why;
  }
}

}  // namespace
