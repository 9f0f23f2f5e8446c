// Tests of the scrolling text widget on a real GtkTextView under an X
// server: line rules, byte and character units, find, marks, images,
// scrolling, key and click reports, saving, and the draw_context pair.

#include "zapp/textwin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "text_reports.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/strings.h"

using ::testing::HasSubstr;

namespace {

// A shown window with a scrolled text view, fresh for every test.
class TextwinTest : public ::testing::Test {
protected:
  // Unlike the pump tests, a missing display fails here instead of skipping. The wait for the view
  // to be mapped gives later line, scroll and pixel queries a realized, allocated widget.
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no display";
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 240);
    GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
    view = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_container_add(GTK_CONTAINER(window), scroll);
    gtk_widget_show_all(window);
    UI_WAIT_FOR(gtk_widget_get_mapped(view));
  }
  void TearDown() override {
    // Destroying the window and then running the loop briefly lets the destruction be processed
    // before the next test builds its own window.
    if (window) gtk_widget_destroy(window);
    ui_run_for(0.02);
  }

  // The whole buffer as text (images left out).
  std::string all_text() { return ui_text_view_text(view, true); }
  void set_text(const char *text) {
    // The text is passed through "%s" so that any '%' in it is appended literally rather than read
    // as a format.
    textwin_clear(view);
    textwin_append(view, 0, "%s", text);
  }
  // Selection as character offsets in the buffer, or {-1,-1} when none.
  std::pair<int, int> selection() {
    GtkTextIter a, b;
    // Offsets are in characters, not bytes, so multibyte UTF-8 text gives smaller numbers than its
    // byte length.
    if (!gtk_text_buffer_get_selection_bounds(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), &a, &b))
      return {-1, -1};
    return {gtk_text_iter_get_offset(&a), gtk_text_iter_get_offset(&b)};
  }
  std::string line(int n, int strip = 0) {
    // "<null>" stands in for a null result so EXPECT_EQ can compare plain strings. A non-null
    // result is freed with zmem_free. A strip of 1 drops the trailing newline, as the line-count
    // test shows.
    char *text = textwin_line_text(view, n, strip);
    if (!text) return "<null>";
    std::string out = text;
    zmem_free(text);
    return out;
  }
  // Value of a string property ("font") or int property ("underline") of
  // the tags at a character offset, last tag winning; "" when none sets it.
  std::string font_at(int offset) {
    // Only tags with family-set count. GTK returns the tags in ascending priority, so each later
    // match overwrites font and the highest-priority tag wins.
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), &at, offset);
    std::string font;
    GSList *tags = gtk_text_iter_get_tags(&at);
    for (GSList *t = tags; t; t = t->next) {
      gboolean set = FALSE;
      g_object_get(t->data, "family-set", &set, nullptr);
      if (!set) continue;
      char *name = nullptr;
      g_object_get(t->data, "font", &name, nullptr);
      font = name ? name : "";
      g_free(name);
    }
    g_slist_free(tags);
    return font;
  }
  bool underlined_at(int offset) {
    // Unlike font_at, any tag with a single underline makes this true, whatever its priority.
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), &at, offset);
    bool under = false;
    GSList *tags = gtk_text_iter_get_tags(&at);
    for (GSList *t = tags; t; t = t->next) {
      int value = 0;
      g_object_get(t->data, "underline", &value, nullptr);
      if (value == PANGO_UNDERLINE_SINGLE) under = true;
    }
    g_slist_free(tags);
    return under;
  }
  // A font name as GTK writes it back ("mono bold 10" -> "mono Bold 10").
  static std::string normal(const char *font) {
    // Round-tripping through Pango gives the spelling a tag reports, so expectations built from
    // mono_font compare equal to font_at results.
    PangoFontDescription *description = pango_font_description_from_string(font);
    char *text = pango_font_description_to_string(description);
    std::string out = text;
    g_free(text);
    pango_font_description_free(description);
    return out;
  }
  void fill_lines(int n) {
    // Writing n newline-ended lines leaves n+1 lines, the last one empty. The short run lets the
    // view lay the text out before any scrolling.
    textwin_clear(view);
    for (int i = 0; i < n; i++) textwin_append(view, 0, "line %d\n", i);
    ui_run_for(0.05);
  }
  int top_line() {
    // The -9 sentinels make it visible if textwin_visible_lines leaves its outputs unwritten.
    int top = -9, bottom = -9;
    textwin_visible_lines(view, top, bottom);
    return top;
  }
  int bottom_line() {
    int top = -9, bottom = -9;
    textwin_visible_lines(view, top, bottom);
    return bottom;
  }

  GtkWidget *window = nullptr;
  GtkWidget *view = nullptr;
};

TEST_F(TextwinTest, EmptyViewHasOneEmptyLine) {
  EXPECT_EQ(textwin_line_count(view), 1);
  EXPECT_EQ(line(0), "");
  EXPECT_EQ(line(1), "<null>");
  EXPECT_EQ(line(-1), "<null>");
}

TEST_F(TextwinTest, TwoNewlineEndedAppendsMakeThreeLines) {
  textwin_append(view, 0, "first %d\n", 1);
  textwin_append(view, 1, "second\n");
  EXPECT_EQ(textwin_line_count(view), 3);
  EXPECT_EQ(line(0), "first 1\n");
  EXPECT_EQ(line(0, 1), "first 1");
  EXPECT_EQ(line(1, 1), "second");
  EXPECT_EQ(line(2), "");
  EXPECT_EQ(line(3), "<null>");
}

TEST_F(TextwinTest, AppendsWithoutNewlineShareALineInTheirOwnFonts) {
  // The second argument picks the font: 0 gives mono_font and 1 gives mono_bold_font, as the
  // probes at offsets 0 and 7 check.
  textwin_append(view, 0, "plain ");
  textwin_append(view, 1, "bold");
  EXPECT_EQ(textwin_line_count(view), 1);
  EXPECT_EQ(line(0), "plain bold");
  EXPECT_EQ(font_at(0), normal(mono_font));
  EXPECT_EQ(font_at(7), normal(mono_bold_font));
}

