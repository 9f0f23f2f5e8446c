// The zdialog memory files "zdialog_geometry" and "zdialog_inputs": exact
// formats, round trips, and damaged files (bad counts, missing " ==",
// overlong names, missing files), which must load what is sound and skip
// the rest with the documented log line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app_state.h"
#include "harness.h"
#include "zapp/app.h"
#include "zapp/dialog.h"

using ::testing::HasSubstr;

namespace {

// Points home_folder at a fresh folder and empties both tables.
class ZdialogMemoryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    zdialog_positions_count = 0;
    write_file(home / "zdialog_inputs", "");
    zdialog_inputs("load");
  }

  std::string log_of(const std::function<void()> &body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
  }
  const zdialog_input_set *set_named(const char *title) {
    for (int i = 0; i < zdialog_input_sets_count; i++)
      if (!strcmp(zdialog_input_sets[i].title, title)) return &zdialog_input_sets[i];
    return nullptr;
  }

  TempHomeFolder home;
};

}  // namespace

TEST_F(ZdialogMemoryFiles, GeometryWrittenAndReadBack) {
  remember_position("Margins", 80, 20, 400, 300);
  remember_position("find text", 12.34f, 99.96f, 250, 80);
  EXPECT_EQ(zdialog_geometry("save"), 2);
  EXPECT_EQ(read_file(home / "zdialog_geometry"),
            "Margins || 80.0 20.0 400 300 \n"
            "find text || 12.3 100.0 250 80 \n");
  zdialog_positions_count = 0;
  EXPECT_EQ(zdialog_geometry("load"), 2);
  ASSERT_EQ(zdialog_positions_count, 2);
  EXPECT_STREQ(zdialog_positions[0].name, "Margins");
  EXPECT_FLOAT_EQ(zdialog_positions[0].x, 80);
  EXPECT_FLOAT_EQ(zdialog_positions[0].y, 20);
  EXPECT_EQ(zdialog_positions[0].width, 400);
  EXPECT_EQ(zdialog_positions[0].height, 300);
  EXPECT_STREQ(zdialog_positions[1].name, "find text");
  EXPECT_FLOAT_EQ(zdialog_positions[1].x, 12.3f);
}

TEST_F(ZdialogMemoryFiles, GeometryBadLinesAreSkipped) {
  std::string long_name(70, 'n');
  write_file(home / "zdialog_geometry",
             "no bars here 1 2 3 4\n"
             "ab || 1 2 3 4 \n"                         // name too short
             "short numbers || 1 2 3 \n"                // three numbers
             "words || a b c d \n"                      // no numbers
             "|| 1 2 3 4\n"                             // no name
             "good one || 10.5 20.5 300 200 \n"
             "abcd|| 1 2 3 4\n"                          // the byte before || is dropped
             "trailing    || 5 6 7 8 \n" +
                 long_name + " || 1 1 1 1 \n" + std::string(150, 'x') + " || 1 2 3 4\n" +
                 "last || 9 9 9 9\n");
  EXPECT_EQ(zdialog_geometry("load"), 6);
  ASSERT_EQ(zdialog_positions_count, 6);
  EXPECT_STREQ(zdialog_positions[0].name, "good one");
  EXPECT_FLOAT_EQ(zdialog_positions[0].x, 10.5f);
  EXPECT_EQ(zdialog_positions[0].height, 200);
  EXPECT_STREQ(zdialog_positions[1].name, "abc");
  EXPECT_STREQ(zdialog_positions[2].name, "trailing");
  EXPECT_EQ(std::string(zdialog_positions[3].name), long_name.substr(0, 63));
  // a line is read in pieces of at most 99 bytes: the overlong line's
  // first piece has no "||", its tail reads as a line of its own
  EXPECT_EQ(std::string(zdialog_positions[4].name), std::string(51, 'x'));
  EXPECT_STREQ(zdialog_positions[5].name, "last");
}

TEST_F(ZdialogMemoryFiles, GeometryTakesAtMostTwoHundredLines) {
  std::string text;
  for (int i = 0; i < 250; i++) text += "title " + std::to_string(i) + " || 1 2 3 4 \n";
  write_file(home / "zdialog_geometry", text);
  EXPECT_EQ(zdialog_geometry("load"), 200);
  EXPECT_STREQ(zdialog_positions[199].name, "title 199");
}

