// Settings files: a dialog's values and a curve editor's curves saved and
// loaded back, what is left out, how loading refuses data that does not
// fit without changing anything, and saves that keep the old file when
// they fail (missing folders, a file chosen by the user, a full disk).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app_state.h"
#include "harness.h"
#include "sandbox.h"
#include "message_answerer.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/curves.h"
#include "zapp/dialog.h"
#include "zapp/runtime.h"
#include "zapp/strings.h"

using testing::HasSubstr;
using testing::Not;

// The file chooser the settings functions ask when given no stream: this
// stand-in records the request and returns the path the test chose (null
// as a cancel). Defined in the test program, it takes the place of the
// library's chooser, whose archive member is then never linked in; the
// chooser itself is driven for real in its own tests.
namespace {
struct ChooserCall {
  std::string title, action, initial;
  int hidden = -1;
};
// SetUp clears this, and each zgetfile call appends one entry, so tests can check both the number
// of requests and their order.
std::vector<ChooserCall> chooser_calls;
std::string chooser_answer;  // empty: cancel
}  // namespace

// Returns a zstrdup of chooser_answer, or null when it is empty. The ChosenFilesAreLoadedAndSaved
// test expects a null answer to make both settings functions return 1 without showing any message.
char *zgetfile(const char *title, GtkWindow *, const char *action, const char *initial, int hidden) {
  chooser_calls.push_back({title, action, initial ? initial : "", hidden});
  return chooser_answer.empty() ? nullptr : zstrdup(chooser_answer.c_str());
}