TEST_F(TextwinTest, InsertLineRules) {
  struct Case {
    int line;
    const char *expected;
  } cases[] = {
      {-5, "X\none\ntwo\n"}, {-1, "X\none\ntwo\n"}, {0, "one\nX\ntwo\n"},
      {1, "one\ntwo\nX\n"},  {2, "one\ntwo\nX\n"},  {50, "one\ntwo\nX\n"},
  };
  for (const auto &c : cases) {
    set_text("one\ntwo\n");
    textwin_insert(view, 0, c.line, "X\n");
    EXPECT_EQ(all_text(), c.expected) << "line " << c.line;
  }
}

// The count here is 3, because the empty last line counts. A negative line maps to count + line -
// 1, so -1 gives 3 - 1 - 1 = 1 ("two"), and -4 gives -2, which is still negative and is ignored.
TEST_F(TextwinTest, ReplaceLineRules) {
  struct Case {
    int line;
    const char *expected;
  } cases[] = {
      {0, "X\ntwo\n"},          {1, "one\nX\n"},
      {-1, "one\nX\n"},         // the last written line
      {-2, "X\ntwo\n"},         // count + line - 1 = 0
      {2, "one\ntwo\nX\n"},     // the empty last line: added at the end
      {10, "one\ntwo\nX\n"},    // beyond: the last line
      {-4, "one\ntwo\n"},       // still negative: nothing
  };
  for (const auto &c : cases) {
    set_text("one\ntwo\n");
    textwin_replace(view, 0, c.line, "X\n");
    EXPECT_EQ(all_text(), c.expected) << "line " << c.line;
  }
}

TEST_F(TextwinTest, DeleteAndClearFromLineRules) {
  struct Case {
    bool clear_from;
    int line;
    const char *expected;
  } cases[] = {
      {false, 0, "two\nthree\n"}, {false, 1, "one\nthree\n"}, {false, 3, "one\ntwo\nthree\n"},
      {false, 4, "one\ntwo\nthree\n"}, {false, -1, "one\ntwo\nthree\n"},
      {true, 0, ""}, {true, 1, "one\n"}, {true, 3, "one\ntwo\nthree\n"},
      {true, 9, "one\ntwo\nthree\n"}, {true, -1, "one\ntwo\nthree\n"},
  };
  for (const auto &c : cases) {
    set_text("one\ntwo\nthree\n");
    if (c.clear_from) textwin_clear_from(view, c.line);
    else textwin_delete(view, c.line);
    EXPECT_EQ(all_text(), c.expected) << (c.clear_from ? "clear_from " : "delete ") << c.line;
  }
  textwin_clear(view);
  EXPECT_EQ(all_text(), "");
  EXPECT_EQ(textwin_line_count(view), 1);
}

TEST_F(TextwinTest, FormatIsExpandedAndCutToTheBufferLimit) {
  // The "%s" passed as an argument is inserted as text and not expanded a second time.
  textwin_append(view, 0, "%d%% of %s\n", 100, "%s");
  EXPECT_EQ(line(0), "100% of %s\n");

  set_text("");
  // A 3000-byte argument is cut, and the line keeps 1998 bytes.
  textwin_append(view, 0, "%s", std::string(3000, 'a').c_str());
  EXPECT_EQ(line(0).size(), 1998u);
}

TEST_F(TextwinTest, CutInsideAUtf8CharacterKeepsTheWholeCharacters) {
  // 'a' then two-byte characters: byte 1998 falls inside a character
  std::string text = "a";
  for (int i = 0; i < 1500; i++) text += "\xc3\xa9";
  textwin_append(view, 0, "%s", text.c_str());
  std::string got = line(0);
  EXPECT_EQ(got.size(), 1997u);
  EXPECT_TRUE(g_utf8_validate(got.c_str(), -1, nullptr));
  EXPECT_EQ(got.substr(0, 3), "a\xc3\xa9");
}

TEST_F(TextwinTest, InvalidUtf8IsShownInsteadOfDropped) {
  // Only the valid text around the 0xff byte is checked; what stands in for that byte is left
  // open.
  textwin_append(view, 0, "ok \xff here\n");
  std::string got = line(0, 1);
  EXPECT_EQ(got.substr(0, 3), "ok ");
  EXPECT_THAT(got, HasSubstr("here"));
}

TEST_F(TextwinTest, FindStartLinesWrapAndCase) {
  set_text("alpha\nbeta\ngamma\ndelta\nepsilon");
  ASSERT_EQ(textwin_line_count(view), 5);
  struct Case {
    const char *string;
    int start;
    int expected;
  } cases[] = {
      {"GAMMA", 7, 2},   // start beyond the text: from line 0
      {"gamma", -3, 2},  // negative start: from line 0
      {"gamma", 3, 2},   // reached by wrapping
      {"gamma", 2, 2},
      {"Alp", 1, 0},
      {"zeta", 0, -1},
      {"zeta", 4, -1},
  };
  for (const auto &c : cases) EXPECT_EQ(textwin_find(view, c.string, c.start), c.expected) << c.string << " " << c.start;
}

TEST_F(TextwinTest, FindSelectsTheMatchedBytesAndKeepsSelectionWhenMissing) {
  // In "ää Wort wort" the word "Wort" begins at byte 5 but at character 3. The selection uses
  // characters, so the test expects 4 + 3 rather than a byte offset.
  set_text("one\n\xc3\xa4\xc3\xa4 Wort wort\n");   // "ää Wort wort"
  ASSERT_EQ(textwin_find(view, "wort", 0), 1);
  // buffer offsets: line 1 starts at char 4; "Wort" is chars 3..7 of it
  EXPECT_EQ(selection(), std::make_pair(4 + 3, 4 + 7));
  ASSERT_EQ(textwin_find(view, "wort", 2), 1);   // wraps, first match again
  EXPECT_EQ(selection(), std::make_pair(7, 11));
  EXPECT_EQ(textwin_find(view, "absent", 0), -1);
  EXPECT_EQ(selection(), std::make_pair(7, 11));
}

