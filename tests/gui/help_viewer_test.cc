// Tests of the help viewer under a real X server, on small documents made
// here (one per rule of the format) and on the shipped user guide: shown
// lines, fonts and underlines at their byte positions, images, topics,
// reuse of the window, links, the history, keys and web addresses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/popup_text.h"
#include "zapp/textwin.h"
#include "zapp/viewers.h"
#include "viewers/help_viewer_internal.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Fixture for tests that run in the test process itself. SetUp points the viewer's data and image
// folders at a temporary folder and writes a small picture there. TearDown frees every dialog. The
// helpers read back what the text widget shows, per line and per byte.
class HelpViewer : public testing::Test {
protected:
  void SetUp() override {
    // Unlike the other fixtures, a missing display fails the test here instead of skipping it.
    ASSERT_TRUE(ui_init()) << "no display";
    // show() writes documents into docs_, and "+image:" names are looked up in the same folder, so
    // both folders point there.
    snprintf(data_folder, sizeof data_folder, "%s", docs_.path().c_str());
    snprintf(image_folder, sizeof image_folder, "%s", docs_.path().c_str());
    // A 6 by 5 RGB picture without alpha, filled with one colour; the documents' "+image:a.png"
    // entries load it.
    GdkPixbuf *image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 6, 5);
    gdk_pixbuf_fill(image, 0x2080c0ff);
    gdk_pixbuf_save(image, (docs_ / "a.png").c_str(), "png", nullptr, nullptr);
    g_object_unref(image);
    // The history, its index and the current line are globals that outlive a test; zeroing them
    // lets the history test count its jumps from a known start.
    for (int &entry : help_history) entry = 0;
    help_history_index = 0;
    help_current_line = 0;
  }

  void TearDown() override {
    // Frees from the highest index down, so the remaining entries are still reached if
    // zdialog_free takes its dialog out of zdialog_list.
    for (int i = zdialog_count - 1; i >= 0; i--) {
      zdialog *zd = zdialog_list[i];
      zdialog_free(zd);
    }
    // Lets GTK handle the events left by the freed windows before the next test shows its own.
    ui_run_for(0.05);
  }

  // Writes the document `name` and shows it; returns its text widget once
  // the window is on the screen.
  GtkWidget *show(const char *name, const std::string &text, const char *topic = nullptr) {
    // Each call overwrites the file, but a window that is still alive keeps the text it read
    // earlier (see the reuse test).
    write_file(docs_ / name, text);
    return show_again(name, topic);
  }

  // Returns nullptr when no window has the document's name as its title, or when help_window is
  // not a valid dialog of that name. It waits for the window to be mapped, so that scrolling, line
  // positions and screen coordinates hold.
  GtkWidget *show_again(const char *name, const char *topic = nullptr) {
    show_help_doc(nullptr, name, topic);
    GtkWindow *window = ui_find_window(name);
    if (!window || !zdialog_valid_quiet(help_window, name)) return nullptr;
    ui_run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); });
    return zdialog_widget(help_window, "text");
  }

  // Gives "<null>" for a line that cannot be read, so a comparison fails with readable output.
  static std::string line(GtkWidget *text, int n) {
    char *s = textwin_line_text(text, n, 1);
    if (!s) return "<null>";
    std::string out = s;
    zmem_free(s);
    return out;
  }

  // `byte` is a byte index within the line, not a character count; it must fall on the start of a
  // character.
  static GtkTextIter at(GtkWidget *text, int line, int byte) {
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_line_index(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), &iter, line, byte);
    return iter;
  }

  // Whether a tag at that place shows bold, or underlines.
  static bool bold_at(GtkWidget *text, int line, int byte) {
    GtkTextIter iter = at(text, line, byte);
    bool bold = false;
    GSList *tags = gtk_text_iter_get_tags(&iter);
    for (GSList *t = tags; t; t = t->next) {
      gboolean set = FALSE;
      int weight = 0;
      g_object_get(t->data, "weight-set", &set, "weight", &weight, nullptr);
      if (set && weight >= PANGO_WEIGHT_BOLD) bold = true;
    }
    g_slist_free(tags);
    return bold;
  }

  // Only a single underline counts; other underline styles read as not underlined.
  static bool underlined_at(GtkWidget *text, int line, int byte) {
    GtkTextIter iter = at(text, line, byte);
    bool underlined = false;
    GSList *tags = gtk_text_iter_get_tags(&iter);
    for (GSList *t = tags; t; t = t->next) {
      gboolean set = FALSE;
      PangoUnderline underline = PANGO_UNDERLINE_NONE;
      g_object_get(t->data, "underline-set", &set, "underline", &underline, nullptr);
      if (set && underline == PANGO_UNDERLINE_SINGLE) underlined = true;
    }
    g_slist_free(tags);
    return underlined;
  }

  // Byte ranges [from, to) of `line` whose every byte passes `test`, as "from-to ".
  static std::string runs(GtkWidget *text, int n, bool (*test)(GtkWidget *, int, int)) {
    std::string s = line(text, n), out;
    int start = -1;
    bool on = false;
    for (int i = 0; i <= static_cast<int>(s.size()); i++) {
      bool continuation = i < static_cast<int>(s.size()) && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
      if (!continuation) on = i < static_cast<int>(s.size()) && test(text, n, i);
      if (on && start < 0) start = i;
      if (!on && start >= 0) {
        out += std::to_string(start) + "-" + std::to_string(i) + " ";
        start = -1;
      }
    }
    return out;
  }

  // Steps one character at a time from the start of line n and counts characters that are
  // pictures. It stops at the next line or at the end of the buffer.
  static int images_on(GtkWidget *text, int n) {
    GtkTextIter iter = at(text, n, 0);
    int count = 0;
    while (gtk_text_iter_get_line(&iter) == n && !gtk_text_iter_is_end(&iter)) {
      if (gtk_text_iter_get_pixbuf(&iter)) count++;
      gtk_text_iter_forward_char(&iter);
    }
    return count;
  }

  static int top(GtkWidget *text) {
    int t = -1, b = -1;
    textwin_visible_lines(text, t, b);
    return t;
  }
  static int bottom(GtkWidget *text) {
    int t = -1, b = -1;
    textwin_visible_lines(text, t, b);
    return b;
  }

  // A click as the text widget reports it: line and character position.
  static void click(GtkWidget *text, int line, int character) { help_event(text, line, character, -1); }

  TempDir docs_;
  TempHome home_;
};