TEST_F(ZdialogMemoryFiles, GeometryMissingUnwritableAndBadAction) {
  remember_position("something", 1, 1, 1, 1);
  EXPECT_EQ(zdialog_geometry("load"), 0);  // no file yet
  EXPECT_EQ(zdialog_positions_count, 0);
  std::string out = log_of([] { EXPECT_EQ(zdialog_geometry("store"), 0); });
  EXPECT_EQ(out, "*** zdialog_geometry bad action: store \n");
  snprintf(home_folder, sizeof home_folder, "%s/no/such/folder", home.path().c_str());
  out = log_of([] { EXPECT_EQ(zdialog_geometry("save"), 0); });
  EXPECT_EQ(out, "*** cannot write zdialog_geometry file \n");
}

TEST_F(ZdialogMemoryFiles, InputsReadWithEscapesAndEmptyValues) {
  write_file(home / "zdialog_inputs",
             "leading junk\n"
             "zdialog == Margins \n"
             "3 \n"
             "mtop == 1.5 \n"
             "notes == first\\nsecond \n"
             "empty == \n"
             "\n"
             "zdialog == find text \n"
             "1 \n"
             "text == a == b \n"
             "\n");
  EXPECT_EQ(zdialog_inputs("load"), 2);
  const zdialog_input_set *m = set_named("Margins");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->count, 3);
  EXPECT_STREQ(m->names[0], "mtop");
  EXPECT_STREQ(m->values[0], "1.5");
  EXPECT_STREQ(m->values[1], "first\nsecond");
  EXPECT_STREQ(m->names[2], "empty");
  EXPECT_STREQ(m->values[2], "");
  const zdialog_input_set *f = set_named("find text");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->names[0], "text");
  EXPECT_STREQ(f->values[0], "a == b");
}

TEST_F(ZdialogMemoryFiles, InputsWrittenInTheFileFormat) {
  write_file(home / "zdialog_inputs",
             "zdialog == Margins \n2 \nmtop == 1.5 \nnotes == first\\nsecond \n\n");
  ASSERT_EQ(zdialog_inputs("load"), 1);
  EXPECT_EQ(zdialog_inputs("save"), 1);
  EXPECT_EQ(read_file(home / "zdialog_inputs"), "zdialog == Margins \n2 \nmtop == 1.5 \nnotes == first\\nsecond \n\n");
}

// Damaged blocks are logged and skipped; the blocks after them still load.
TEST_F(ZdialogMemoryFiles, DamagedInputBlocksAreSkipped) {
  struct Case {
    const char *what;
    std::string block;  // the damaged block, followed by a sound one
    const char *title;  // in the log line
  } cases[] = {
      {"count 0", "zdialog == zero \n0 \nname == value \n\n", "zero"},
      {"count 301", "zdialog == many \n301 \nname == value \n\n", "many"},
      {"count not a number", "zdialog == word \nseveral \nname == value \n\n", "word"},
      {"value line without ==", "zdialog == broken \n2 \na == 1 \nb 2 \n\n", "broken"},
      {"empty name", "zdialog == noname \n1 \n == 1 \n\n", "noname"},
      {"name of 100 bytes", "zdialog == longname \n1 \n" + std::string(100, 'n') + " == 1 \n\n", "longname"},
  };
  for (const Case &c : cases) {
    write_file(home / "zdialog_inputs", c.block + "zdialog == sound \n1 \nkey == kept \n\n");
    std::string out = log_of([] { zdialog_inputs("load"); });
    EXPECT_THAT(out, HasSubstr(std::string("*** zdialog_inputs() bad data: ") + c.title + " \n"))
        << c.what << ": " << out;
    EXPECT_EQ(zdialog_input_sets_count, 1) << c.what;
    const zdialog_input_set *s = set_named("sound");
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_STREQ(s->values[0], "kept") << c.what;
  }
}

