// Tests of the popup text window under a real X server: layout and
// buttons, hiding and freeing, plain-text writing, forwarders, the find
// dialog driven through the UI, closing, remembered size, command_popup.

#include "zapp/popup_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "text_reports.h"
#include "ui_driver.h"
#include "zapp/app.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Each test needs a display. TearDown walks `zdialog_list` from the end and frees every dialog
// still open, including those `command_popup` leaves for the user.
class PopupText : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(ui_init()) << "no display"; }
  void TearDown() override {
    // popups the tests leave behind (command_popup's belong to the user)
    for (int i = zdialog_count - 1; i >= 0; i--) {
      zdialog *zd = zdialog_list[i];
      zdialog_free(zd);
    }
    ui_run_for(0.05);
  }

  // Gives "<null>" for a missing line so that it shows in the failure message. The copy is
  // released with `zmem_free`.
  static std::string line(zdialog *zd, int n) {
    char *text = popup_text_line_text(zd, n, 1);
    if (!text) return "<null>";
    std::string out = text;
    zmem_free(text);
    return out;
  }
  static int top_line(zdialog *zd) {
    // The -9 starting values show up plainly if `popup_text_visible_lines` leaves them unwritten.
    int top = -9, bottom = -9;
    popup_text_visible_lines(zd, top, bottom);
    return top;
  }
  static int bottom_line(zdialog *zd) {
    int top = -9, bottom = -9;
    popup_text_visible_lines(zd, top, bottom);
    return bottom;
  }
  // Finds the first open dialog with exactly this title; `command_popup` titles its popup with the
  // command.
  static zdialog *live_dialog(const char *title) {
    for (int i = 0; i < zdialog_count; i++)
      if (strcmp(zdialog_list[i]->title, title) == 0) return zdialog_list[i];
    return nullptr;
  }

  TempHome home;
};

TEST_F(PopupText, OpensWithTextAreaAndButtonsBottomRightCancelFrees) {
  // Opened without a header (0) and without a text function; the button labels end with nullptr.
  zdialog *zd = popup_text_open("popup layout", nullptr, 400, 300, 0, nullptr, "Find", "Cancel", nullptr);
  GtkWindow *window = ui_find_window("popup layout");
  ASSERT_NE(window, nullptr);
  UI_WAIT_FOR(gtk_widget_get_mapped(GTK_WIDGET(window)));
  GtkWidget *text = zdialog_widget(zd, "text");
  ASSERT_TRUE(GTK_IS_TEXT_VIEW(text));
  EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(text)));
  EXPECT_EQ(zdialog_widget(zd, "header"), nullptr);

  GtkWidget *find = ui_find_button(GTK_WIDGET(window), "Find");
  GtkWidget *cancel = ui_find_button(GTK_WIDGET(window), "Cancel");
  ASSERT_NE(find, nullptr);
  ASSERT_NE(cancel, nullptr);
  // Lets the layout finish before positions are read.
  ui_run_for(0.1);
  int width = gtk_widget_get_allocated_width(GTK_WIDGET(window));
  int fx = 0, fy = 0, cx = 0, cy = 0, tx = 0, ty = 0;
  gtk_widget_translate_coordinates(find, GTK_WIDGET(window), 0, 0, &fx, &fy);
  gtk_widget_translate_coordinates(cancel, GTK_WIDGET(window), 0, 0, &cx, &cy);
  // Maps the text area's bottom-left corner into window coordinates, so buttons can be checked as
  // lying below it.
  gtk_widget_translate_coordinates(text, GTK_WIDGET(window), 0, gtk_widget_get_allocated_height(text), &tx, &ty);
  EXPECT_GT(fx, width / 2);          // pushed to the right
  EXPECT_GT(cx, fx);                 // in the order given
  EXPECT_GE(fy, ty);                 // below the text
  EXPECT_GE(cx + gtk_widget_get_allocated_width(cancel), width - 20);   // at the right edge

  ui_click(cancel);
  UI_WAIT_FOR(!zdialog_valid_quiet(zd));
  EXPECT_EQ(ui_find_window("popup layout"), nullptr);
}