const char *example = "Installing\n"
                      "  Press \\binstall\\b, then see \\>Removing\\>.\n"
                      "  +image:a.png +image:a.png\n"
                      "Removing\n"
                      "EOF\n";

// Four document lines and then an empty last line: the EOF line itself is not shown.
TEST_F(HelpViewer, ShowsTheExampleDocument) {
  GtkWidget *text = show("example", example);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(textwin_line_count(text), 5);
  EXPECT_EQ(line(text, 0), "Installing ");
  EXPECT_EQ(line(text, 1), "  Press install, then see Removing. ");
  // The image line shows none of its text, only its two pictures, each after three blanks.
  EXPECT_EQ(line(text, 2), "      ");  // three blanks before each image
  EXPECT_EQ(images_on(text, 2), 2);
  EXPECT_EQ(line(text, 3), "Removing ");
  EXPECT_EQ(line(text, 4), "");

  // A topic line is bold over its whole text, its trailing blank included: "Installing " is 11
  // bytes, hence 0-11.
  EXPECT_EQ(runs(text, 0, bold_at), "0-11 ");  // a topic line is bold, its blank too
  EXPECT_EQ(runs(text, 1, bold_at), "8-15 ");
  EXPECT_EQ(runs(text, 1, underlined_at), "26-34 ");
  EXPECT_EQ(runs(text, 3, bold_at), "0-9 ");
  ASSERT_EQ(help_links.size(), 1u);
  EXPECT_EQ(help_links[0].target, 3);
}

// One rule of the document format: a single-line or two-line document and what the checked window
// line must show. Runs use the "from-to " form of runs().
struct RuleCase {
  const char *document;
  int line;               // window line checked
  const char *shown;      // its text, line end removed
  const char *bold;       // bold byte runs
  const char *underlined; // underlined byte runs
};

// Uses the HelpViewer setup and helpers, with one RuleCase per test instance.
class HelpViewerRule : public HelpViewer, public testing::WithParamInterface<RuleCase> {};