namespace {

// Rewinds first because the stream has just been written and its position is at the end. It then
// reads 4096-byte chunks until fread returns 0, so the whole content comes back however long it
// is.
std::string file_text(FILE *f) {
  std::string text;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

// The stream is rewound so the loader reads from the start of the text; the caller owns the stream
// and closes it.
FILE *stream_of(const std::string &text) {
  FILE *f = tmpfile();
  fputs(text.c_str(), f);
  rewind(f);
  return f;
}

// Each test gets its own TempHomeFolder in home_. Tests store their dialog and editor in zd_ and
// curves_, and TearDown frees them, so a failed assertion does not leak them.
class Settings : public testing::Test {
protected:
  void SetUp() override {
    // Chooser state is reset so that calls and answers from an earlier test cannot show up in this
    // one.
    if (!ui_init()) GTEST_SKIP() << "no display";
    chooser_calls.clear();
    chooser_answer.clear();
  }
  void TearDown() override {
    zdialog_free(zd_);
    zmem_free(curves_);
  }

  // A dialog of every kind of widget: the inputs, and what is never saved.
  zdialog *make_dialog() {
    // Beyond the inputs, the hbox, label and button are never saved. "defcats" is never saved
    // either: the expected text leaves it out and a fresh dialog keeps its initial value. "def" is
    // saved.
    zdialog *zd = zdialog_new("settings test", nullptr, "OK", nullptr);
    zdialog_add_widget(zd, "hbox", "hb", "dialog");
    zdialog_add_widget(zd, "label", "lab", "hb", "a label");
    zdialog_add_widget(zd, "button", "butt", "hb", "press");
    zdialog_add_widget(zd, "entry", "name", "hb", "");
    zdialog_add_widget(zd, "check", "sharp", "hb", "sharpen");
    zdialog_add_widget(zd, "spin", "radius", "hb", "0|100|0.5|10");
    zdialog_add_widget(zd, "edit", "notes", "dialog", "");
    zdialog_add_widget(zd, "entry", "defcats", "hb", "categories");
    zdialog_add_widget(zd, "entry", "def", "hb", "kept");
    return zd;
  }

  curve_editor *make_curves() {
    // One active curve with three anchors; curve_tabulate fills curve 0's tabulated values from
    // them, which curve_value reads later.
    auto *ce = static_cast<curve_editor *>(zmem_alloc(sizeof(curve_editor)));
    ce->curve_count = 1;
    ce->curve_active[0] = 1;
    ce->anchor_count[0] = 3;
    const float xs[] = {0, 0.4f, 1}, ys[] = {0.1f, 0.7f, 0.9f};
    for (int k = 0; k < 3; k++) {
      ce->anchor_x[0][k] = xs[k];
      ce->anchor_y[0][k] = ys[k];
    }
    curve_tabulate(ce, 0);
    return ce;
  }

  // The folder is named after the "levels" argument that every settings call passes, and it sits
  // under the test's home folder.
  std::string folder_path() const { return home_ / "levels"; }
  std::string last_used() const { return home_ / "levels/last-used"; }

  TempHomeFolder home_;
  zdialog *zd_ = nullptr;
  curve_editor *curves_ = nullptr;
};

TEST_F(Settings, LastUsedRoundTripRestoresValuesAndCurves) {
  zd_ = make_dialog();
  zdialog_put(zd_, "name", "holiday");
  zdialog_put(zd_, "sharp", "1");
  zdialog_put(zd_, "radius", "7.5");
  zdialog_put(zd_, "notes", "first line\nsecond line");
  curves_ = make_curves();

  // umask has no read-only form, so the current mask is read by setting it to 0 and then put
  // straight back. It is needed because the folder's mode is filtered through it.
  mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(zdialog_save_last_used(zd_, curves_, "levels"), 0);
  struct stat st {};
  ASSERT_EQ(stat(folder_path().c_str(), &st), 0) << "the settings folder is created";
  // For example, with a mask of 022 the folder is expected to have mode 0760 & ~022 = 0740.
  EXPECT_EQ(st.st_mode & 0777, 0760u & ~mask);

  // Format as written: each saved widget as "name == value " with a trailing blank, and a newline
  // inside a value written as backslash-n. Then a curves block follows: the curve count, a line of
  // active flag, vertical flag and anchor count, then the anchors as x/y with four decimals, and
  // finally "end".
  std::string text = read_file(last_used());
  EXPECT_EQ(text,
            "name == holiday \n"
            "sharp == 1 \n"
            "radius == 7.5 \n"
            "notes == first line\\nsecond line \n"
            "def == kept \n"
            "curves\n"
            "1 \n1 0 3 \n0.0000/0.1000  0.4000/0.7000  1.0000/0.9000  \n"
            "end\n");

  // The fresh editor gets a curve count of 1 because loading refuses files with more curves than
  // the editor has (see the two-curves case below).
  zdialog *fresh = make_dialog();
  auto *fresh_curves = static_cast<curve_editor *>(zmem_alloc(sizeof(curve_editor)));
  fresh_curves->curve_count = 1;
  EXPECT_EQ(zdialog_load_last_used(fresh, fresh_curves, "levels"), 0);
  EXPECT_STREQ(zdialog_get(fresh, "name"), "holiday");
  EXPECT_STREQ(zdialog_get(fresh, "sharp"), "1");
  // Both the dialog's string and the GTK widget state are checked, so the load must reach the
  // widgets themselves, not only the stored values.
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(zdialog_widget(fresh, "sharp"))));
  EXPECT_STREQ(zdialog_get(fresh, "radius"), "7.5");
  EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(zdialog_widget(fresh, "radius"))), 7.5);
  EXPECT_STREQ(zdialog_get(fresh, "notes"), "first line\nsecond line");
  // Never written, so the load leaves the value that make_dialog gave it.
  EXPECT_STREQ(zdialog_get(fresh, "defcats"), "categories");
  ASSERT_EQ(fresh_curves->anchor_count[0], 3);
  EXPECT_FLOAT_EQ(fresh_curves->anchor_x[0][1], 0.4f);
  EXPECT_FLOAT_EQ(fresh_curves->anchor_y[0][1], 0.7f);
  // x = 0.4 is the middle anchor, so a result of 0.7 shows the loaded curve was tabulated again,
  // not only its anchors copied.
  EXPECT_NEAR(curve_value(fresh_curves, 0, 0.4f), 0.7, 1e-3);
  zdialog_free(fresh);
  zmem_free(fresh_curves);
}

// Passing null curves writes no curves block, and the second save must replace the first file
// completely, not append to it.
TEST_F(Settings, SavingAgainReplacesTheLastUsedFile) {
  zd_ = make_dialog();
  zdialog_put(zd_, "name", "one");
  ASSERT_EQ(zdialog_save_last_used(zd_, nullptr, "levels"), 0);
  zdialog_put(zd_, "name", "two");
  ASSERT_EQ(zdialog_save_last_used(zd_, nullptr, "levels"), 0);
  EXPECT_THAT(read_file(last_used()), HasSubstr("name == two \n"));
  EXPECT_THAT(read_file(last_used()), Not(HasSubstr("curves")));
}