// Escape and OK only hide the window; the dialog stays valid and `zdialog_show` brings it back.
TEST_F(PopupText, EscapeAndOkHideTheWindowWithoutFreeingIt) {
  zdialog *zd = popup_text_open("popup hide", nullptr, 300, 200, 0, nullptr, "OK", nullptr);
  GtkWindow *window = ui_find_window("popup hide");
  ASSERT_NE(window, nullptr);
  UI_WAIT_FOR(gtk_widget_get_mapped(GTK_WIDGET(window)));
  ui_key(zdialog_widget(zd, "text"), GDK_KEY_Escape);
  UI_WAIT_FOR(!gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_TRUE(zdialog_valid_quiet(zd));

  zdialog_show(zd, 1);
  UI_WAIT_FOR(gtk_widget_get_mapped(GTK_WIDGET(window)));
  ui_click(ui_find_button(GTK_WIDGET(window), "OK"));
  UI_WAIT_FOR(!gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_TRUE(zdialog_valid_quiet(zd));
  zdialog_free(zd);
}

// Unlike Escape and OK, a close by the window manager frees the dialog.
TEST_F(PopupText, WindowManagerCloseFreesThePopup) {
  zdialog *zd = popup_text_open("popup wm close", nullptr, 300, 200, 0, nullptr, nullptr);
  GtkWindow *window = ui_find_window("popup wm close");
  ASSERT_NE(window, nullptr);
  UI_WAIT_FOR(gtk_widget_get_mapped(GTK_WIDGET(window)));
  ui_wm_close(window);
  UI_WAIT_FOR(!zdialog_valid_quiet(zd));
}

TEST_F(PopupText, WrittenTextIsPlainTextAndTheHeaderShowsWhenWritten) {
  // Opened with 1 in the header argument, so a header widget exists but starts hidden.
  zdialog *zd = popup_text_open("popup percent", nullptr, 400, 300, 1, nullptr, nullptr);
  GtkWidget *header = zdialog_widget(zd, "header");
  ASSERT_NE(header, nullptr);
  ui_run_for(0.05);
  EXPECT_FALSE(gtk_widget_get_visible(header));
  // Every text goes in as a "%s" argument: a `%` inside it is shown as written and never read
  // again as a format.
  popup_text_header(zd, 1, "%s", "done: 100 %d %s %n");
  EXPECT_TRUE(gtk_widget_get_visible(header));
  char *header_text = textwin_line_text(header, 0, 0);
  EXPECT_STREQ(header_text, "done: 100 %d %s %n");
  zmem_free(header_text);

  popup_text_append(zd, 0, "%s\n", "a 100 % b");
  popup_text_append_scroll(zd, 1, "%s\n", "c %s d");
  popup_text_insert(zd, 0, -1, "%s\n", "first %x");
  popup_text_replace(zd, 0, -1, "%d %%s\n", 7);
  EXPECT_EQ(line(zd, 0), "first %x");
  EXPECT_EQ(line(zd, 1), "a 100 % b");
  EXPECT_EQ(line(zd, 2), "7 %s");
  EXPECT_EQ(line(zd, 3), "");
  zdialog_free(zd);
}

// On a popup opened without a header, the header call is logged as a bad widget name and the body
// is left as it was.
TEST_F(PopupText, HeaderWithoutHeaderLineIsLoggedAndIgnored) {
  zdialog *zd = popup_text_open("popup no header", nullptr, 300, 200, 0, nullptr, nullptr);
  popup_text_append(zd, 0, "body\n");
  testing::internal::CaptureStdout();
  popup_text_header(zd, 0, "title\n");
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("*** zdialog bad widget name header"));
  EXPECT_EQ(line(zd, 0), "body");
  EXPECT_EQ(line(zd, 1), "");
  zdialog_free(zd);
}

// Each written line is cut to at most 998 bytes, never in the middle of a UTF-8 character.
TEST_F(PopupText, LongTextIsCutTo998BytesOfWholeCharacters) {
  zdialog *zd = popup_text_open("popup cut", nullptr, 300, 200, 0, nullptr, nullptr);
  popup_text_append(zd, 0, "%s", std::string(1500, 'x').c_str());
  EXPECT_EQ(line(zd, 0).size(), 998u);
  popup_text_clear(zd);
  std::string text = "a";
  // "a" plus 600 two-byte characters: the character that starts at byte 997 would end past byte
  // 998, so the cut falls back to 997 bytes, which is "a" plus 498 characters.
  for (int i = 0; i < 600; i++) text += "\xc3\xa9";   // byte 998 falls inside a character
  popup_text_append(zd, 0, "%s", text.c_str());
  std::string got = line(zd, 0);
  EXPECT_EQ(got.size(), 997u);
  EXPECT_TRUE(g_utf8_validate(got.c_str(), -1, nullptr));
  zdialog_free(zd);
}

TEST_F(PopupText, ForwardersReachTheTextWidget) {
  zdialog *zd = popup_text_open("popup forwarders", nullptr, 300, 200, 0, nullptr, nullptr);
  GtkWidget *text = zdialog_widget(zd, "text");
  for (const char *s : {"zero\n", "one two\n", "two\n", "three\n"}) popup_text_append(zd, 0, "%s", s);
  // Four lines, each ending in a newline, make five lines; the last one is empty.
  EXPECT_EQ(textwin_line_count(text), 5);
  // Matching ignores case, since "TWO" finds lines written in lower case.
  EXPECT_EQ(popup_text_find(zd, "TWO", 2), 2);
  EXPECT_EQ(popup_text_find(zd, "TWO", 3), 1);
  char end = 0;
  // Position 5 on "one two" is inside "two". The word runs to the next delimiter, and the
  // delimiter that ended it, '\n', is handed back in `end`.
  char *word = popup_text_word_at(zd, 1, 5, " \n", end);
  ASSERT_NE(word, nullptr);
  EXPECT_STREQ(word, "two");
  EXPECT_EQ(end, '\n');
  zmem_free(word);
  popup_text_delete(zd, 0);
  EXPECT_EQ(line(zd, 0), "one two");
  popup_text_clear_from(zd, 2);
  EXPECT_EQ(textwin_line_count(text), 3);
  popup_text_highlight_line(zd, 1);
  GtkTextIter a, b;
  ASSERT_TRUE(gtk_text_buffer_get_selection_bounds(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), &a, &b));
  EXPECT_EQ(gtk_text_iter_get_line(&a), 1);
  popup_text_highlight_word(zd, 0, 4, 3);
  ASSERT_TRUE(gtk_text_buffer_get_selection_bounds(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), &a, &b));
  EXPECT_EQ(gtk_text_iter_get_offset(&a), 4);
  EXPECT_EQ(gtk_text_iter_get_offset(&b), 7);
  popup_text_bold_word(zd, 0, 0, 3);
  popup_text_underline_word(zd, 0, 0, 3);
  // The bold, underline and font calls are only checked to run on this popup.
  popup_text_font_attributes(zd);
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
  // -1 places the image at the very start of the buffer, as the start iterator shows.
  popup_text_insert_image(zd, -1, pixbuf);
  g_object_unref(pixbuf);
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), &start);
  EXPECT_NE(gtk_text_iter_get_pixbuf(&start), nullptr);
  popup_text_clear(zd);
  EXPECT_EQ(textwin_line_count(text), 1);
  zdialog_free(zd);
}