TEST_P(HelpViewerRule, ShownLineAndMarks) {
  const RuleCase &c = GetParam();
  GtkWidget *text = show("rule", c.document);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(line(text, c.line), c.shown);
  EXPECT_EQ(runs(text, c.line, bold_at), c.bold);
  EXPECT_EQ(runs(text, c.line, underlined_at), c.underlined);
}

// Traced cases. A doubled backslash vanishes entirely. "\\x" at the line start makes the line
// plain text and is itself dropped. An underline or link left open: the underline runs to the text
// end (2-16) and the link is not underlined. A trailing lone backslash leaves a blank. Two-byte
// characters shift the bold "x" to bytes 8-9. An invalid byte shows as "?". A line starting with a
// non-ASCII capital is not a topic.
INSTANTIATE_TEST_SUITE_P(
    Format, HelpViewerRule,
    testing::Values(
        RuleCase{"  a \\bbold\\b word\n", 0, "  a bold word ", "4-8 ", ""},
        RuleCase{"  one \\\\ two\n", 0, "  one  two ", "", ""},                 // doubled backslash
        RuleCase{"\\xnot a topic\n", 0, "not a topic ", "", ""},              // text, not a topic
        RuleCase{"Topic\n  \\_under\\_ and \\>Topic\\>\n", 1, "  under and Topic ", "", "2-7 12-17 "},
        RuleCase{"  \\_open underline\n", 0, "  open underline ", "", "2-16 "},
        RuleCase{"  \\>open link\n", 0, "  open link ", "", ""},
        RuleCase{"  trailing \\", 0, "  trailing  ", "", ""},
        RuleCase{"  \xc3\xa9t\xc3\xa9 \\bx\\b\n", 0, "  \xc3\xa9t\xc3\xa9 x ", "8-9 ", ""},
        RuleCase{"  bad \xff\n", 0, "  bad ? ", "", ""},
        RuleCase{"\xc3\x89t\xc3\xa9\n", 0, "\xc3\x89t\xc3\xa9 ", "", ""}));  // not a topic: no bold

TEST_F(HelpViewer, ImageLineShowsOnlyItsImages) {
  // The missing picture is reported on standard output, so that output is captured around show().
  testing::internal::CaptureStdout();
  GtkWidget *text = show("images", "  see +image:a.png\n  +image: a.png +image:missing.png \nEnd\n");
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(line(text, 0), "   ");
  EXPECT_EQ(images_on(text, 0), 1);
  EXPECT_EQ(line(text, 1), "      ");
  EXPECT_EQ(images_on(text, 1), 1);
  EXPECT_EQ(line(text, 2), "End ");
  EXPECT_THAT(log, HasSubstr("cannot load image file: missing.png \n"));
}

// Ten shown lines plus the empty last one. Nothing after EOF is read, not even the "After" line,
// so no topic is registered.
TEST_F(HelpViewer, EofLineEndsTheDocument) {
  std::string doc;
  for (int i = 0; i < 10; i++) doc += "  line " + std::to_string(i) + "\n";
  doc += "EOF\n  after\nAfter\n";
  GtkWidget *text = show("eof", doc);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(textwin_line_count(text), 11);
  EXPECT_EQ(line(text, 9), "  line 9 ");
  EXPECT_EQ(line(text, 10), "");
  EXPECT_TRUE(help_topics.empty());
}

// A document of `topics` topics of `block` lines each, so topic k is at
// line k * block; the line after topic k, "  next: topic <k+1> here", links
// to topic k + 1 (bytes 8 to 14 of the shown line for k + 1 below 10).
std::string chain(int topics, int block) {
  // Each topic takes two lines even when `block` is below 2, so "topic k at k * block" needs block
  // of at least 2. The last topic links to a topic that is not in the document.
  std::string doc;
  for (int k = 0; k < topics; k++) {
    doc += "Topic " + std::to_string(k) + "\n";
    doc += "  next: \\>topic " + std::to_string(k + 1) + "\\> here\n";
    for (int i = 2; i < block; i++) doc += "  filler " + std::to_string(k) + "." + std::to_string(i) + "\n";
  }
  return doc;
}