TEST_F(Settings, OnlyLinesThatLoadWholeAreWritten) {
  zd_ = make_dialog();
  // "name == " + value + " \n" is 10 bytes around the value
  struct Case {
    const char *widget;
    std::string value;
    bool written;
  } cases[] = {
      {"name", std::string(890, 'a'), true},    // a line of exactly 900 bytes
      {"name", std::string(891, 'a'), false},   // 901
      {"name", std::string(901, 'a'), false},
      {"def", std::string(880, 'a'), true},     // "def == " is shorter
      // 446 line ends become 892 bytes once written as backslash-n
      {"notes", std::string(446, '\n'), false},
      {"notes", std::string(440, '\n'), true},
  };
  // All three text widgets are emptied first so that only this case's widget holds a long value.
  for (const Case &k : cases) {
    zdialog_put(zd_, "name", "");
    zdialog_put(zd_, "def", "");
    zdialog_put(zd_, "notes", "");
    zdialog_put(zd_, k.widget, k.value.c_str());
    FILE *f = tmpfile();
    // Given a stream, the save asks no chooser and returns 0 even when it leaves a line out.
    ASSERT_EQ(zdialog_save_settings(zd_, nullptr, "levels", f), 0);
    std::string text = file_text(f);
    fclose(f);
    // Searches for the marker followed by the value's first written character, so a line holding
    // an empty value ("name == ") does not count as found.
    bool found = text.find(std::string(k.widget) + " == " + (k.value[0] == '\n' ? "\\n" : "a")) !=
                 std::string::npos;
    EXPECT_EQ(found, k.written) << k.widget << " value of " << k.value.size() << " bytes";
    // Leaving a line out must not stop the rest of the file, including the end line, from being
    // written.
    EXPECT_THAT(text, HasSubstr("end\n"));

    // Written values are loaded into a fresh dialog and compared byte for byte, which also checks
    // that backslash-n turns back into newlines.
    if (!k.written) continue;
    // and it comes back whole
    zdialog *fresh = make_dialog();
    FILE *in = stream_of(text);
    EXPECT_EQ(zdialog_load_settings(fresh, nullptr, "levels", in), 0);
    fclose(in);
    EXPECT_EQ(std::string(zdialog_get(fresh, k.widget)), k.value);
    zdialog_free(fresh);
  }
}

// Lines without a marker, badly spaced lines, names longer than 100 bytes and overlong lines are
// skipped without failing the load. Anything after "end" is not read at all, so the unknown widget
// there causes no refusal.
TEST_F(Settings, LoadingSkipsWhatIsNotAValueLine) {
  zd_ = make_dialog();
  std::string long_name(101, 'n');
  std::string text = "no marker on this line\n"
                     "name==no blank before the marker\n" +
                     long_name + " == x\n"
                     "deftags == not a widget here, but never read\n"
                     "name == kept value\n"
                     "def ==\n"  // an empty value
                     "sharp == 1" +
                     std::string(1200, ' ') + "x\n"  // a line too long for the reader: skipped whole
                     "radius == 3\n"
                     "end\n"
                     "unknown == after the end\n";
  FILE *f = stream_of(text);
  // Set to "before" so the test shows that "def ==" with nothing after it clears the value to an
  // empty string.
  zdialog_put(zd_, "def", "before");
  EXPECT_EQ(zdialog_load_settings(zd_, nullptr, "levels", f), 0);
  fclose(f);
  EXPECT_STREQ(zdialog_get(zd_, "name"), "kept value");
  EXPECT_STREQ(zdialog_get(zd_, "def"), "");
  // The overlong sharp line is skipped whole, including its trailing "x", so the check keeps its
  // "0".
  EXPECT_STREQ(zdialog_get(zd_, "sharp"), "0");
  // The radius line right after the skipped one is still read, so skipping the long line does not
  // throw reading out of step.
  EXPECT_STREQ(zdialog_get(zd_, "radius"), "3");
}

TEST_F(Settings, LoadingStopsAfterThreeHundredLines) {
  zd_ = make_dialog();
  std::string text;
  for (int i = 0; i < 299; i++) text += "filler line\n";
  text += "name == line 300\n";
  text += "unknown == line 301 is never read\n";
  FILE *f = stream_of(text);
  EXPECT_EQ(zdialog_load_settings(zd_, nullptr, "levels", f), 0);
  fclose(f);
  EXPECT_STREQ(zdialog_get(zd_, "name"), "line 300");
}