// A block that ends early consumes the line that broke it, even when that
// is the next block's header.
TEST_F(ZdialogMemoryFiles, ShortBlockSwallowsTheNextHeader) {
  write_file(home / "zdialog_inputs",
             "zdialog == short \n3 \na == 1 \n"
             "zdialog == lost \n1 \nb == 2 \n\n"
             "zdialog == found \n1 \nc == 3 \n");
  std::string out = log_of([] { EXPECT_EQ(zdialog_inputs("load"), 1); });
  EXPECT_EQ(out, "*** zdialog_inputs() bad data: short \n");
  EXPECT_NE(set_named("found"), nullptr);
  EXPECT_EQ(set_named("lost"), nullptr);
}

TEST_F(ZdialogMemoryFiles, TruncatedFileKeepsWhatWasComplete) {
  write_file(home / "zdialog_inputs", "zdialog == first \n1 \nx == 1 \n\nzdialog == second \n2 \ny == 1 \n");
  EXPECT_EQ(zdialog_inputs("load"), 1);
  write_file(home / "zdialog_inputs", "zdialog == only a title \n");
  EXPECT_EQ(zdialog_inputs("load"), 0);
}

TEST_F(ZdialogMemoryFiles, InputsLimitOfTwoHundredSets) {
  std::string text;
  for (int i = 0; i < 205; i++) text += "zdialog == d" + std::to_string(i) + " \n1 \nw == " + std::to_string(i) + " \n\n";
  write_file(home / "zdialog_inputs", text);
  std::string out = log_of([] { EXPECT_EQ(zdialog_inputs("load"), 200); });
  EXPECT_EQ(out, "*** zdialog_inputs() too many dialogs \n");
  EXPECT_NE(set_named("d199"), nullptr);
  EXPECT_EQ(set_named("d200"), nullptr);
}

TEST_F(ZdialogMemoryFiles, InputsMissingUnwritableAndBadAction) {
  write_file(home / "zdialog_inputs", "zdialog == x \n1 \na == 1 \n");
  ASSERT_EQ(zdialog_inputs("load"), 1);
  std::remove((home / "zdialog_inputs").c_str());
  EXPECT_EQ(zdialog_inputs("load"), 0);  // earlier sets forgotten
  EXPECT_EQ(zdialog_input_sets_count, 0);
  std::string out = log_of([] { EXPECT_EQ(zdialog_inputs("reload"), 0); });
  EXPECT_EQ(out, "*** zdialog_inputs bad action: reload \n");
  snprintf(home_folder, sizeof home_folder, "%s/missing", home.path().c_str());
  out = log_of([] { EXPECT_EQ(zdialog_inputs("save"), 0); });
  EXPECT_EQ(out, "*** zdialog_inputs() cannot write file \n");
}

TEST_F(ZdialogMemoryFiles, LongTitlesAndValuesAreCutOnReading) {
  std::string title(150, 't');
  std::string value(300, 'v');
  write_file(home / "zdialog_inputs", "zdialog == " + title + " \n1 \nname == " + value + " \n\n");
  EXPECT_EQ(zdialog_inputs("load"), 1);
  EXPECT_EQ(std::string(zdialog_input_sets[0].title), title.substr(0, 99));
  EXPECT_EQ(std::string(zdialog_input_sets[0].values[0]), value);
}

// Values of up to 399 bytes are remembered; written out (line ends as
// backslash-n pairs) their lines are longer than that, and must still read
// back whole, without breaking the rest of their block.
TEST_F(ZdialogMemoryFiles, LongestValuesSurviveTheFile) {
  std::string lines;
  for (int i = 0; i < 133; i++) lines += "ab\n";  // 399 bytes, 798 once written
  struct Pair {
    std::string name, value;
  } pairs[] = {
      {std::string(99, 'n'), std::string(399, 'v')},
      {"notes", lines},
      {"after", "still here"},
  };
  zdialog_input_set &set = zdialog_input_sets[zdialog_input_sets_count++];
  set.title = zstrdup("long values");
  set.count = 3;
  set.names = static_cast<char **>(zmem_alloc(3 * sizeof(char *)));
  set.values = static_cast<char **>(zmem_alloc(3 * sizeof(char *)));
  for (int k = 0; k < 3; k++) {
    set.names[k] = zstrdup(pairs[k].name.c_str());
    set.values[k] = zstrdup(pairs[k].value.c_str());
  }
  ASSERT_EQ(zdialog_inputs("save"), 1);

  std::string out = log_of([] { EXPECT_EQ(zdialog_inputs("load"), 1); });
  EXPECT_EQ(out, "");
  const zdialog_input_set *s = set_named("long values");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->count, 3);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(s->names[k], pairs[k].name) << k;
    EXPECT_EQ(s->values[k], pairs[k].value) << k;
  }
}