TEST_F(HelpViewer, TopicIsShownAtTheTopIgnoringCase) {
  GtkWidget *text = show("topics", chain(4, 60), "TOPIC 2");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(help_current_line, 120);
  UI_WAIT_FOR(top(text) == 120);

  testing::internal::CaptureStdout();
  show_again("topics", "no such topic");
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(help_current_line, 0);
  UI_WAIT_FOR(top(text) == 0);
  EXPECT_THAT(log, HasSubstr("topic not found: no such topic no such topic \n"));

  std::string long_topic(60, 'x');
  testing::internal::CaptureStdout();
  show_again("topics", long_topic.c_str());
  log = testing::internal::GetCapturedStdout();
  // A 60-byte name shows in full first, then cut to 49 bytes in its second copy.
  EXPECT_THAT(log, HasSubstr("topic not found: " + long_topic + " " + std::string(49, 'x') + " \n"));
}

TEST_F(HelpViewer, SameDocumentReusesTheWindowAfterOk) {
  GtkWidget *text = show("reuse", chain(3, 60));
  ASSERT_NE(text, nullptr);
  zdialog *first = help_window;
  GtkWindow *window = ui_find_window("reuse");
  // OK only hides the window; the dialog and its text widget stay alive.
  ui_click(ui_find_button(GTK_WIDGET(window), "OK"));
  UI_WAIT_FOR(!gtk_widget_get_visible(GTK_WIDGET(window)));

  write_file(docs_ / "reuse", "Changed\n");  // not read again while the window lives
  GtkWidget *again = show_again("reuse", "topic 1");
  ASSERT_EQ(again, text);
  EXPECT_EQ(help_window, first);
  EXPECT_EQ(line(text, 0), "Topic 0 ");
  EXPECT_EQ(help_current_line, 60);
  UI_WAIT_FOR(gtk_widget_get_visible(GTK_WIDGET(window)));

  // Closing through the window manager destroys the dialog, so the next show reads the changed
  // file.
  ui_wm_close(window);  // destroys it: the next call reads the document again
  UI_WAIT_FOR(!zdialog_valid_quiet(first, "reuse"));
  GtkWidget *fresh = show_again("reuse");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(line(fresh, 0), "Changed ");
}

TEST_F(HelpViewer, ValidateAuditsWithoutWindow) {
  write_file(docs_ / "audited", "Topic\n  \\>topic\\>\n");
  testing::internal::CaptureStdout();
  show_help_doc(nullptr, "audited", "validate");
  std::string log = testing::internal::GetCapturedStdout();
  // Gives a window time to appear, so that the absence checked below means something.
  ui_run_for(0.2);
  EXPECT_EQ(ui_find_window("audited"), nullptr);
  EXPECT_FALSE(zdialog_valid_quiet(help_window, "audited"));
  EXPECT_EQ(log, "\n*** audit docfile audited *** \nbad topic, line 1: topic \n 1 errors \n");
}

TEST_F(HelpViewer, ElevenJumpsKeepTheTenLatestAndBackStopsAtTheOldest) {
  const int filler = 60;
  // Thirteen topics, so that each of the 11 jumps (to topics 1 to 11) lands on a topic that
  // exists.
  GtkWidget *text = show("history", chain(13, filler));
  ASSERT_NE(text, nullptr);
  UI_WAIT_FOR(top(text) == 0);
  for (int k = 0; k < 11; k++) {
    int link_line = k * filler + 1;
    // The link line of topic k is k * 60 + 1, and character 9 lies inside "topic k+1" (bytes 8 to
    // 14 for k below 9).
    click(text, link_line, 9);  // on "topic k+1"
    int target = (k + 1) * filler;
    EXPECT_EQ(help_current_line, target);
    UI_WAIT_FOR(top(text) == target);
  }
  std::vector<int> history(help_history, help_history + help_history_max);
  std::vector<int> expected;
  for (int k = 2; k <= 11; k++) expected.push_back(k * filler);
  EXPECT_EQ(history, expected);
  EXPECT_EQ(help_history_index, 9);

  for (int k = 10; k >= 2; k--) {
    help_event(text, -1, -1, '<');
    EXPECT_EQ(help_current_line, k * filler);
  }
  help_event(text, -1, -1, GDK_KEY_Left);  // already at the oldest
  EXPECT_EQ(help_current_line, 2 * filler);
  EXPECT_EQ(help_history_index, 0);
  UI_WAIT_FOR(top(text) == 2 * filler);

  // Forward steps move through the kept entries again: 180, then 240.
  help_event(text, -1, -1, '>');
  EXPECT_EQ(help_current_line, 3 * filler);
  help_event(text, -1, -1, GDK_KEY_Right);
  EXPECT_EQ(help_current_line, 4 * filler);
}