// Every case starts with "name == changed" and must still return 1, show exactly the listed
// messages in order, and leave name, sharp and the curves untouched. So the whole file is checked
// before anything is put into the dialog.
TEST_F(Settings, DataThatDoesNotFitChangesNothing) {
  zd_ = make_dialog();
  curves_ = make_curves();
  // One active, non-vertical curve with two anchors, both at y 0.5.
  const std::string good_curves = "curves\n1 \n1 0 2 \n0/0.5 1/0.5\n";
  struct Case {
    const char *why;
    std::string text;
    bool with_curves;
    std::vector<std::string> messages;
  } cases[] = {
      {"unknown widget", "name == changed\nsharp == 1\nunknown == x\nend\n", true,
       {"file data does not fit dialog"}},
      {"curves without an editor", "name == changed\n" + good_curves + "end\n", false,
       {"file data does not fit dialog"}},
      {"invalid curve data", "name == changed\ncurves\n1 \n1 0 2 \n0/0.5 1/1.5\nend\n", true,
       {"curve file is invalid", "file data does not fit dialog"}},
      {"two curves for an editor of one", "name == changed\ncurves\n2 \n", true,
       {"curve file is invalid", "file data does not fit dialog"}},
      {"unknown widget after good curves", "name == changed\n" + good_curves + "unknown == x\nend\n", true,
       {"file data does not fit dialog"}},
  };
  for (const Case &k : cases) {
    zdialog_put(zd_, "name", "original");
    zdialog_put(zd_, "sharp", "0");
    // A new answerer for each case, so its texts hold only this load's messages.
    MessageAnswerer answers;
    FILE *f = stream_of(k.text);
    EXPECT_EQ(zdialog_load_settings(zd_, k.with_curves ? curves_ : nullptr, "levels", f), 1) << k.why;
    fclose(f);
    EXPECT_EQ(answers.texts, k.messages) << k.why;
    EXPECT_STREQ(zdialog_get(zd_, "name"), "original") << k.why;
    EXPECT_STREQ(zdialog_get(zd_, "sharp"), "0") << k.why;
    // An assertion, so the loop stops at the first case that changes the curves rather than
    // checking later cases against damaged ones.
    ASSERT_EQ(curves_->anchor_count[0], 3) << k.why;
    EXPECT_FLOAT_EQ(curves_->anchor_y[0][1], 0.7f) << k.why;
  }
}

// What a damaged settings file may leave behind, seen from the dialog: a
// load that fails shows the messages of a failed load and changes nothing;
// a load that succeeds shows nothing, and what it put is either what the
// sound file holds (cut short where the damage cut it) or valid curves.
class DamagedSettingsInDialog : public Settings {
protected:
  // The sound file: text values, a check, a spin and one curve of four
  // anchors, all different from what the dialog holds before each load.
  const std::string sound_ =
      "name == holiday \n"
      "sharp == 1 \n"
      "radius == 7.5 \n"
      "notes == first line\\nsecond line \n"
      "def == written \n"
      "curves\n"
      "1 \n0 1 4 \n0.0000/0.2000  0.3000/0.5000  0.6000/0.4000  1.0000/0.8000  \n"
      "end\n";
  // The body of the curves block in sound_ without its "curves" line, in the form curve_load reads
  // on its own.
  const std::string sound_curves_ = "1 \n0 1 4 \n0.0000/0.2000  0.3000/0.5000  0.6000/0.4000  1.0000/0.8000  \n";

  // Snapshot of the five input values in inputs_ order, plus a copy of the editor struct.
  struct State {
    std::vector<std::string> values;
    curve_editor curves;
  };
  // The order matters: CutAtEveryByte indexes these, with 0 for name, 3 for notes and 4 for def.
  static constexpr const char *inputs_[] = {"name", "sharp", "radius", "notes", "def"};

  void SetUp() override {
    Settings::SetUp();
    // GTEST_SKIP in Settings::SetUp only returns from that function, so this check keeps a skipped
    // test from building the dialog.
    if (IsSkipped()) return;
    zd_ = make_dialog();
    curves_ = make_curves();
    // Copied by value so that restore and same_curves have a fixed reference that no load can
    // change.
    original_curves_ = *curves_;
  }