// The position is a character index, and end receives the character that stopped the word, or 0 at
// the end of the string. Character 4 of "ää wort,x" is byte 6. The line "   ,x" holds only blanks
// before the ',', so no word comes back, yet end is still written.
TEST_F(TextwinTest, WordAtUsesCharacterPositions) {
  set_text("  word1  word2\n\xc3\xa4\xc3\xa4 wort,x\n   ,x\n");
  struct Case {
    int line, position;
    const char *delimiters;
    const char *word;   // null: no word
    char end;           // '?': left unchanged
  } cases[] = {
      {0, 3, " \n", "word1", ' '},
      {0, 2, " \n", "word1", ' '},
      {0, 0, " \n", nullptr, '?'},          // on a delimiter
      {0, 11, " \n", "word2", '\n'},
      {0, 11, " ", "word2\n", 0},           // newline not a delimiter
      {0, 1, "\n", "word1  word2", '\n'},   // blanks trimmed, not delimiting
      {1, 4, " ,", "wort", ','},            // char 4 is byte 6
      {1, 0, " ,", "\xc3\xa4\xc3\xa4", ' '},
      {2, 0, ",", nullptr, ','},            // blanks only: the end is stored
      {0, 15, " ", nullptr, '?'},           // beyond the line
      {0, -1, " ", nullptr, '?'},
      {7, 0, " ", nullptr, '?'},            // no such line
  };
  for (const auto &c : cases) {
    // end starts as '?' so the cases can tell whether textwin_word_at wrote it.
    char end = '?';
    char *word = textwin_word_at(view, c.line, c.position, c.delimiters, end);
    std::string label = std::to_string(c.line) + ":" + std::to_string(c.position);
    if (!c.word) {
      EXPECT_EQ(word, nullptr) << label;
      EXPECT_EQ(end, c.end) << label;
    } else {
      ASSERT_NE(word, nullptr) << label;
      EXPECT_STREQ(word, c.word) << label;
      EXPECT_EQ(end, c.end) << label;
    }
    zmem_free(word);
  }
}

TEST_F(TextwinTest, WordMarksUseByteOffsets) {
  set_text("zero\n\xc3\xa4\xc3\xa4 wort end\n");
  const int line1 = 5;   // character offset of line 1 in the buffer
  textwin_highlight_word(view, 1, 5, 4);   // bytes 5..8 = "wort"
  EXPECT_EQ(selection(), std::make_pair(line1 + 3, line1 + 7));
  textwin_bold_word(view, 1, 5, 4);
  // The bold mark covers characters 3..6 only; the space at 7 keeps the piece's mono font.
  EXPECT_EQ(font_at(line1 + 3), normal(mono_bold_font));
  EXPECT_EQ(font_at(line1 + 6), normal(mono_bold_font));
  EXPECT_EQ(font_at(line1 + 7), normal(mono_font));
  // "ää wort " is 10 bytes, so bytes 10..12 are "end", which starts at character 8 of the line.
  textwin_underline_word(view, 1, 10, 3);   // "end"
  EXPECT_TRUE(underlined_at(line1 + 8));
  EXPECT_FALSE(underlined_at(line1 + 7));
  // a missing line changes nothing
  textwin_highlight_word(view, 9, 0, 2);
  textwin_bold_word(view, -1, 0, 2);
  textwin_underline_word(view, 3, 0, 2);
  EXPECT_EQ(selection(), std::make_pair(line1 + 3, line1 + 7));
  EXPECT_EQ(font_at(0), normal(mono_font));
  // a range running past the line is cut at its end, never into the next
  textwin_highlight_word(view, 0, 2, 50);
  EXPECT_EQ(selection(), std::make_pair(2, 5));
}

// What GTK draws at a character: the font, underline and background that
// win among all tags there, as the view composes them for display.
struct Shown {
  std::string font;
  bool underline;
  bool white_background;
  // A defaulted comparison (C++20) compares all three fields, which lets EXPECT_EQ compare whole
  // Shown values.
  bool operator==(const Shown &) const = default;
};

// Lets gtest print a readable Shown value when an expectation fails.
std::ostream &operator<<(std::ostream &out, const Shown &s) {
  return out << "{" << s.font << (s.underline ? ", underlined" : "") << (s.white_background ? ", on white" : "")
             << "}";
}