TEST_F(HelpViewer, LinkClickEndsAreInclusiveAndOtherTextIsNoLink) {
  GtkWidget *text = show("ends", chain(3, 60));
  ASSERT_NE(text, nullptr);
  // line 1 is "  next: topic 1 here ": the link holds bytes 8 to 14
  for (int position : {7, 16}) {
    click(text, 1, position);
    EXPECT_EQ(help_current_line, 0) << position;
  }
  click(text, 1, 15);  // the byte just after the link still counts
  EXPECT_EQ(help_current_line, 60);
  click(text, 0, 199);  // beyond 198 characters: ignored
  EXPECT_EQ(help_current_line, 60);
}

TEST_F(HelpViewer, ClickAfterWideCharactersFindsTheLink) {
  GtkWidget *text = show("wide", "  \xc3\xa9t\xc3\xa9 \\>Removing\\>\n" + chain(1, 30) + "Removing\n");
  ASSERT_NE(text, nullptr);
  // Two characters of two bytes each sit before "Removing": blanks 0 and 1, characters 2 to 5,
  // then R as character 6 and byte 8.
  click(text, 0, 6);  // the R of Removing: character 6, byte 8
  EXPECT_EQ(help_current_line, 31);
}

TEST_F(HelpViewer, RealClickOnALinkJumps) {
  GtkWidget *text = show("real click", chain(3, 60));
  ASSERT_NE(text, nullptr);
  UI_WAIT_FOR(top(text) == 0);
  GtkWindow *window = ui_find_window("real click");
  // A real pointer click reaches the window only when it is placed and in front, so the test
  // focuses it, waits for it to be active and lets it settle.
  gdk_window_focus(gtk_widget_get_window(GTK_WIDGET(window)), GDK_CURRENT_TIME);
  UI_WAIT_FOR(gtk_window_is_active(window));  // placed by the window manager and in front
  ui_run_for(0.1);
  // pointer on the middle of "topic 1" in line 1
  GtkTextIter iter = at(text, 1, 11);
  GdkRectangle r;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(text), &iter, &r);
  int wx = 0, wy = 0;
  gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(text), GTK_TEXT_WINDOW_TEXT, r.x + r.width / 2,
                                        r.y + r.height / 2, &wx, &wy);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_text_view_get_window(GTK_TEXT_VIEW(text), GTK_TEXT_WINDOW_TEXT), &ox, &oy);
  ASSERT_TRUE(x_click(ox + wx, oy + wy));
  UI_WAIT_FOR(help_current_line == 60);
  UI_WAIT_FOR(top(text) == 60);
}

TEST_F(HelpViewer, NavigationKeysScroll) {
  GtkWidget *text = show("keys", chain(6, 60));
  ASSERT_NE(text, nullptr);
  GtkWindow *window = ui_find_window("keys");
  UI_WAIT_FOR(top(text) == 0);
  int last = textwin_line_count(text) - 1;

  ui_key(text, GDK_KEY_End);
  // End sets a line far beyond any document, and the view shows the last lines.
  EXPECT_EQ(help_current_line, 999999);
  UI_WAIT_FOR(bottom(text) >= last - 1);

  ui_key(text, GDK_KEY_Home);
  EXPECT_EQ(help_current_line, 0);
  UI_WAIT_FOR(top(text) == 0);

  int t = top(text), b = bottom(text);
  int page = b - t - 2;
  ui_key(text, GDK_KEY_Page_Down);
  EXPECT_EQ(help_current_line, b + page);
  UI_WAIT_FOR(bottom(text) >= b + page);

  t = top(text);
  ui_key(text, GDK_KEY_Up);
  EXPECT_EQ(help_current_line, t - 1);
  UI_WAIT_FOR(top(text) == t - 1);

  b = bottom(text);
  ui_key(text, GDK_KEY_Down);
  EXPECT_EQ(help_current_line, b + 1);
  UI_WAIT_FOR(bottom(text) >= b + 1);

  t = top(text);
  b = bottom(text);
  ui_key(text, GDK_KEY_Page_Up);
  // Page Up moves back by the same page size and stops at 0.
  int target = std::max(0, t - (b - t - 2));
  EXPECT_EQ(help_current_line, target);
  UI_WAIT_FOR(top(text) == target);

  int before = help_current_line;
  t = top(text);
  ui_key(text, GDK_KEY_Shift_L);  // not a scrolling key: the view stays
  ui_key(text, 'q');
  EXPECT_EQ(help_current_line, before);
  ui_run_for(0.1);
  EXPECT_EQ(top(text), t);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
}