TEST_F(PopupText, ScrollingForwarders) {
  zdialog *zd = popup_text_open("popup scroll", nullptr, 300, 200, 0, nullptr, nullptr);
  // 100 lines plus the empty end. "Bottom at least 98" allows the last line to be only partly
  // visible.
  for (int i = 0; i < 100; i++) popup_text_append(zd, 0, "line %d\n", i);
  popup_text_scroll_top(zd, 40);
  UI_WAIT_FOR(top_line(zd) == 40);
  popup_text_top(zd);
  UI_WAIT_FOR(top_line(zd) == 0);
  popup_text_bottom(zd);
  UI_WAIT_FOR(bottom_line(zd) >= 98);
  // 0 scrolls to the top and -1 to the end.
  popup_text_scroll(zd, 0);
  UI_WAIT_FOR(top_line(zd) == 0);
  popup_text_scroll(zd, -1);
  UI_WAIT_FOR(bottom_line(zd) >= 98);
  zdialog_free(zd);
}

// ---- caller's buttons and keys ----------------------------------------------

TEST_F(PopupText, CallerButtonsAndKeysReachTheTextFunction) {
  text_reports.clear();
  // The caller's buttons and keys go to the text function. A button reports line -1 and position
  // -1, with the first letter of its label as the key.
  zdialog *zd = popup_text_open("popup buttons", nullptr, 300, 200, 0, record_text_report, "Next", "Cancel", nullptr);
  GtkWindow *window = ui_find_window("popup buttons");
  ASSERT_NE(window, nullptr);
  UI_WAIT_FOR(gtk_widget_get_mapped(GTK_WIDGET(window)));
  EXPECT_EQ(zd->text_func, record_text_report);
  ui_click(ui_find_button(GTK_WIDGET(window), "Next"));
  UI_WAIT_FOR(!text_reports.empty());
  EXPECT_EQ(text_reports[0].widget, zdialog_widget(zd, "text"));
  EXPECT_EQ(text_reports[0].line, -1);
  EXPECT_EQ(text_reports[0].position, -1);
  EXPECT_EQ(text_reports[0].key, 'N');
  // Focus goes to the text view so the key press is delivered there.
  gtk_widget_grab_focus(zdialog_widget(zd, "text"));
  ui_key(zdialog_widget(zd, "text"), GDK_KEY_q);
  UI_WAIT_FOR(text_reports.size() == 2);
  EXPECT_EQ(text_reports[1].key, GDK_KEY_q);
  zdialog_free(zd);
}