// Which font, underline and background win where pieces, marked words and
// the attribute tag overlap, in the orders callers use them: the latest
// piece's own font over anything it was inserted into, a marked word over
// the piece it covers, the attribute tag over everything present when it
// is applied (and nothing added later), inserted lines taking no mark of
// their neighbours. Probes are (line, character within the line).
TEST_F(TextwinTest, OverlappingMarksShowAsTheyWereApplied) {
  const std::string N = normal(mono_font), B = normal(mono_bold_font);
  struct Probe {
    int line, column;
    Shown shown;
  };
  struct Case {
    const char *name;
    std::function<void()> build;
    std::vector<Probe> probes;
  };
  GtkWidget *v = view;
  // Each case rebuilds the buffer from empty through build(). The probes then read the attributes
  // the view composes at (line, character), so the result depends on the order of the calls inside
  // build.
  const std::vector<Case> cases = {
      {"bold word over a normal piece",
       [&] {
         textwin_append(v, 0, "aaaa bbbb cccc\n");
         textwin_bold_word(v, 0, 5, 4);
       },
       {{0, 0, {N, false, false}}, {0, 5, {B, false, false}}, {0, 8, {B, false, false}}, {0, 9, {N, false, false}}}},
      {"underline over a bold piece and a bold word",
       [&] {
         textwin_append(v, 1, "aaaa bbbb\n");
         textwin_append(v, 0, "cccc dddd\n");
         textwin_underline_word(v, 0, 0, 4);
         textwin_bold_word(v, 1, 0, 9);
         textwin_underline_word(v, 1, 5, 4);
       },
       {{0, 0, {B, true, false}}, {0, 5, {B, false, false}}, {1, 0, {B, false, false}}, {1, 5, {B, true, false}}}},
      {"attributes over bold pieces and bold words, later text uncovered",
       [&] {
         textwin_append(v, 1, "bold piece\n");
         textwin_append(v, 0, "word here\n");
         textwin_bold_word(v, 1, 0, 4);
         textwin_underline_word(v, 1, 5, 4);
         textwin_font_attributes(v);
         textwin_append(v, 1, "later\n");
       },
       {{0, 0, {N, false, true}}, {1, 0, {N, false, true}}, {1, 5, {N, true, true}}, {2, 0, {B, false, false}}}},
      {"bold word over the attribute tag",
       [&] {
         // A bold word marked after the attribute tag shows bold over it and keeps the tag's white
         // background.
         textwin_append(v, 0, "one two\n");
         textwin_font_attributes(v);
         textwin_bold_word(v, 0, 4, 3);
       },
       {{0, 0, {N, false, true}}, {0, 4, {B, false, true}}}},
      {"lines put inside the attribute tag keep their own font and take the background",
       [&] {
         textwin_append(v, 0, "first\n");
         textwin_append(v, 0, "third\n");
         textwin_font_attributes(v);
         textwin_insert(v, 1, 0, "second\n");
         textwin_replace(v, 1, 2, "THIRD\n");
       },
       // the replaced last line went in where the covered text now ends
       {{0, 0, {N, false, true}}, {1, 0, {B, false, true}}, {2, 0, {B, false, false}}}},
      {"normal line inserted between bold lines is normal",
       [&] {
         textwin_append(v, 1, "bold one\n");
         textwin_append(v, 1, "bold two\n");
         textwin_insert(v, 0, 0, "plain\n");
       },
       {{0, 0, {B, false, false}}, {1, 0, {N, false, false}}, {2, 0, {B, false, false}}}},
      {"bold line inserted between normal lines is bold",
       [&] {
         textwin_append(v, 0, "plain one\n");
         textwin_append(v, 0, "plain two\n");
         textwin_insert(v, 1, 0, "bold\n");
         textwin_insert(v, 1, -1, "top\n");
       },
       {{0, 0, {B, false, false}}, {1, 0, {N, false, false}}, {2, 0, {B, false, false}}, {3, 0, {N, false, false}}}},
      {"line inserted inside a piece of several lines has its own font",
       [&] {
         textwin_append(v, 1, "b1\nb2\nb3\n");
         textwin_append(v, 0, "n1\nn2\n");
         textwin_insert(v, 0, 0, "plain\n");
         textwin_insert(v, 1, 4, "bold\n");
       },
       {{0, 0, {B, false, false}}, {1, 0, {N, false, false}}, {2, 0, {B, false, false}},
        {4, 0, {N, false, false}}, {5, 0, {B, false, false}}, {6, 0, {N, false, false}}}},
      {"line inserted between marked line ends and starts takes no mark",
       [&] {
         textwin_append(v, 0, "aa bb\n");
         textwin_append(v, 0, "cc dd\n");
         textwin_bold_word(v, 0, 3, 3);        // "bb" and its line end
         textwin_underline_word(v, 0, 3, 3);
         textwin_bold_word(v, 1, 0, 2);        // "cc"
         textwin_underline_word(v, 1, 0, 2);
         textwin_insert(v, 0, 0, "new\n");
         textwin_replace(v, 0, 2, "CC dd\n");
       },
       {{0, 3, {B, true, false}}, {1, 0, {N, false, false}}, {2, 0, {N, false, false}}}},
      {"the latest bold word's font wins where two overlap",
       [&] {
         textwin_append(v, 0, "abcdefgh\n");
         // mono_bold_font is swapped for "serif bold 13" only while the first word is marked, then
         // restored, so later calls and cases see the usual bold font.
         char saved[sizeof mono_bold_font];
         strcopy_bounded(saved, mono_bold_font, sizeof saved);
         strcopy_bounded(mono_bold_font, "serif bold 13", sizeof mono_bold_font);
         textwin_bold_word(v, 0, 0, 6);
         strcopy_bounded(mono_bold_font, saved, sizeof mono_bold_font);
         // The second bold word covers characters 2..3, so only they show the usual bold.
         // Characters 4..5 keep the earlier serif, and character 6 was never marked.
         textwin_bold_word(v, 0, 2, 2);
       },
       {{0, 0, {normal("serif bold 13"), false, false}}, {0, 2, {B, false, false}},
        {0, 4, {normal("serif bold 13"), false, false}}, {0, 6, {N, false, false}}}},
      {"a selection changes no font",
       [&] {
         textwin_append(v, 0, "abc def\n");
         textwin_bold_word(v, 0, 4, 3);
         // The selection covers characters 2..5, yet the probes still show the fonts from before
         // it was made.
         textwin_highlight_word(v, 0, 2, 4);
       },
       {{0, 2, {N, false, false}}, {0, 4, {B, false, false}}}},
  };
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    textwin_clear(view);
    c.build();
    for (const Probe &p : c.probes) {
      GtkTextIter at;
      gtk_text_buffer_get_iter_at_line_offset(buffer, &at, p.line, p.column);
      // The default attributes come back as a new copy that gtk_text_iter_get_attributes overlays
      // with the tags at the iterator. The copy is released with gtk_text_attributes_unref.
      GtkTextAttributes *values = gtk_text_view_get_default_attributes(GTK_TEXT_VIEW(view));
      gtk_text_iter_get_attributes(&at, values);
      char *font = pango_font_description_to_string(values->font);
      const GdkColor &bg = values->appearance.bg_color;
      // A character counts as on white only when a background is drawn and all three 16-bit
      // channels are at full intensity.
      Shown shown{font, values->appearance.underline == PANGO_UNDERLINE_SINGLE,
                  values->appearance.draw_bg && bg.red == 0xffff && bg.green == 0xffff && bg.blue == 0xffff};
      g_free(font);
      gtk_text_attributes_unref(values);
      EXPECT_EQ(shown, p.shown) << "at line " << p.line << " character " << p.column;
    }
  }
}