  // Puts back values that all differ from sound_, so any field a load changes is visible.
  void restore() {
    zdialog_put(zd_, "name", "original");
    zdialog_put(zd_, "sharp", "0");
    zdialog_put(zd_, "radius", "10");
    zdialog_put(zd_, "notes", "");
    zdialog_put(zd_, "def", "kept");
    *curves_ = original_curves_;
  }

  State state() const {
    State s{{}, *curves_};
    for (const char *name : inputs_) s.values.push_back(zdialog_get(zd_, name));
    return s;
  }

  // Compares counts, flags and anchors only; the tabulated values are left to valid_curves.
  static bool same_curves(const curve_editor &a, const curve_editor &b) {
    if (a.curve_count != b.curve_count) return false;
    for (int c = 0; c < a.curve_count; c++) {
      if (a.curve_active[c] != b.curve_active[c] || a.curve_vertical[c] != b.curve_vertical[c] ||
          a.anchor_count[c] != b.anchor_count[c])
        return false;
      for (int k = 0; k < a.anchor_count[c]; k++)
        if (a.anchor_x[c][k] != b.anchor_x[c][k] || a.anchor_y[c][k] != b.anchor_y[c][k]) return false;
    }
    return true;
  }

  // Curves an editor can work with: counts within limits, flags 0 or 1,
  // anchors within 0..1 with x strictly increasing.
  static testing::AssertionResult valid_curves(const curve_editor &ce) {
    // Exactly one curve, because both the dialog and the sound file have one.
    if (ce.curve_count != 1) return testing::AssertionFailure() << "curve count " << ce.curve_count;
    int n = ce.anchor_count[0];
    if (n < 2 || n > curve_anchor_max) return testing::AssertionFailure() << n << " anchors";
    if (ce.curve_active[0] < 0 || ce.curve_active[0] > 1 || ce.curve_vertical[0] < 0 || ce.curve_vertical[0] > 1)
      return testing::AssertionFailure() << "flags " << ce.curve_active[0] << " " << ce.curve_vertical[0];
    for (int k = 0; k < n; k++) {
      float x = ce.anchor_x[0][k], y = ce.anchor_y[0][k];
      if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) return testing::AssertionFailure() << "anchor " << x << "/" << y;
      // Written as a negation so that a NaN x also fails.
      if (k && !(x > ce.anchor_x[0][k - 1])) return testing::AssertionFailure() << "x does not increase at " << k;
    }
    // A negated test again, so that NaN tabulated values fail as well as negative ones.
    for (float v : ce.curve_values[0])
      if (!(v >= 0)) return testing::AssertionFailure() << "tabulated value " << v;
    return testing::AssertionSuccess();
  }

  // Loads `text` into the dialog restored to its original values, and
  // checks what every load must hold; returns the result.
  int load_damaged(const std::string &text, const std::string &why) {
    // Restoring before the snapshot makes every load start from the same dialog and editor,
    // whatever the previous round left.
    restore();
    State before = state();
    MessageAnswerer answers;
    FILE *f = stream_of(text);
    int r = zdialog_load_settings(zd_, curves_, "levels", f);
    fclose(f);
    State after = state();
    EXPECT_TRUE(r == 0 || r == 1) << why << ": result " << r;
    // A refusal must show one of the two known message lists and change nothing. A successful load
    // shows no message, and it may change the curves only into valid ones.
    if (r == 1) {
      const std::vector<std::string> fit = {"file data does not fit dialog"},
                                     curves_and_fit = {"curve file is invalid", "file data does not fit dialog"};
      EXPECT_TRUE(answers.texts == fit || answers.texts == curves_and_fit)
          << why << ": " << testing::PrintToString(answers.texts);
      EXPECT_EQ(after.values, before.values) << why;
      EXPECT_TRUE(same_curves(after.curves, before.curves)) << why;
    } else {
      EXPECT_EQ(answers.texts, std::vector<std::string>{}) << why;
      if (!same_curves(after.curves, before.curves)) {
        EXPECT_TRUE(valid_curves(after.curves)) << why;
      }
    }
    return r;
  }

  curve_editor original_curves_{};
};