// ---- find dialog -------------------------------------------------------------

// Presses a button as its click would, without the pointer: a click through
// the X server can land beside a window that is still being placed.
void press_button(GtkWidget *button) {
  // An ASSERT here ends only this helper.
  ASSERT_NE(button, nullptr);
  gtk_button_clicked(GTK_BUTTON(button));
}

// Drives the modal find dialog from a timer, because the click on "Find"
// returns only when the find dialog has ended. Each step runs once its
// condition holds; a script that stalls for 15 s cancels the dialog so
// the test never hangs.
struct FindScript {
  struct Step {
    std::function<bool()> ready;   // may run the step now
    std::function<void()> act;
  };
  std::vector<Step> steps;
  size_t next = 0;
  int stalled_ticks = 0;
  bool stalled = false;
  guint source = 0;

  // Ticks every 50 ms; 300 ticks without progress make the 15 s limit.
  void start() { source = g_timeout_add(50, tick, this); }
  ~FindScript() {
    // Removes a timer still pending, so it never calls back into a destroyed script.
    if (source) g_source_remove(source);
  }
  static gboolean tick(gpointer data) {
    auto *self = static_cast<FindScript *>(data);
    if (self->next >= self->steps.size()) {
      // Zeroed so that the destructor does not remove a source that is already gone.
      self->source = 0;
      return G_SOURCE_REMOVE;
    }
    Step &step = self->steps[self->next];
    if (step.ready()) {
      self->next++;
      self->stalled_ticks = 0;
      step.act();
    } else if (++self->stalled_ticks > 300) {
      self->stalled = true;
      if (GtkWindow *find = ui_find_window("find text")) ui_key(GTK_WIDGET(find), GDK_KEY_Escape);
      // Jumping past the last step makes the next tick end the timer and skips all remaining
      // steps.
      self->next = self->steps.size();
    }
    return G_SOURCE_CONTINUE;
  }
};