// The colour most pixels of the characters first .. last of `line` show
// on screen, as 0xRRGGBB.
guint32 main_colour(GtkWidget *view, int line, int first, int last) {
  // The character span is turned into text-window coordinates. Its width runs from the left edge
  // of the first character to the right edge of the last, and its height is that of the first.
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_line_offset(buffer, &a, line, first);
  gtk_text_buffer_get_iter_at_line_offset(buffer, &b, line, last);
  GdkRectangle ra, rb;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view), &a, &ra);
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view), &b, &rb);
  int x = 0, y = 0;
  gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT, ra.x, ra.y, &x, &y);
  int width = rb.x + rb.width - ra.x, height = ra.height;
  GdkWindow *window = gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT);
  GdkPixbuf *shot = gdk_pixbuf_get_from_window(window, x, y, width, height);
  // The function returns 0 when no pixbuf can be read from the window.
  if (!shot) return 0;
  std::map<guint32, int> counts;
  const guchar *pixels = gdk_pixbuf_get_pixels(shot);
  int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  for (int row = 0; row < gdk_pixbuf_get_height(shot); row++)
    for (int col = 0; col < gdk_pixbuf_get_width(shot); col++) {
      const guchar *p = pixels + row * stride + col * channels;
      // Only the first three channels form the key, so any alpha byte is ignored when pixels are
      // counted.
      counts[(p[0] << 16) | (p[1] << 8) | p[2]]++;
    }
  g_object_unref(shot);
  // The most frequent colour wins, so glyph pixels, which cover less of each cell, do not decide
  // the result.
  auto most = std::max_element(counts.begin(), counts.end(),
                               [](const auto &l, const auto &r) { return l.second < r.second; });
  return most->first;
}

// A highlighted word shows the selection over the attribute tag's white
// background and over a bold word; the rest of the line stays white.
TEST_F(TextwinTest, HighlightShowsOverTheBackgroundAndMarks) {
  // The line holds three 8-character words. The attribute tag gives it a white background, the
  // middle word (characters 9..16) is bold, and the highlight covers characters 0..16.
  textwin_append(view, 0, "mmmmmmmm mmmmmmmm mmmmmmmm\n");
  textwin_font_attributes(view);
  textwin_bold_word(view, 0, 9, 8);
  textwin_highlight_word(view, 0, 0, 17);
  // the first frame may come late on a loaded machine
  ui_run_until([&] { return main_colour(view, 0, 18, 26) == 0xffffff && main_colour(view, 0, 0, 8) != 0xffffff; });
  EXPECT_EQ(main_colour(view, 0, 18, 26), 0xffffffu) << "unselected text on the tag's white";
  EXPECT_NE(main_colour(view, 0, 0, 8), 0xffffffu) << "selection over a normal piece";
  EXPECT_NE(main_colour(view, 0, 9, 17), 0xffffffu) << "selection over a bold word";
}

TEST_F(TextwinTest, HighlightLineSelectsItWithItsNewline) {
  set_text("one\ntwo\n");
  textwin_highlight_line(view, 1);
  EXPECT_EQ(selection(), std::make_pair(4, 8));
  textwin_highlight_line(view, 3);
  textwin_highlight_line(view, -1);
  EXPECT_EQ(selection(), std::make_pair(4, 8));
}

TEST_F(TextwinTest, FontAttributesCoverOnlyThePresentText) {
  // Offset 1 lies in "bold", which was present when the attribute tag was applied, and offset 6
  // lies in "later", which was appended after it.
  textwin_append(view, 1, "bold\n");
  textwin_font_attributes(view);
  textwin_append(view, 1, "later\n");
  EXPECT_EQ(font_at(1), normal(mono_font));
  EXPECT_EQ(font_at(6), normal(mono_bold_font));
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), &at, 1);
  GSList *tags = gtk_text_iter_get_tags(&at);
  bool white = false;
  // Any tag with background-set at offset 1 counts as the tag's background.
  for (GSList *t = tags; t; t = t->next) {
    gboolean set = FALSE;
    g_object_get(t->data, "background-set", &set, nullptr);
    white = white || set;
  }
  g_slist_free(tags);
  EXPECT_TRUE(white);
}

TEST_F(TextwinTest, ImagesGoAfterTheLineAndAreLeftOutOfLineText) {
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
  gdk_pixbuf_fill(pixbuf, 0xff0000ff);
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  auto image_at = [&](int offset) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
    return gtk_text_iter_get_pixbuf(&at) != nullptr;
  };
  struct Case {
    int line;
    int offset;   // character offset where the image must be
  } cases[] = {{-1, 0}, {-7, 0}, {0, 2}, {1, 4}, {2, 4}, {40, 4}};
  for (const auto &c : cases) {
    set_text("a\nb\n");
    textwin_insert_image(view, c.line, pixbuf);
    EXPECT_TRUE(image_at(c.offset)) << "line " << c.line;
    // all_text() leaves images out, so the text reads the same wherever the image went.
    EXPECT_EQ(all_text(), "a\nb\n") << "line " << c.line;
  }
  set_text("a\nb\n");
  // The image is one character in the buffer, so "b" moves to character 3. line(1) and the find
  // still see only "b\n", but the selection covers characters 3..4.
  textwin_insert_image(view, 0, pixbuf);   // line 1 is now <image>b
  EXPECT_EQ(line(1), "b\n");
  EXPECT_EQ(textwin_find(view, "b", 0), 1);
  EXPECT_EQ(selection(), std::make_pair(3, 4));
  g_object_unref(pixbuf);
}

TEST_F(TextwinTest, ScrollTopAndEnd) {
  fill_lines(200);
  textwin_scroll_top(view, 50);
  UI_WAIT_FOR(top_line() == 50);
  EXPECT_GT(bottom_line(), 50);
  EXPECT_LT(bottom_line(), 199);

  // A target beyond the last line scrolls to the end, so bottom_line must reach the last written
  // line, 198, or more.
  textwin_scroll(view, 0);
  UI_WAIT_FOR(top_line() == 0);
  textwin_scroll(view, 999999);
  UI_WAIT_FOR(bottom_line() >= 198);

  textwin_scroll(view, 0);
  UI_WAIT_FOR(top_line() == 0);
  // Line -1 means the end, checked on the adjustment: the value must come within 1 pixel of upper
  // minus page size.
  textwin_scroll(view, -1);
  GtkAdjustment *adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
  UI_WAIT_FOR(gtk_adjustment_get_value(adjustment) >=
              gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment) - 1);
  EXPECT_GE(bottom_line(), 198);
}