// A value line longer than a remembered value can be (written by hand)
// gives its first 399 bytes, never a broken character.
TEST_F(ZdialogMemoryFiles, OverlongValuesAreCutOnReading) {
  std::string value = std::string(398, 'v') + "\xc3\xa9" + std::string(100, 'w');
  write_file(home / "zdialog_inputs", "zdialog == cut \n2 \nlong == " + value + " \nnext == 1 \n\n");
  EXPECT_EQ(zdialog_inputs("load"), 1);
  const zdialog_input_set *s = set_named("cut");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->count, 2);
  EXPECT_EQ(std::string(s->values[0]), std::string(398, 'v'));
  EXPECT_STREQ(s->names[1], "next");
  EXPECT_STREQ(s->values[1], "1");
}

// A title is the key of its set in every later run, so it must read back
// as it was written: a cut at 99 bytes that ends in blanks or control
// characters (which the reader drops at a line end) loses them at once,
// and a title left with nothing is a damaged block.
TEST_F(ZdialogMemoryFiles, TitlesReadBackAsWritten) {
  std::string cut_at_blank = std::string(98, 't') + " and more";
  std::string cut_at_control = std::string(97, 'c') + "\x04\x1a" + "x";
  write_file(home / "zdialog_inputs", "zdialog == " + cut_at_blank + " \n1 \na == 1 \n\n" +
                                          "zdialog == " + cut_at_control + " \n1 \nb == 2 \n\n" +
                                          "zdialog == " + std::string(99, ' ') + "blank \n1 \nc == 3 \n\n");
  std::string out = log_of([] { EXPECT_EQ(zdialog_inputs("load"), 2); });
  EXPECT_EQ(out, "*** zdialog_inputs() bad data:  \n");
  ASSERT_EQ(zdialog_input_sets_count, 2);
  EXPECT_EQ(std::string(zdialog_input_sets[0].title), std::string(98, 't'));
  EXPECT_EQ(std::string(zdialog_input_sets[1].title), std::string(97, 'c'));

  ASSERT_EQ(zdialog_inputs("save"), 2);
  ASSERT_EQ(zdialog_inputs("load"), 2);
  EXPECT_NE(set_named(std::string(98, 't').c_str()), nullptr);
  EXPECT_NE(set_named(std::string(97, 'c').c_str()), nullptr);
}

// Names read back as they were written: a 63-byte cut that ends in blanks
// loses them (the reader drops blanks before "||"), and a name that is
// then shorter than 3 bytes is skipped. Positions that are no finite
// number place nothing and are skipped too.
TEST_F(ZdialogMemoryFiles, GeometryNamesAndNumbersReadBackAsWritten) {
  std::string cut_at_blank = std::string(62, 'g') + " and the rest";
  write_file(home / "zdialog_geometry", cut_at_blank + " || 10.0 20.0 300 200 \n" + "ab" + std::string(70, ' ') +
                                            "x || 1 2 3 4 \n"
                                            "not a number || nan 20 300 200 \n"
                                            "infinite || 10 inf 300 200 \n"
                                            "too big for a float || 1e39 20 300 200 \n"
                                            "sound || 1 2 3 4 \n");
  EXPECT_EQ(zdialog_geometry("load"), 2);
  ASSERT_EQ(zdialog_positions_count, 2);
  EXPECT_EQ(std::string(zdialog_positions[0].name), std::string(62, 'g'));
  EXPECT_STREQ(zdialog_positions[1].name, "sound");
  ASSERT_EQ(zdialog_geometry("save"), 2);
  ASSERT_EQ(zdialog_geometry("load"), 2);
  EXPECT_EQ(std::string(zdialog_positions[0].name), std::string(62, 'g'));
}