TEST_F(PopupText, FindBringsMatchesToTheTopAndWraps) {
  zdialog *zd = popup_text_open("popup find", nullptr, 400, 220, 0, nullptr, "Find", "Cancel", nullptr);
  for (int i = 0; i < 80; i++) popup_text_append(zd, 0, i == 5 || i == 9 ? "line %d has the Needle\n" : "line %d\n", i);
  GtkWindow *window = ui_find_window("popup find");
  ASSERT_NE(window, nullptr);
  UI_WAIT_FOR(gtk_widget_get_mapped(GTK_WIDGET(window)));
  ASSERT_EQ(top_line(zd), 0);
  // The find dialog's entry starts with the text stored here.
  strcpy(last_find_text, "previous");

  std::vector<int> tops;          // top line after each press
  std::string initial_entry;      // what the entry showed at first
  bool open_after_miss = false;
  auto find_window = [] { return ui_find_window("find text"); };
  auto entry = [&] { return ui_find_all(GTK_WIDGET(find_window()), GTK_TYPE_ENTRY).at(0); };
  auto press = [&] { press_button(ui_find_button(GTK_WIDGET(find_window()), "Find")); };
  // `line` is captured by value because the predicate outlives this call; `zd` lives until the
  // test ends.
  auto settled_at = [&](int line) { return [&, line] { return top_line(zd) == line; }; };

  FindScript script;
  script.steps = {
      {[&] { return find_window() && gtk_widget_get_mapped(GTK_WIDGET(find_window())); },
       [&] {
         initial_entry = gtk_entry_get_text(GTK_ENTRY(entry()));
         gtk_entry_set_text(GTK_ENTRY(entry()), "needle");
         press();
       }},
      {settled_at(5), [&] { tops.push_back(top_line(zd)); press(); }},
      {settled_at(9), [&] { tops.push_back(top_line(zd)); press(); }},
      {settled_at(5),
       [&] {
         tops.push_back(top_line(zd));
         gtk_entry_set_text(GTK_ENTRY(entry()), "absent");
         press();
       }},
      {[] { return true; },
       [&] {
         ui_run_for(0.3);
         tops.push_back(top_line(zd));
         open_after_miss = find_window() != nullptr;
         // 45 characters typed, of which `last_find_text` keeps 39.
         gtk_entry_set_text(GTK_ENTRY(entry()), std::string(45, 'q').c_str());   // kept to 39 bytes
         press();
       }},
      {[] { return true; }, [&] { press_button(ui_find_button(GTK_WIDGET(find_window()), "Cancel")); }},
  };
  // Started before the click, so its ticks run inside the find dialog's own loop.
  script.start();
  UI_WAIT_FOR(gtk_widget_get_mapped(ui_find_button(GTK_WIDGET(window), "Find")));
  press_button(ui_find_button(GTK_WIDGET(window), "Find"));   // returns when the find dialog ends
  // Done when every step has run and the find window has closed.
  UI_WAIT_FOR(script.next >= script.steps.size() && !find_window());

  EXPECT_FALSE(script.stalled) << "find dialog script stalled at step " << script.next;
  EXPECT_EQ(initial_entry, "previous");
  // The fourth value is taken after the miss on "absent", so it stays 5.
  EXPECT_EQ(tops, (std::vector<int>{5, 9, 5, 5}));
  EXPECT_TRUE(open_after_miss);
  EXPECT_EQ(std::string(last_find_text), std::string(39, 'q'));
  EXPECT_TRUE(zdialog_valid_quiet(zd));
  zdialog_free(zd);
}

// ---- closing and remembered size -------------------------------------------

TEST_F(PopupText, CloseWithSecondsClosesLaterAndKeepsTheRecord) {
  zdialog *zd = popup_text_open("popup close later", nullptr, 300, 200, 0, nullptr, nullptr);
  popup_text_append(zd, 0, "kept\n");
  // With 1 second the dialog stays running and closes later, yet the dialog stays valid until it
  // is freed; with 0 it is freed at once.
  popup_text_close(zd, 1);
  EXPECT_TRUE(zd->running);
  UI_WAIT_FOR(!zd->running);
  EXPECT_TRUE(zdialog_valid_quiet(zd));
  EXPECT_EQ(ui_find_window("popup close later"), nullptr);
  zdialog_free(zd);

  zdialog *now = popup_text_open("popup close now", nullptr, 300, 200, 0, nullptr, nullptr);
  zdialog *copy = now;
  popup_text_close(now, 0);
  EXPECT_EQ(now, copy);   // the caller's pointer is not changed
  EXPECT_FALSE(zdialog_valid_quiet(copy));
}