// The written form of a value (line ends as backslash-n) starts with the
// written form of `got`: a cut of `value`.
bool cut_of(const std::string &value, const std::string &got) {
  // Compares written forms so that a cut inside backslash-n still counts as a cut. For example,
  // "first line\" taken from the file is a prefix of the written "first line\nsecond line".
  auto written = [](const std::string &v) {
    std::string out;
    for (char c : v) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
  };
  return written(value).compare(0, written(got).size(), written(got)) == 0;
}

TEST_F(DamagedSettingsInDialog, CutAtEveryByteLoadsWhatIsWholeOrChangesNothing) {
  // Byte offsets within sound_ of the curves line and of the last anchor's text.
  const size_t curves_line = sound_.find("curves\n"), last_anchor = sound_.rfind("1.0000/0.8000");
  const std::vector<std::string> sound_values = {"holiday", "1", "7.5", "first line\nsecond line", "written"};
  for (size_t cut = 0; cut <= sound_.size(); cut++) {
    std::string why = "cut at byte " + std::to_string(cut);
    int r = load_damaged(sound_.substr(0, cut), why);
    // value lines are never refused; a whole "curves" line is refused
    // until its data reaches the last anchor's y ("1.0000/0" reads whole)
    EXPECT_EQ(r, cut >= curves_line + 6 && cut < last_anchor + 8 ? 1 : 0) << why;
    if (r) continue;
    State got = state();
    // Only the text widgets are checked against their original or cut values here; the check and
    // the spin are not.
    for (int k : {0, 3, 4})  // the text widgets: the original or a cut of the written value
      EXPECT_TRUE(got.values[k] == (k == 0 ? "original" : k == 3 ? "" : "kept") || cut_of(sound_values[k], got.values[k]))
          << why << ": " << inputs_[k] << " = \"" << got.values[k] << "\"";
    // Within the last four bytes only "end\n" is cut, so every value and all four anchors before
    // it are whole and must be loaded.
    if (cut >= sound_.size() - 4) {
      EXPECT_EQ(got.values, sound_values) << why;
      EXPECT_EQ(curves_->anchor_count[0], 4) << why;
      EXPECT_FLOAT_EQ(curves_->anchor_y[0][2], 0.4f) << why;
    }
  }
}