TEST_F(HelpViewer, ButtonsGoBackAndForwardAndFindOpensTheFindDialog) {
  GtkWidget *text = show("buttons", chain(3, 60));
  ASSERT_NE(text, nullptr);
  GtkWindow *window = ui_find_window("buttons");
  click(text, 1, 9);
  EXPECT_EQ(help_current_line, 60);
  ui_click(ui_find_button(GTK_WIDGET(window), "<"));
  UI_WAIT_FOR(help_current_line == 0);
  ui_click(ui_find_button(GTK_WIDGET(window), ">"));
  UI_WAIT_FOR(help_current_line == 60);

  // the find dialog runs inside the key press until it ends: a timer
  // cancels it once it is on the screen
  static bool find_seen;
  find_seen = false;
  // Polls every 50 ms and keeps running (TRUE) until the find window exists; it then cancels it
  // and returns FALSE to stop.
  guint timer = g_timeout_add(50, [](gpointer) -> gboolean {
    GtkWindow *find = ui_find_window("find text");
    if (!find) return TRUE;
    find_seen = true;
    gtk_button_clicked(GTK_BUTTON(ui_find_button(GTK_WIDGET(find), "Cancel")));
    return FALSE;
  }, nullptr);
  ui_key(text, 'f');
  // Removes the timer if it never fired, so it cannot act during a later test.
  if (!find_seen) g_source_remove(timer);
  EXPECT_TRUE(find_seen);
  UI_WAIT_FOR(ui_find_window("find text") == nullptr);

  // Escape hides the window but keeps the dialog valid, as OK does.
  ui_key(text, GDK_KEY_Escape);
  UI_WAIT_FOR(!gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_TRUE(zdialog_valid_quiet(help_window, "buttons"));
}

// Where a widget is on the screen.
GdkRectangle screen_rect(GtkWidget *widget) {
  // Translates the widget's origin into its toplevel window, then adds that window's origin on the
  // screen. The size is the widget's allocation.
  GdkRectangle r{};
  GtkWidget *top = gtk_widget_get_toplevel(widget);
  gtk_widget_translate_coordinates(widget, top, 0, 0, &r.x, &r.y);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  r.x += ox;
  r.y += oy;
  r.width = gtk_widget_get_allocated_width(widget);
  r.height = gtk_widget_get_allocated_height(widget);
  return r;
}

// The text is read-only: no cursor. The find dialog, opened with the
// pointer on the Find button, must not cover the window's buttons.
TEST_F(HelpViewer, ReadOnlyTextHasNoCursorAndFindLeavesTheButtonsFree) {
  GtkWidget *text = show("clear", chain(3, 60));
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(gtk_text_view_get_cursor_visible(GTK_TEXT_VIEW(text)));

  GtkWindow *window = ui_find_window("clear");
  // Static so that the capture-free timer callback can read and write them.
  static GdkRectangle buttons[4];
  static bool measured;
  measured = false;
  const char *labels[] = {"<", ">", "Find", "OK"};
  for (int i = 0; i < 4; i++) buttons[i] = screen_rect(ui_find_button(GTK_WIDGET(window), labels[i]));
  GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
  // Puts the pointer on the centre of the Find button, where a dialog placed at the pointer would
  // appear.
  gdk_device_warp(gdk_seat_get_pointer(seat), gdk_screen_get_default(), buttons[2].x + buttons[2].width / 2,
                  buttons[2].y + buttons[2].height / 2);
  ui_run_for(0.1);

  static int covered;
  covered = -1;
  guint timer = g_timeout_add(50, [](gpointer) -> gboolean {
    GtkWindow *find = ui_find_window("find text");
    if (!find || !gtk_widget_get_mapped(GTK_WIDGET(find))) return TRUE;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(find)), &frame);
    covered = 0;
    // Adds 1 for each button that intersects the find window's frame, decorations included.
    for (const GdkRectangle &b : buttons) covered += gdk_rectangle_intersect(&frame, &b, nullptr);
    measured = true;
    gtk_button_clicked(GTK_BUTTON(ui_find_button(GTK_WIDGET(find), "Cancel")));
    return FALSE;
  }, nullptr);
  // The posted event opens the find dialog and runs it until the timer cancels it, so `measured`
  // is set when this returns.
  zdialog_post_event(help_window, "Find");  // as the Find button does
  if (!measured) g_source_remove(timer);
  ASSERT_TRUE(measured) << "the find dialog did not show";
  EXPECT_EQ(covered, 0) << "the find dialog covers buttons of the window";
  UI_WAIT_FOR(ui_find_window("find text") == nullptr);
}