TEST_F(PopupText, ReopenedPopupTakesItsLastPositionAndSize) {
  // A tolerance of 3 pixels allows for the window manager's placement.
  auto near = [](GtkWindow *window, int x, int y) {
    int wx = -1, wy = -1;
    gtk_window_get_position(window, &wx, &wy);
    return std::abs(wx - x) <= 3 && std::abs(wy - y) <= 3;
  };
  zdialog *zd = popup_text_open("popup remembered", nullptr, 300, 200, 0, nullptr, "Cancel", nullptr);
  GtkWindow *window = ui_find_window("popup remembered");
  ASSERT_NE(window, nullptr);
  UI_WAIT_FOR(gtk_widget_get_mapped(GTK_WIDGET(window)));
  gtk_window_resize(window, 520, 330);
  UI_WAIT_FOR(gtk_widget_get_allocated_width(GTK_WIDGET(window)) == 520);
  gtk_window_move(window, 160, 110);
  UI_WAIT_FOR(near(window, 160, 110));
  ui_click(ui_find_button(GTK_WIDGET(window), "Cancel"));
  UI_WAIT_FOR(!zdialog_valid_quiet(zd));

  // Asked for 300x200 but gets the size and place it had when it was closed.
  zd = popup_text_open("popup remembered", nullptr, 300, 200, 0, nullptr, nullptr);
  window = ui_find_window("popup remembered");
  ASSERT_NE(window, nullptr);
  UI_WAIT_FOR(gtk_widget_get_mapped(GTK_WIDGET(window)));
  ui_run_for(0.2);
  EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(window)), 520);
  EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(window)), 330);
  EXPECT_TRUE(near(window, 160, 110));
  zdialog_free(zd);
}

// ---- command_popup -------------------------------------------------------------

TEST_F(PopupText, CommandPopupShowsItsLinesUnderTheCommandTitle) {
  // The shell's printf writes "one", then "two" followed by a tab, then "three", each on its own
  // line.
  const char *command = "printf 'one\\ntwo\\t\\nthree\\n'";
  EXPECT_EQ(command_popup(command, 400, 200, nullptr, 1), 0);
  zdialog *zd = live_dialog(command);
  ASSERT_NE(zd, nullptr);
  EXPECT_NE(ui_find_window(command), nullptr);
  EXPECT_EQ(line(zd, 0), "one");
  EXPECT_EQ(line(zd, 1), "two");   // trailing control characters removed
  EXPECT_EQ(line(zd, 2), "three");
  EXPECT_EQ(line(zd, 3), "");
  EXPECT_NE(ui_find_button(GTK_WIDGET(zd->window), "Find"), nullptr);
  EXPECT_NE(ui_find_button(GTK_WIDGET(zd->window), "Cancel"), nullptr);
}

TEST_F(PopupText, CommandPopupShowsEveryLineAndFollowsOrReturnsToTop) {
  struct Case {
    int top;
  } cases[] = {{0}, {1}};
  for (const auto &c : cases) {
    const char *command = c.top ? "seq 1 4000" : "seq 1 4000 ";
    EXPECT_EQ(command_popup(command, 400, 200, nullptr, c.top), 0);
    zdialog *zd = live_dialog(command);
    ASSERT_NE(zd, nullptr);
    EXPECT_EQ(textwin_line_count(zdialog_widget(zd, "text")), 4001);
    EXPECT_EQ(line(zd, 0), "1");
    EXPECT_EQ(line(zd, 3999), "4000");
    if (c.top) UI_WAIT_FOR(top_line(zd) == 0);
    else UI_WAIT_FOR(bottom_line(zd) >= 3998);
  }
}

// Runs the loop until the popup's view has stopped moving (its scroll
// value unchanged for a few tenths of a second), so that scroll animations
// have ended; at most a few seconds.
void wait_view_settled(zdialog *zd) {
  GtkAdjustment *adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(zdialog_widget(zd, "text")));
  double last = -1;
  int still = 0;
  // Settled means 6 unchanged readings 0.05 s apart (0.3 s). It gives up after 100 readings (5 s).
  for (int i = 0; i < 100 && still < 6; i++) {
    ui_run_for(0.05);
    double value = gtk_adjustment_get_value(adjustment);
    still = value == last ? still + 1 : 0;
    last = value;
  }
}