TEST_F(DamagedSettingsInDialog, ChangedBytesNeverLeaveHalfALoad) {
  // A fixed seed makes the 150 rounds the same on every run.
  std::mt19937 random(20261217);
  int refused = 0, loaded = 0;
  for (int round = 0; round < 150; round++) {
    std::string text = sound_;
    // Between one and three positions get random bytes; the same position may be picked more than
    // once.
    for (int flips = 1 + random() % 3; flips > 0; flips--) text[random() % text.size()] = static_cast<char>(random() % 256);
    (load_damaged(text, "round " + std::to_string(round)) ? refused : loaded)++;
  }
  // both outcomes must have been exercised for the checks above to mean anything
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

TEST_F(DamagedSettingsInDialog, DamagedCurveFileShowsItsMessageAndKeepsTheEditor) {
  // Cuts of the curve data alone come first, so that index i is the cut length for i below the
  // data's size; the changed-byte cases follow.
  std::mt19937 random(17122026);
  const size_t last_anchor = sound_curves_.rfind("1.0000/0.8000");
  std::vector<std::string> damaged;
  for (size_t cut = 0; cut < sound_curves_.size(); cut++) damaged.push_back(sound_curves_.substr(0, cut));
  for (int round = 0; round < 100; round++) {
    std::string text = sound_curves_;
    for (int flips = 1 + random() % 3; flips > 0; flips--) text[random() % text.size()] = static_cast<char>(random() % 256);
    damaged.push_back(text);
  }
  for (size_t i = 0; i < damaged.size(); i++) {
    std::string why = i < sound_curves_.size() ? "cut at byte " + std::to_string(i) : "changed bytes, case " + std::to_string(i);
    *curves_ = original_curves_;
    MessageAnswerer answers;
    FILE *f = stream_of(damaged[i]);
    int r = curve_load(curves_, f);
    fclose(f);
    if (r == 1) {
      EXPECT_EQ(answers.texts, std::vector<std::string>{"curve file is invalid"}) << why;
      EXPECT_TRUE(same_curves(*curves_, original_curves_)) << why;
    } else {
      EXPECT_EQ(r, 0) << why;
      EXPECT_EQ(answers.texts, std::vector<std::string>{}) << why;
      EXPECT_TRUE(valid_curves(*curves_)) << why;
    }
    if (i < sound_curves_.size()) {
      // The same threshold as in the dialog test, measured within sound_curves_ instead of sound_.
      EXPECT_EQ(r, i < last_anchor + 8 ? 1 : 0) << why << ": whether the last anchor is whole";
    }
  }
}

TEST_F(Settings, LoadedCurvesReplaceTheEditorsAndRedrawIt) {
  zd_ = make_dialog();
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A real editor with a drawing area. The load replaces its curves, and the test checks that the
  // editor's drawing-area pointer is kept.
  curve_editor *ce = curve_editor_create(window, nullptr);
  ce->curve_count = 1;
  ce->curve_active[0] = 1;
  ce->anchor_count[0] = 2;
  ce->anchor_x[0][1] = 1;
  curve_tabulate(ce, 0);
  GtkWidget *area = ce->drawarea;
  // "1 1 3" means active, vertical, three anchors. The middle anchor (0.5, 0.25) gives the value
  // the test checks at x = 0.5.
  FILE *f = stream_of("curves\n1 \n1 1 3 \n0/0.5 0.5/0.25 1/0.5\nend\n");
  EXPECT_EQ(zdialog_load_settings(zd_, ce, "levels", f), 0);
  fclose(f);
  EXPECT_EQ(ce->drawarea, area) << "the editor keeps its drawing area";
  EXPECT_EQ(ce->curve_vertical[0], 1);
  ASSERT_EQ(ce->anchor_count[0], 3);
  EXPECT_NEAR(curve_value(ce, 0, 0.5f), 0.25, 1e-3);
  gtk_widget_destroy(window);
  zmem_free(ce);
}

// With no last-used file the load returns 1 and shows one message holding the path and the
// system's error text.
TEST_F(Settings, MissingLastUsedIsReported) {
  zd_ = make_dialog();
  MessageAnswerer answers;
  EXPECT_EQ(zdialog_load_last_used(zd_, nullptr, "levels"), 1);
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_THAT(answers.texts[0], HasSubstr(last_used()));
  EXPECT_THAT(answers.texts[0], HasSubstr("No such file or directory"));
}

// When the folder cannot be made, save_last_used returns 1 and writes the reason to stdout, as the
// captured-output checks show.
TEST_F(Settings, LastUsedFolderThatCannotBeMadeIsLogged) {
  zd_ = make_dialog();
  struct Case {
    const char *why;
    std::function<void()> prepare;
    std::string logged;
  } cases[] = {
      {"home folder missing", [&] { strcopy_bounded(home_folder, (home_ / "gone").c_str(), 200); },
       home_ / "gone/levels \n No such file or directory \n"},
      {"a file where the folder should be", [&] { write_file(folder_path(), "not a folder"); },
       last_used() + " \n Not a directory \n"},
  };
  for (const Case &k : cases) {
    // The first case changes home_folder, so every case starts by resetting it to the test's home.
    strcopy_bounded(home_folder, home_.path().c_str(), sizeof home_folder);
    k.prepare();
    testing::internal::CaptureStdout();
    EXPECT_EQ(zdialog_save_last_used(zd_, nullptr, "levels"), 1) << k.why;
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr(k.logged)) << k.why;
  }
}