TEST_F(HelpViewer, WebAddressEndingASentenceOpensWithoutItsPoint) {
  StandIns standins;
  GtkWidget *text = show("web", "Links\n  Visit https://www.vimbra.org/maps?a=1&b=2. Thanks\n");
  ASSERT_NE(text, nullptr);
  // Character 12 lies inside the address, which starts at byte 8 after "  Visit ". The recorded
  // launch must carry the address without the sentence's final point.
  click(text, 1, 12);
  UI_WAIT_FOR(standins.record().find("firefox") != std::string::npos);
  EXPECT_EQ(standins.record(), "firefox [https://www.vimbra.org/maps?a=1&b=2]\n");

  // Waits, then checks that the record did not grow.
  click(text, 1, 3);  // "Visit" is no web address
  ui_run_for(0.3);
  EXPECT_EQ(standins.record(), "firefox [https://www.vimbra.org/maps?a=1&b=2]\n");
}

TEST_F(HelpViewer, UserGuideOpensWithWorkingLinksAndImages) {
  // The shipped guide and its pictures are read from the source tree instead of the temporary
  // folder.
  snprintf(data_folder, sizeof data_folder, "%s/data/maps", ZAPP_SOURCE_DIR);
  snprintf(image_folder, sizeof image_folder, "%s/data/images", ZAPP_SOURCE_DIR);
  testing::internal::CaptureStdout();
  GtkWidget *text = show_again("userguide");
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_NE(text, nullptr);
  EXPECT_THAT(log, Not(HasSubstr("not found")));
  EXPECT_THAT(log, Not(HasSubstr("cannot load")));
  EXPECT_GE(help_topics.size(), 8u);
  EXPECT_GE(help_links.size(), 10u);
  EXPECT_GT(help_bolds.size(), 10u);
  EXPECT_TRUE(help_underlines.empty()) << "underlined words that are no links look like links";

  int pictures = 0;
  for (int n = 0; n < textwin_line_count(text); n++) pictures += images_on(text, n);
  EXPECT_GE(pictures, 4);

  // every link leads to its topic's heading
  for (const help_link &link : help_links) {
    ASSERT_GT(link.target, 0) << link.text;
    // A link target is a line number, and that line must begin with the link's text, which is its
    // topic heading.
    EXPECT_EQ(line(text, link.target).compare(0, link.text.size(), link.text), 0) << link.text;
  }
  // the contents list: click the link to "Troubleshooting"
  for (const help_link &link : help_links)
    if (link.text == "Troubleshooting") {
      // position + 2 lands inside the link text, not on its first character.
      click(text, link.line, link.position + 2);
      break;
    }
  // help_find_topic gives the line of the heading, which the click must have made the current
  // line.
  EXPECT_EQ(help_current_line, help_find_topic("Troubleshooting"));
  UI_WAIT_FOR(top(text) == help_current_line);
}

}  // namespace