// Desktops have GTK's animations on, under which the view scrolls
// smoothly; the popup must still end where it was asked to.
TEST_F(PopupText, CommandPopupEndsAtTheFirstLineOrTheLastWithAnimationsOn) {
  GtkSettings *settings = gtk_settings_get_default();
  // The setting is saved here and restored after the loop, since it is shared by the whole
  // process.
  gboolean animations = FALSE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
  for (int top : {1, 0}) {
    SCOPED_TRACE(top ? "top" : "end");
    const char *command = top ? "seq 1 300" : "seq 1 300 ";
    EXPECT_EQ(command_popup(command, 400, 200, nullptr, top), 0);
    zdialog *zd = live_dialog(command);
    ASSERT_NE(zd, nullptr);
    wait_view_settled(zd);
    if (top) EXPECT_EQ(top_line(zd), 0);
    else EXPECT_GE(bottom_line(zd), 299);
  }
  g_object_set(settings, "gtk-enable-animations", animations, nullptr);
}

// A real click on "Cancel" while the command is still writing: the command
// writes until the popup is gone (or gives up after many seconds), so the
// click must be served by command_popup's own event processing while the
// output streams.
TEST_F(PopupText, CommandPopupServesAClickWhileTheOutputStreams) {
  TempDir dir;
  std::string flag = dir / "flag", result = dir / "result";
  // The command writes 200 lines per round until the flag file exists, for at most 3000 rounds. It
  // then records "seen" if the flag appeared, or "never" if it gave up.
  std::string command = "i=0; while [ ! -e " + flag + " ] && [ $i -lt 3000 ]; do seq 1 200; sleep 0.005; i=$((i+1)); done; "
                        "if [ -e " + flag + " ]; then echo seen > " + result + "; else echo never > " + result + "; fi";
  struct Clicker {
    std::string command, flag;
    bool clicked = false, gone = false;
    static gboolean tick(gpointer data) {
      auto *self = static_cast<Clicker *>(data);
      zdialog *zd = live_dialog(self->command.c_str());
      // The flag is written only after the popup is gone, so "seen" in the result proves the click
      // was served while the command was still writing.
      if (self->clicked && !zd) {   // the click was served: let the command end
        write_file(self->flag, "x");
        self->gone = true;
        return G_SOURCE_REMOVE;
      }
      // Waits for at least 2000 lines, so the output is surely still streaming when the click
      // comes.
      if (!zd || self->clicked || textwin_line_count(zdialog_widget(zd, "text")) < 2000) return G_SOURCE_CONTINUE;
      // the pointer is moved and clicked by a separate program, so the
      // press arrives through the X server while command_popup runs
      int x = 0, y = 0;
      if (!ui_screen_centre(zdialog_widget(zd, "Cancel"), x, y)) return G_SOURCE_CONTINUE;
      std::string click = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
      // `clicked` is set only if the spawn succeeded, so a failed spawn is tried again on the next
      // tick.
      self->clicked = g_spawn_command_line_async(click.c_str(), nullptr);
      return G_SOURCE_CONTINUE;
    }
  } clicker{command, flag};
  guint source = g_timeout_add(20, Clicker::tick, &clicker);
  EXPECT_EQ(command_popup(command.c_str(), 400, 300, nullptr, 0), 0);
  // The clicker lives on the stack; a timer still pending is removed here.
  if (!clicker.gone) g_source_remove(source);
  EXPECT_TRUE(clicker.clicked);
  EXPECT_TRUE(clicker.gone) << "the click was not served while the command ran";
  EXPECT_EQ(read_file(result), "seen\n");
}