TEST_F(Settings, ChosenFilesAreLoadedAndSaved) {
  zd_ = make_dialog();
  zdialog_put(zd_, "name", "chosen");
  std::string path = home_ / "levels/my settings";
  ASSERT_EQ(mkdir(folder_path().c_str(), 0755), 0);

  // cancel: nothing happens, no message
  MessageAnswerer answers;
  // With chooser_answer empty, both calls are cancels: they return 1, and the later check on
  // answers shows that no message was shown.
  EXPECT_EQ(zdialog_save_settings(zd_, nullptr, "levels", nullptr), 1);
  EXPECT_EQ(zdialog_load_settings(zd_, nullptr, "levels", nullptr), 1);
  ASSERT_EQ(chooser_calls.size(), 2u);
  EXPECT_EQ(chooser_calls[0].title, "Save settings to a file");
  EXPECT_EQ(chooser_calls[0].action, "save");
  EXPECT_EQ(chooser_calls[0].initial, folder_path());
  // The save asks with hidden set to 0; the load's hidden value is not checked.
  EXPECT_EQ(chooser_calls[0].hidden, 0);
  EXPECT_EQ(chooser_calls[1].title, "Load settings from file");
  EXPECT_EQ(chooser_calls[1].action, "file");
  EXPECT_EQ(chooser_calls[1].initial, folder_path());

  // From here on the chooser returns this path, so the save writes it and the load reads it back.
  chooser_answer = path;
  ASSERT_EQ(zdialog_save_settings(zd_, nullptr, "levels", nullptr), 0);
  EXPECT_THAT(read_file(path), HasSubstr("name == chosen \n"));
  zdialog_put(zd_, "name", "changed");
  ASSERT_EQ(zdialog_load_settings(zd_, nullptr, "levels", nullptr), 0);
  EXPECT_STREQ(zdialog_get(zd_, "name"), "chosen");
  EXPECT_TRUE(answers.texts.empty());

  struct Case {
    const char *why;
    std::string chosen;
    bool save;
    std::string message;
  } cases[] = {
      {"load a missing file", home_ / "levels/none", false, home_ / "levels/none \n No such file or directory"},
      {"load a folder", folder_path(), false, folder_path() + " \n Is a directory"},
      {"save into a missing folder", home_ / "nowhere/x", true, home_ / "nowhere/x \n No such file or directory"},
  };
  for (const Case &k : cases) {
    answers.texts.clear();
    chooser_answer = k.chosen;
    int r = k.save ? zdialog_save_settings(zd_, nullptr, "levels", nullptr)
                   : zdialog_load_settings(zd_, nullptr, "levels", nullptr);
    EXPECT_EQ(r, 1) << k.why;
    EXPECT_EQ(answers.texts, std::vector<std::string>{k.message}) << k.why;
  }
  EXPECT_STREQ(zdialog_get(zd_, "name"), "chosen");
}

TEST_F(Settings, WriteErrorOnAGivenStreamIsReported) {
  zd_ = make_dialog();
  // Every write to /dev/full fails with no space left, so the save has to report the failure on a
  // stream it did not open. The test still closes that stream itself.
  FILE *full = fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(zdialog_save_settings(zd_, nullptr, "levels", full), 1);
  fclose(full);
}

// A full disk: a small tmpfs in a private mount namespace (root only). The
// save runs in a child; it needs no display.
TEST_F(Settings, FullDiskKeepsTheOldLastUsedFile) {
  // Skipped without root, since mounting a private tmpfs needs it.
  if (geteuid() != 0) GTEST_SKIP() << "a private tmpfs needs root";
  zd_ = make_dialog();
  zdialog_put(zd_, "notes", std::string(800, 'n').c_str());
  std::string dir = folder_path();
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  // The lambda runs in a child process. Each failed check exits with its own status from 92 to 94;
  // the test expects status 0 when all of them pass.
  ChildResult r = run_in_child([&] {
    // A child that cannot set up the mount exits with kSandboxUnavailable, which the parent turns
    // into a skip.
    if (!mount_private_tmpfs(dir, "size=16k")) _exit(kSandboxUnavailable);
    write_file(last_used(), "name == old \nend\n");
    // fill the file system
    FILE *fill = fopen((dir + "/filler").c_str(), "w");
    std::string block(4096, 'f');
    // Writes up to 64 blocks of 4096 bytes, far more than the 16k tmpfs holds, and stops at the
    // first short write or failed flush, leaving no free space.
    for (int i = 0; i < 64 && fwrite(block.data(), 1, block.size(), fill) == block.size() && fflush(fill) == 0; i++) {
    }
    fclose(fill);
    if (zdialog_save_last_used(zd_, nullptr, "levels") != 1) _exit(92);
    if (read_file(last_used()) != "name == old \nend\n") _exit(93);
    // Only the old last-used file and the filler may remain, so a failed save must leave no
    // temporary file behind.
    if (entries_in(dir) != 2) _exit(94);  // last-used and the filler, no temporary file
  });
  if (r.exited && r.status == kSandboxUnavailable) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  // The failure is logged to the child's output with the last-used path and the system's "No space
  // left on device" text.
  EXPECT_THAT(r.output, HasSubstr(last_used() + " \n No space left on device \n"));
}

}  // namespace