// GTK places a scroll made while new text is still unmeasured by estimated
// line heights; the line must still end up where it was asked for.
TEST_F(TextwinTest, ScrollRightAfterAppendingReachesTheLine) {
  ui_run_for(0.1);
  for (int i = 0; i < 150; i++) textwin_append(view, 0, "line %d\n", i);
  textwin_scroll_top(view, 60);
  UI_WAIT_FOR(top_line() == 60);
  for (int i = 0; i < 150; i++) textwin_append(view, 0, "more %d\n", i);
  textwin_scroll(view, 250);
  UI_WAIT_FOR(top_line() < 250 && bottom_line() + 1 >= 250);
  textwin_scroll_top(view, 100);   // the latest request wins
  textwin_scroll_top(view, 20);
  UI_WAIT_FOR(top_line() == 20);
  ui_run_for(0.2);
  EXPECT_EQ(top_line(), 20);
}

TEST_F(TextwinTest, ScrollMakesALineVisibleWithoutMovingAVisibleOne) {
  fill_lines(200);
  textwin_scroll(view, 120);
  UI_WAIT_FOR(top_line() <= 120 && bottom_line() + 1 >= 120 && top_line() > 50);
  // Line top + 1 is already visible, so asking to see it must not move the view.
  int top = top_line();
  textwin_scroll(view, top + 1);
  ui_run_for(0.1);
  EXPECT_EQ(top_line(), top);
}

TEST_F(TextwinTest, AppendScrollFollowsTheEnd) {
  // textwin_append_scroll keeps the end in view while adding rows; 100 newline-ended rows leave
  // 101 lines.
  for (int i = 0; i < 100; i++) textwin_append_scroll(view, 0, "row %d\n", i);
  UI_WAIT_FOR(bottom_line() >= 95);
  EXPECT_EQ(textwin_line_count(view), 101);
}

// ---- key and click reports -------------------------------------------------

// Real pointer click at widget coordinates (x, y) through the X server.
void click_at(GtkWidget *widget, int x, int y, int button) {
  // The toplevel is raised so the click lands on it. The widget point is translated to toplevel
  // coordinates and then offset by the window's screen origin. A failed ASSERT here leaves only
  // this helper, not the calling test.
  GtkWidget *top = gtk_widget_get_toplevel(widget);
  gdk_window_raise(gtk_widget_get_window(top));
  int tx = 0, ty = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(widget, top, x, y, &tx, &ty);
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  ASSERT_TRUE(x_click(ox + tx, oy + ty, button));
}

TEST_F(TextwinTest, KeysWithoutEventFunctionNavigateOrAreSwallowed) {
  fill_lines(200);
  // The view is made editable so that a letter that was not swallowed would show up as changed
  // text.
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), TRUE);   // a letter would be typed if not swallowed
  textwin_set_eventfunc(view, nullptr);
  gtk_widget_grab_focus(view);
  ui_key(view, GDK_KEY_a);
  ui_run_for(0.05);
  EXPECT_EQ(line(0), "line 0\n");
  EXPECT_EQ(top_line(), 0);

  ui_key(view, GDK_KEY_End);
  UI_WAIT_FOR(bottom_line() >= 198);
  ui_key(view, GDK_KEY_Home);
  UI_WAIT_FOR(top_line() == 0);
  int bottom = bottom_line();
  ui_key(view, GDK_KEY_Page_Down);   // target bottom + (bottom - top - 2)
  UI_WAIT_FOR(bottom_line() + 1 >= 2 * bottom - 2);
  int top = top_line();
  ui_key(view, GDK_KEY_Up);   // top - 1 comes into view
  UI_WAIT_FOR(top_line() == top - 1);
  ui_key(view, GDK_KEY_Shift_L);   // not a navigation key: the view stays
  ui_run_for(0.1);
  EXPECT_EQ(top_line(), top - 1);
  EXPECT_EQ(line(0), "line 0\n");

  ui_key(view, GDK_KEY_End);
  UI_WAIT_FOR(bottom_line() >= 198);
  top = top_line();
  bottom = bottom_line();
  ASSERT_GT(top - (bottom - top - 2), 0);
  ui_key(view, GDK_KEY_Page_Up);   // target top - (bottom - top - 2) becomes the top
  UI_WAIT_FOR(top_line() == top - (bottom - top - 2));
}

// Moving the pointer over a text widget focuses it and shows the arrow.
TEST_F(TextwinTest, PointerOverTheViewFocusesIt) {
  // The scrolled window is held by an extra reference while it is removed, so it survives being
  // moved into a vertical box below a new entry. The entry takes focus first, so focus on the view
  // afterwards can only come from the pointer.
  GtkWidget *entry = gtk_entry_new();
  GtkWidget *box = gtk_bin_get_child(GTK_BIN(window));
  g_object_ref(box);
  gtk_container_remove(GTK_CONTAINER(window), box);
  GtkWidget *column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), box, TRUE, TRUE, 0);
  g_object_unref(box);
  gtk_container_add(GTK_CONTAINER(window), column);
  gtk_widget_show_all(window);
  fill_lines(20);
  textwin_set_eventfunc(view, nullptr);
  gtk_widget_grab_focus(entry);
  UI_WAIT_FOR(gtk_widget_is_focus(entry) && gtk_widget_get_allocated_height(view) > 40);

  GtkWidget *top = gtk_widget_get_toplevel(view);
  gdk_window_raise(gtk_widget_get_window(top));
  int x = 0, y = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(view, top, 30, 30, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  // The pointer is moved to two points 8 pixels apart inside the view, pumping after each move,
  // before focus and cursor are checked.
  for (int step : {0, 8}) {
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(ox + x + step) + " " + std::to_string(oy + y + step)));
    ui_run_for(0.05);
  }
  UI_WAIT_FOR(gtk_widget_is_focus(view));
  GdkCursor *cursor = gdk_window_get_cursor(gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT));
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), GDK_TOP_LEFT_ARROW);
  EXPECT_EQ(line(0), "line 0\n");
}