TEST_F(PopupText, CommandPopupKeepsLineEndsOfLongLines) {
  // Lines of 998 bytes come whole from the command's output, but the
  // popup's text buffer holds only 997 with the line end: each is shown in
  // two pieces, both ending their line, and a character is never split.
  std::string command = "printf '%0998d\\nnext\\n' 0; printf '\\303\\251%.0s' $(seq 1 499); echo; echo last";
  EXPECT_EQ(command_popup(command.c_str(), 400, 200, nullptr, 0), 0);
  zdialog *zd = live_dialog(command.c_str());
  ASSERT_NE(zd, nullptr);
  // 998 zeros are shown as 997, then "0" on the next line. 499 two-byte characters (998 bytes)
  // become 498 characters (996 bytes), then one on the next line.
  EXPECT_EQ(line(zd, 0), std::string(997, '0'));
  EXPECT_EQ(line(zd, 1), "0");
  EXPECT_EQ(line(zd, 2), "next");
  std::string e_acute = "\xc3\xa9";
  std::string expected;
  for (int i = 0; i < 498; i++) expected += e_acute;
  EXPECT_EQ(line(zd, 3), expected);
  EXPECT_EQ(line(zd, 4), e_acute);
  EXPECT_EQ(line(zd, 5), "last");
}

// The command waits for a file that only a GTK timer creates: it can
// finish only if the user interface runs while the command is silent.
TEST_F(PopupText, CommandPopupKeepsTheInterfaceAliveWhileTheCommandIsSilent) {
  TempDir dir;
  std::string flag = dir / "flag";
  // The command waits up to 400 × 0.05 s = 20 s for the flag, which the 300 ms timer creates.
  std::string command = "i=0; while [ ! -e " + flag +
                        " ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; "
                        "[ -e " + flag + " ] && echo seen || echo never";
  struct Timer {
    std::string path;
    static gboolean fire(gpointer data) {
      write_file(static_cast<Timer *>(data)->path, "x");
      return G_SOURCE_REMOVE;
    }
  } timer{flag};
  g_timeout_add(300, Timer::fire, &timer);
  EXPECT_EQ(command_popup(command.c_str(), 400, 200, nullptr, 0), 0);
  zdialog *zd = live_dialog(command.c_str());
  ASSERT_NE(zd, nullptr);
  // "seen" shows the GTK timer ran while `command_popup` was waiting on the silent command.
  EXPECT_EQ(line(zd, 0), "seen");
}

TEST_F(PopupText, CommandPopupCancelledWhileRunningDropsTheRest) {
  // "Cancel" is pressed by a timer once the first line is shown
  struct Canceller {
    bool done = false;
    static gboolean tick(gpointer data) {
      auto *self = static_cast<Canceller *>(data);
      for (int i = 0; i < zdialog_count; i++) {
        zdialog *zd = zdialog_list[i];
        // Matches the command's first 11 characters, "echo first;".
        if (strncmp(zd->title, "echo first;", 11) != 0) continue;
        char *first = popup_text_line_text(zd, 0, 1);
        bool ready = first && strcmp(first, "first") == 0;
        zmem_free(first);
        if (!ready) return G_SOURCE_CONTINUE;
        gtk_button_clicked(GTK_BUTTON(zdialog_widget(zd, "Cancel")));
        self->done = true;
        return G_SOURCE_REMOVE;
      }
      return G_SOURCE_CONTINUE;
    }
  } canceller;
  guint source = g_timeout_add(50, Canceller::tick, &canceller);
  const char *command = "echo first; sleep 1; seq 1 50";
  testing::internal::CaptureStdout();
  // Cancelled while running, the call still returns 0 and logs the command. The check for
  // "invalid" in the log shows the rest of the output was dropped without touching the freed
  // popup.
  int status = command_popup(command, 400, 200, nullptr, 1);
  std::string log = testing::internal::GetCapturedStdout();
  // The canceller is on the stack; its timer is removed here if it has not already ended itself.
  if (!canceller.done) g_source_remove(source);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(canceller.done);
  EXPECT_EQ(live_dialog(command), nullptr);
  EXPECT_THAT(log, Not(HasSubstr("invalid")));
  EXPECT_THAT(log, HasSubstr("run command: echo first; sleep 1; seq 1 50 \n"));
}

}  // namespace
