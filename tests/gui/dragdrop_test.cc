// Drag and drop for real under an X server: a pointer drag (xdotool) from a
// source widget to a target widget of one test window, checking what the
// target function receives; motion and leave reports; a source that
// cancels. Plus the URI decoding on its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/dragdrop.h"
#include "zapp/runtime.h"

namespace {

TEST(UriUnescape, Table) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"a%2Fb%41", "a/bA"},
      {"plain text", "plain text"},
      {"My%20Photos", "My Photos"},
      {"%e2%82%ac", "\xe2\x82\xac"},
      {"100%", "100%"},        // '%' at the end stays
      {"%4", "%4"},            // one digit only
      {"%zz%41", "%zzA"},      // not hexadecimal
      {"a%00b", "a%00b"},      // a NUL would cut the path
      {"", ""},
  };
  for (const Case &c : cases) {
    char *got = uri_unescape(c.in);
    EXPECT_STREQ(got, c.out) << c.in;
    zmem_free(got);
  }
}

TEST(HexDigitValue, Table) {
  const std::string digits = "0123456789ABCDEFabcdef";
  const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  for (size_t i = 0; i < digits.size(); i++) EXPECT_EQ(hex_digit_value(digits[i]), values[i]) << digits[i];
  for (char c : std::string("gG /:@`\x7f")) EXPECT_EQ(hex_digit_value(c), -1) << c;
}

struct Report {
  int x, y;
  bool has_text;
  std::string text;
};
std::vector<Report> reports;
const char *source_answer = nullptr;
int source_calls = 0;

char *source_function() {
  source_calls++;
  return const_cast<char *>(source_answer);
}

void target_function(int x, int y, char *text) {
  reports.push_back({x, y, text != nullptr, text ? text : ""});
  zmem_free(text);
}

// A slow pointer drag across the window in small steps, so that every
// widget on the way sees the drag pass (the driver's ui_drag takes four
// big steps, enough to drop but not to cross a widget on the way).
void slow_drag(GtkWidget *from, int dx) {
  GdkWindow *top = gtk_widget_get_window(gtk_widget_get_toplevel(from));
  GtkAllocation a;
  gtk_widget_get_allocation(from, &a);
  int ox = 0, oy = 0, x = 0, y = 0;
  gdk_window_get_origin(top, &ox, &oy);
  gtk_widget_translate_coordinates(from, gtk_widget_get_toplevel(from), a.width / 2, a.height / 2, &x, &y);
  auto step = [](const std::string &args) {
    if (!xdotool(args)) ADD_FAILURE() << "xdotool " << args;
    ui_run_for(0.05);
  };
  step("mousemove " + std::to_string(ox + x) + " " + std::to_string(oy + y));
  step("mousedown 1");
  for (int moved = 10; moved <= dx; moved += 10)
    step("mousemove " + std::to_string(ox + x + moved) + " " + std::to_string(oy + y));
  step("mouseup 1");
}

class DragAndDrop : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no X display";
    reports.clear();
    source_calls = 0;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "dnd test");
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 20);
    gtk_container_add(GTK_CONTAINER(window_), box);
    source_ = gtk_button_new_with_label("drag me");
    target_ = gtk_button_new_with_label("drop here");
    beyond_ = gtk_label_new("elsewhere");
    for (GtkWidget *w : {source_, target_, beyond_}) {
      gtk_widget_set_size_request(w, 120, 120);
      gtk_box_pack_start(GTK_BOX(box), w, FALSE, FALSE, 0);
    }
    dnd_source_setup(source_, source_function);
    dnd_dest_setup(target_, target_function);
    gtk_widget_show_all(window_);
    UI_WAIT_FOR(gtk_widget_get_mapped(target_));
    ui_run_for(0.3);  // placed by the window manager
  }
  void TearDown() override {
    gtk_widget_destroy(window_);
    ui_run_for(0.1);
  }
  // Horizontal distance between the centres of two widgets of the window.
  int distance(GtkWidget *from, GtkWidget *to) {
    GtkAllocation a, b;
    gtk_widget_get_allocation(from, &a);
    gtk_widget_get_allocation(to, &b);
    return (b.x + b.width / 2) - (a.x + a.width / 2);
  }
  bool dropped() const {
    for (const Report &r : reports)
      if (r.has_text) return true;
    return false;
  }
  GtkWidget *window_ = nullptr, *source_ = nullptr, *target_ = nullptr, *beyond_ = nullptr;
};

TEST_F(DragAndDrop, FileUriArrivesAsPlainPath) {
  source_answer = "file:///home/u/My%20Photos/a.jpg\r\n";
  ui_drag(source_, distance(source_, target_), 0);
  ASSERT_TRUE(ui_run_until([&] { return dropped(); }, 10)) << "no drop reached the target";
  const Report &drop = reports.back();
  EXPECT_TRUE(drop.has_text);
  EXPECT_EQ(drop.text, "/home/u/My Photos/a.jpg");
  EXPECT_GT(drop.x, 0);
  EXPECT_GT(drop.y, 0);
  bool moved = false;
  for (const Report &r : reports)
    if (!r.has_text && (r.x || r.y)) moved = true;
  EXPECT_TRUE(moved) << "motion over the target is reported with null text";
  EXPECT_GE(source_calls, 2) << "asked at the start and for the data";
}

TEST_F(DragAndDrop, PlainTextArrivesUnchanged) {
  source_answer = "hello";
  ui_drag(source_, distance(source_, target_), 0);
  ASSERT_TRUE(ui_run_until([&] { return dropped(); }, 10));
  EXPECT_EQ(reports.back().text, "hello");
}

TEST_F(DragAndDrop, LeavingTheTargetIsReported) {
  source_answer = "hello";
  slow_drag(source_, distance(source_, beyond_));
  ui_run_for(0.5);
  EXPECT_FALSE(dropped());
  ASSERT_FALSE(reports.empty()) << "the drag crossed the target";
  const Report &last = reports.back();
  EXPECT_EQ(last.x, 0);
  EXPECT_EQ(last.y, 0);
  EXPECT_FALSE(last.has_text);
}

TEST_F(DragAndDrop, CancellingSourceReachesNoTarget) {
  source_answer = nullptr;
  testing::internal::CaptureStdout();
  ui_drag(source_, distance(source_, target_), 0);
  ui_run_for(1.0);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(dropped()) << "a failed transfer must not be reported as a drop";
  size_t first = log.find("drag canceled \n");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("drag canceled \n", first + 1), std::string::npos) << "again when the data is asked for";
}

}  // namespace