TEST_F(TextwinTest, KeysWithEventFunctionAreReportedOnly) {
  fill_lines(200);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), TRUE);
  text_reports.clear();
  textwin_set_eventfunc(view, record_text_report);
  // Connecting the same event function twice must still give one report per key, as the expected
  // count of 2 shows.
  textwin_set_eventfunc(view, record_text_report);   // connecting again replaces
  gtk_widget_grab_focus(view);
  ui_key(view, GDK_KEY_a);
  ui_key(view, GDK_KEY_End);
  ui_run_for(0.1);
  ASSERT_EQ(text_reports.size(), 2u);
  EXPECT_EQ(text_reports[0].widget, view);
  // Key reports carry -1 for line and position. The End key neither scrolls nor changes the
  // editable text once a function is set.
  EXPECT_EQ(text_reports[0].line, -1);
  EXPECT_EQ(text_reports[0].position, -1);
  EXPECT_EQ(text_reports[0].key, GDK_KEY_a);
  EXPECT_EQ(text_reports[1].key, GDK_KEY_End);
  EXPECT_EQ(top_line(), 0);
  EXPECT_EQ(line(0), "line 0\n");
  GdkCursor *cursor = gdk_window_get_cursor(gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT));
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), GDK_TOP_LEFT_ARROW);
}

TEST_F(TextwinTest, LeftClickReportsLineAndCharacterRightClickNothing) {
  set_text("first line\n\xc3\xa4\xc3\xa4\xc3\xa4 third\nlast\n");
  text_reports.clear();
  textwin_set_eventfunc(view, record_text_report);
  ui_run_for(0.1);
  // the pixel of character 5 of line 1 (the 'h' of "äää third"), shifted
  // right by the half font size the handler takes off
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter iter;
  gtk_text_buffer_get_iter_at_line_offset(buffer, &iter, 1, 5);
  GdkRectangle rect;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view), &iter, &rect);
  int x = 0, y = 0;
  gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_WIDGET, rect.x + 2 + ui_font_size / 2,
                                        rect.y + rect.height / 2, &x, &y);
  click_at(view, x, y, 1);
  UI_WAIT_FOR(!text_reports.empty());
  ui_run_for(0.2);
  ASSERT_EQ(text_reports.size(), 1u);
  EXPECT_EQ(text_reports[0].line, 1);
  EXPECT_EQ(text_reports[0].position, 5);
  EXPECT_EQ(text_reports[0].key, -1);
  // A right click must add no report; Escape then closes the menu so later tests start without it.
  click_at(view, x, y, 3);   // opens the view's own context menu
  ui_run_for(0.3);
  EXPECT_EQ(text_reports.size(), 1u);
  ASSERT_TRUE(xdotool("key Escape"));
  ui_run_for(0.1);
}

// ---- saving ----------------------------------------------------------------

TEST_F(TextwinTest, SaveFileWritesEveryLineWithTheEmptyLast) {
  // Each line is written with a newline, including the empty last one, so "one\ntwo\n" is saved as
  // "one\ntwo\n\n" and "single" as "single\n". The longer old content must not remain at the end
  // of the file.
  TempDir dir;
  set_text("one\ntwo\n");
  write_file(dir / "out.txt", "old content that is longer\n");
  textwin_save_file(view, (dir / "out.txt").c_str());
  EXPECT_EQ(read_file(dir / "out.txt"), "one\ntwo\n\n");
  set_text("single");
  textwin_save_file(view, (dir / "out.txt").c_str());
  EXPECT_EQ(read_file(dir / "out.txt"), "single\n");
}

// Answers a message box showing `text`, whether it appears as a GTK window
// or through the xmessage stand-in; true when it was seen.
struct MessageAnswerer {
  std::string text;
  bool seen = false;
  guint source = 0;
  // The timer receives this object, so the destructor removes the source before the object goes
  // away. Each tick looks at every visible window with the text in a label, marks it seen, and
  // presses OK or sends Escape.
  explicit MessageAnswerer(const std::string &t) : text(t) {
    source = g_timeout_add(50, tick, this);
  }
  ~MessageAnswerer() {
    if (source) g_source_remove(source);
  }
  static gboolean tick(gpointer data) {
    auto *self = static_cast<MessageAnswerer *>(data);
    for (GtkWindow *w : ui_windows()) {
      if (!gtk_widget_get_visible(GTK_WIDGET(w))) continue;
      if (!ui_find_label(GTK_WIDGET(w), self->text.c_str(), true)) continue;
      self->seen = true;
      if (GtkWidget *ok = ui_find_button(GTK_WIDGET(w), "OK")) gtk_button_clicked(GTK_BUTTON(ok));
      else ui_key(GTK_WIDGET(w), GDK_KEY_Escape);
    }
    return G_SOURCE_CONTINUE;
  }
};

TEST_F(TextwinTest, SaveFileErrorsShowAMessage) {
  TempDir dir;
  TempHome home;
  StandIns standins;
  std::string missing = dir / "missing/out.txt";
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {missing, "cannot open file " + missing},
      {"/dev/full", "file close error"},   // the write fails when the buffer is flushed at close
  };
  set_text("one\n");
  for (const auto &c : cases) {
    MessageAnswerer answer(c.message);
    textwin_save_file(view, c.path.c_str());
    bool shown = answer.seen || standins.record().find(c.message) != std::string::npos;
    EXPECT_TRUE(shown) << c.path << ": " << standins.record();
  }
  // The save into a missing directory must not have created the file.
  EXPECT_FALSE(path_exists(missing));
}

// Answers the save chooser of textwin_save_as from a timer (the chooser
// runs its own loop): records the proposed name, then saves as
// `folder`/`name`, or cancels when `name` is empty. A chooser still open
// after 15 s is cancelled so the test cannot hang.
struct SaveChooserAnswer {
  std::string folder, name;
  std::string proposed, title;
  bool answered = false;
  int ticks = 0;
  guint source = 0;
  // The timer receives this object and the destructor removes it. ticks grows only while a mapped
  // chooser exists, so 300 ticks at 50 ms gives the 15 s limit.
  SaveChooserAnswer(std::string f, std::string n) : folder(std::move(f)), name(std::move(n)) {
    source = g_timeout_add(50, tick, this);
  }
  ~SaveChooserAnswer() {
    if (source) g_source_remove(source);
  }
  static gboolean tick(gpointer data) {
    auto *self = static_cast<SaveChooserAnswer *>(data);
    for (GtkWindow *w : ui_windows()) {
      if (!GTK_IS_FILE_CHOOSER_DIALOG(w) || !gtk_widget_get_mapped(GTK_WIDGET(w))) continue;
      GtkFileChooser *chooser = GTK_FILE_CHOOSER(w);
      if (++self->ticks > 300) {
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        continue;
      }
      // The first tick records the proposed name and title, then either cancels or sets folder and
      // name. Later ticks wait until the chooser's full filename equals folder + "/" + name before
      // pressing Save.
      if (!self->answered) {
        char *proposed = gtk_file_chooser_get_current_name(chooser);
        self->proposed = proposed ? proposed : "";
        g_free(proposed);
        self->title = gtk_window_get_title(w);
        self->answered = true;
        if (self->name.empty()) {
          gtk_button_clicked(GTK_BUTTON(ui_find_button(GTK_WIDGET(w), "Cancel")));
          continue;
        }
        gtk_file_chooser_set_current_folder(chooser, self->folder.c_str());
        gtk_file_chooser_set_current_name(chooser, self->name.c_str());
        continue;
      }
      // the folder is taken over asynchronously: press "Save" once it has
      char *chosen = gtk_file_chooser_get_filename(chooser);
      bool ready = chosen && self->folder + "/" + self->name == chosen;
      g_free(chosen);
      if (ready) gtk_button_clicked(GTK_BUTTON(ui_find_button(GTK_WIDGET(w), "Save")));
    }
    return G_SOURCE_CONTINUE;
  }
};

TEST_F(TextwinTest, SaveAsAsksForAFileAndSavesThere) {
  // An overwrite flag of 0 keeps any backend already set in the environment.
  setenv("GSETTINGS_BACKEND", "memory", 0);   // the chooser's settings stay in the test
  TempDir dir;
  set_text("alpha\nbeta\n");
  {
    SaveChooserAnswer answer(dir.path(), "chosen.txt");
    textwin_save_as(view, GTK_WINDOW(window));
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.title, "save text to file");
    EXPECT_EQ(answer.proposed, "noname");
  }
  // The saved file has the same extra final newline as textwin_save_file produces.
  EXPECT_EQ(read_file(dir / "chosen.txt"), "alpha\nbeta\n\n");
  {
    SaveChooserAnswer cancel(dir.path(), "");
    textwin_save_as(view, GTK_WINDOW(window));
    EXPECT_TRUE(cancel.answered);
  }
  // A cancelled chooser must write nothing, not even under the proposed name "noname".
  EXPECT_FALSE(path_exists(dir / "noname"));
}

// ---- no buffer and draw contexts -------------------------------------------

TEST_F(TextwinTest, NotATextViewGivesEmptyResults) {
  GtkWidget *label = gtk_label_new("x");
  // The label's floating reference is sunk so the test owns it and can release it with
  // g_object_unref. Every textwin call below gets a widget that is not a text view and must return
  // 0, -1, or null, or leave its outputs alone.
  g_object_ref_sink(label);
  textwin_append(label, 0, "x\n");
  textwin_clear(label);
  textwin_scroll(label, 3);
  EXPECT_EQ(textwin_line_count(label), 0);
  EXPECT_EQ(textwin_find(label, "x", 0), -1);
  EXPECT_EQ(textwin_line_text(label, 0, 0), nullptr);
  char end = '?';
  EXPECT_EQ(textwin_word_at(label, 0, 0, " ", end), nullptr);
  int top = 7, bottom = 8;
  textwin_visible_lines(label, top, bottom);
  EXPECT_EQ(top, 7);
  EXPECT_EQ(bottom, 8);
  g_object_unref(label);
}

TEST_F(TextwinTest, DrawContextOpensAndClosesAFrame) {
  GdkWindow *gdk_window = gtk_widget_get_window(window);
  // The record starts zeroed. After a create it holds the cairo context, the window, and a
  // rectangle at x 0 with the window's full width and height.
  draw_context context{};
  cairo_t *cr = draw_context_create(gdk_window, context);
  ASSERT_NE(cr, nullptr);
  EXPECT_EQ(context.cr, cr);
  EXPECT_EQ(context.window, gdk_window);
  EXPECT_EQ(context.rect.x, 0);
  EXPECT_EQ(context.rect.width, gdk_window_get_width(gdk_window));
  EXPECT_EQ(context.rect.height, gdk_window_get_height(gdk_window));
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  draw_context_destroy(context);
  // Destroying resets cr to null, which is what lets the same record be created again.
  EXPECT_EQ(context.cr, nullptr);
  // the record can be opened again once closed
  ASSERT_NE(draw_context_create(gdk_window, context), nullptr);
  draw_context_destroy(context);
}

}  // namespace

// Misuse of a draw_context ends the process; no display is touched.
TEST(DrawContext, MisuseEndsTheProcess) {
  struct Case {
    bool open;
    const char *message;
  } cases[] = {{true, "draw_context_create(): nested call"}, {false, "draw_context_destroy(): not created"}};
  for (const auto &c : cases) {
    // Each case runs in a child process, because a misuse ends the process and the test must
    // survive it. A non-null cr makes the record look open, so create reports a nested call.
    // Destroying a zeroed record reports that it was not created.
    ChildResult result = crash_in_child([&] {
      draw_context context{};
      if (c.open) {
        context.cr = reinterpret_cast<cairo_t *>(&context);   // looks open
        draw_context_create(nullptr, context);
      } else {
        draw_context_destroy(context);
      }
    });
    EXPECT_TRUE(ended_through_zappcrash(result, c.message));
  }
}
