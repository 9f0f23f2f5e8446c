// The dialog memory files, settings files and curve data, cut at every
// byte and with random bytes changed: whatever is whole loads as it was
// written, what is damaged is skipped (and logged where the format says
// so), the tables stay within their limits, and nothing crashes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dialogs/zdialog_settings_internal.h"
#include "harness.h"
#include "widgets/curve_internal.h"
#include "zapp/app.h"
#include "zapp/dialog.h"

namespace {

// One dialog's remembered inputs as plain strings: its title, and widget names with their values
// paired by index. Sets can then be compared with EXPECT_EQ instead of through C arrays.
struct InputSet {
  std::string title;
  std::vector<std::string> names, values;
};

// Blocks of a sound "zdialog_inputs" file and what each loads as.
const std::vector<std::pair<std::string, InputSet>> sound_blocks = {
    {"zdialog == first \n2 \nname == Ann \nnote == two\\nlines \n\n", {"first", {"name", "note"}, {"Ann", "two\nlines"}}},
    {"zdialog == second \n1 \nsize == 12 \n\n", {"second", {"size"}, {"12"}}},
    {"zdialog == third \n3 \na == 1 \nb ==  \nc == x y \n\n", {"third", {"a", "b", "c"}, {"1", "", "x y"}}},
};

// Three lines of the form "name || x y width height". The third name holds blanks and the figures
// have decimals (one is negative), so a cut can fall inside a name or inside a figure.
const std::string sound_geometry =
    "Margins || 80.0 20.0 400 300 \n"
    "find text || 12.3 99.9 250 80 \n"
    "Settings of the page || -5.0 0.0 640 480 \n";

// Copies the global zdialog_input_sets table, up to zdialog_input_sets_count, into InputSets. Each
// set's names and values are taken only up to that set's own count, so nothing past a count is
// ever read.
std::vector<InputSet> loaded_sets() {
  std::vector<InputSet> sets;
  for (int i = 0; i < zdialog_input_sets_count; i++) {
    const zdialog_input_set &s = zdialog_input_sets[i];
    InputSet set{s.title, {}, {}};
    for (int k = 0; k < s.count; k++) {
      set.names.push_back(s.names[k]);
      set.values.push_back(s.values[k]);
    }
    sets.push_back(set);
  }
  return sets;
}

// compare with a length past the end of `text` compares only what is there, so a head longer than
// the text gives false.
bool starts_with(const std::string &text, const std::string &head) { return text.compare(0, head.size(), head) == 0; }

// A value as the files write it: line ends as backslash-n.
std::string escaped(const std::string &value) {
  // A value "two", line end, "lines" comes out as 10 characters with backslash and n in the
  // middle. A cut of the file can fall between that backslash and its n.
  std::string out;
  for (char c : value) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// Whether `got` is what a cut through the written form of `value` reads as.
bool cut_of(const std::string &value, const std::string &got) { return starts_with(escaped(value), escaped(got)); }

// Points home_folder at a fresh folder and empties both tables.
class DamagedMemoryFiles : public ::testing::Test {
 protected:
  // Saves the real home_folder and points it at the test's folder, so zdialog_inputs and
  // zdialog_geometry touch only files of this test. The logged "bad data" lines checked below are
  // captured with zlog_level at 1.
  void SetUp() override {
    strcpy(saved_home, home_folder);
    snprintf(home_folder, sizeof home_folder, "%s", home.path().c_str());
    zlog_level = 1;
  }
  // Loading an empty inputs file empties the input table, and the position count is set to zero.
  // No set or position is then left over for the next test. The empty file is written while
  // home_folder still names the test's folder, which is why the real home is restored last.
  void TearDown() override {
    write_file(home / "zdialog_inputs", "");
    zdialog_inputs("load");
    zdialog_positions_count = 0;
    strcpy(home_folder, saved_home);
  }
  // Writes `text` as the inputs file, loads it, and returns what the load printed on stdout, where
  // a damaged block is reported.
  std::string load_inputs(const std::string &text) {
    write_file(home / "zdialog_inputs", text);
    testing::internal::CaptureStdout();
    zdialog_inputs("load");
    return testing::internal::GetCapturedStdout();
  }
  // Limits every loaded table must keep, whatever the file held. The count stays within
  // 0..zdialog_input_sets_max, titles and names have 1 to 99 bytes, a set has 1 to 300 widgets,
  // and values have at most 399 bytes. The count is ASSERTed first so loaded_sets never reads past
  // the table.
  void check_input_limits() {
    ASSERT_GE(zdialog_input_sets_count, 0);
    ASSERT_LE(zdialog_input_sets_count, zdialog_input_sets_max);
    for (const InputSet &s : loaded_sets()) {
      EXPECT_TRUE(!s.title.empty() && s.title.size() <= 99) << s.title;
      EXPECT_TRUE(!s.names.empty() && s.names.size() <= 300);
      for (size_t k = 0; k < s.names.size(); k++) {
        EXPECT_TRUE(!s.names[k].empty() && s.names[k].size() <= 99) << s.names[k];
        EXPECT_LE(s.values[k].size(), 399u);
      }
    }
  }
  // `lines` is the most positions the file could hold, one per line. strnlen shorter than the
  // array proves a terminator lies inside it. x and y must be finite, so no damaged figure becomes
  // NaN or infinity.
  void check_geometry_limits(int lines) {
    ASSERT_GE(zdialog_positions_count, 0);
    ASSERT_LE(zdialog_positions_count, lines);
    for (int i = 0; i < zdialog_positions_count; i++) {
      const zdialog_position &p = zdialog_positions[i];
      size_t n = strnlen(p.name, sizeof p.name);
      EXPECT_TRUE(n >= 3 && n < sizeof p.name) << p.name;
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
  }

  // The test's home folder; saved_home must fit the real home_folder, since it is copied back and
  // forth with strcpy.
  TempDir home;
  char saved_home[200];
};

}  // namespace

// For each cut the blocks whose widget lines are whole load exactly. At most one further block may
// load, with title and names whole and a value cut short.
TEST_F(DamagedMemoryFiles, InputsCutAtEveryByteKeepTheWholeBlocks) {
  std::string text;
  std::vector<size_t> last_value_end;  // a block's last widget line ends right before its empty line
  for (const auto &[block, set] : sound_blocks) {
    text += block;
    // size() - 1 is the offset of the block's empty line. The first block is 55 bytes long, so its
    // entry is 54: a cut of 54 keeps the note line with its line end.
    last_value_end.push_back(text.size() - 1);
  }

  // cut runs up to text.size() inclusive, so the last case is the untouched file.
  for (size_t cut = 0; cut <= text.size(); cut++) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::string log = load_inputs(text.substr(0, cut));
    check_input_limits();
    std::vector<InputSet> sets = loaded_sets();
    // Counts the blocks all of whose widget lines lie inside the cut. A cut of 54 counts the first
    // block, while a cut of 53 leaves its note line without an end.
    size_t whole = 0;
    while (whole < sound_blocks.size() && last_value_end[whole] <= cut) whole++;
    // Together with the next line: every whole block loads, and at most one cut block joins them.
    ASSERT_GE(sets.size(), whole);
    ASSERT_LE(sets.size(), whole + 1);
    for (size_t i = 0; i < sets.size(); i++) {
      const InputSet &want = sound_blocks[i].second;
      EXPECT_EQ(sets[i].title, want.title);
      EXPECT_EQ(sets[i].names, want.names);
      // Values are compared only as far as both sides have them. A value of the cut block must be
      // a prefix of the escaped written form, for example "two\" from a cut inside the
      // backslash-n.
      for (size_t k = 0; k < want.values.size() && k < sets[i].values.size(); k++) {
        if (i < whole) EXPECT_EQ(sets[i].values[k], want.values[k]);
        else EXPECT_TRUE(cut_of(want.values[k], sets[i].values[k])) << sets[i].values[k];  // the cut value
      }
    }
    // a block cut inside its widget lines is reported; nothing else is
    if (log.empty()) continue;
    // Whatever is logged names the block right after the loaded sets, so a block reported as bad
    // is never also loaded.
    EXPECT_EQ(log, "*** zdialog_inputs() bad data: " + sound_blocks[sets.size()].second.title + " \n");
  }
}

TEST_F(DamagedMemoryFiles, GeometryCutAtEveryByteKeepsTheWholeLines) {
  write_file(home / "zdialog_geometry", sound_geometry);
  // The untouched file gives three positions; they are kept in `sound` as the reference for every
  // cut.
  ASSERT_EQ(zdialog_geometry("load"), 3);
  std::vector<zdialog_position> sound(zdialog_positions, zdialog_positions + 3);
  for (size_t cut = 0; cut <= sound_geometry.size(); cut++) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::string text = sound_geometry.substr(0, cut);
    write_file(home / "zdialog_geometry", text);
    int n = zdialog_geometry("load");
    // load's return value must agree with the global count it leaves behind.
    EXPECT_EQ(n, zdialog_positions_count);
    check_geometry_limits(3);
    // whole counts the line ends inside the cut; at most one more, cut line may also load, as the
    // two ASSERTs require.
    size_t whole = 0;
    for (char c : text) whole += c == '\n';
    ASSERT_GE(static_cast<size_t>(n), whole);
    ASSERT_LE(static_cast<size_t>(n), whole + 1);
    for (int i = 0; i < n; i++) {
      // Every loaded position has its whole name. Figures are compared only for lines with their
      // end, since a cut can leave "8" of "80.0".
      EXPECT_STREQ(zdialog_positions[i].name, sound[i].name);
      if (static_cast<size_t>(i) < whole) {
        EXPECT_EQ(zdialog_positions[i].x, sound[i].x);
        EXPECT_EQ(zdialog_positions[i].y, sound[i].y);
        EXPECT_EQ(zdialog_positions[i].width, sound[i].width);
        EXPECT_EQ(zdialog_positions[i].height, sound[i].height);
      }
    }
  }
}

TEST_F(DamagedMemoryFiles, RandomBytesChangedStayWithinTheLimits) {
  std::string inputs;
  for (const auto &[block, set] : sound_blocks) inputs += block;
  // A fixed seed damages the same bytes on every run, so a failing round can be repeated.
  std::mt19937 random(20261217);
  for (int round = 0; round < 1500; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string damaged_inputs = inputs, damaged_geometry = sound_geometry;
    // Each text gets 1 to 4 changed bytes. Positions may repeat, and a new byte may equal the old
    // one.
    for (std::string *text : {&damaged_inputs, &damaged_geometry}) {
      for (int flips = 1 + random() % 4; flips > 0; flips--) (*text)[random() % text->size()] = static_cast<char>(random() % 256);
    }
    load_inputs(damaged_inputs);
    check_input_limits();
    // Each set needs its own header line, so the number of "zdialog == " left in the damaged text
    // bounds how many sets may load.
    size_t headers = 0;
    for (size_t at = damaged_inputs.find("zdialog == "); at != std::string::npos; at = damaged_inputs.find("zdialog == ", at + 1))
      headers++;
    EXPECT_LE(static_cast<size_t>(zdialog_input_sets_count), headers);

    write_file(home / "zdialog_geometry", damaged_geometry);
    zdialog_geometry("load");
    check_geometry_limits(3 + 4);  // a changed byte may be a new line end
    // Stops at the first failing round, so one kind of damage does not repeat its failure 1500
    // times.
    if (HasFailure()) break;
  }
}

namespace {

// Three values, then a "curves" section: a count of 2 and, per curve, a line of three integers and
// a line of x/y anchors (three anchors, then two), closed by "end".
const char *const sound_settings =
    "name == Ann \n"
    "note == two\\nlines \n"
    "size == 12 \n"
    "curves\n"
    "2 \n"
    "1 0 3 \n"
    "0.0000/0.1000  0.5000/0.5000  1.0000/0.9000  \n"
    "0 1 2 \n"
    "0.2500/0.0000  0.7500/1.0000  \n"
    "end\n";

// One read: fits is read_settings_values' result, values what it collected, curves_read the curve
// parser's result and curves what the parser filled.
struct SettingsRead {
  bool fits = false;
  std::vector<pending_value> values;
  bool curves_read = false;
  curve_data curves{};
};

// An empty text is given as a one-byte buffer whose byte is read away at once. The reader
// therefore starts at end of file without a zero-size fmemopen.
SettingsRead read_settings(const std::string &text) {
  SettingsRead out;
  FILE *f = fmemopen(const_cast<char *>(text.data()), text.size() ? text.size() : 1, "r");
  if (text.empty()) fgetc(f);
  // Only these three names are known; any other name the damage produces must not reach `values`.
  auto known = [](const char *name) { return !strcmp(name, "name") || !strcmp(name, "note") || !strcmp(name, "size"); };
  // Asks for 2 curves and records the parser's result besides returning it, so the test can tell a
  // curve read from a refused one.
  auto curves = [&](FILE *from) { return out.curves_read = parse_curve_data(from, 2, out.curves); };
  out.fits = read_settings_values(f, known, curves, out.values);
  fclose(f);
  return out;
}

// Flags are 0 or 1, anchor counts lie in 2..curve_anchor_max, coordinates lie in [0, 1], and x
// rises strictly within each curve.
void check_curves(const curve_data &d) {
  ASSERT_EQ(d.count, 2);
  for (int c = 0; c < d.count; c++) {
    EXPECT_TRUE(d.active[c] == 0 || d.active[c] == 1);
    EXPECT_TRUE(d.vertical[c] == 0 || d.vertical[c] == 1);
    ASSERT_TRUE(d.anchors[c] >= 2 && d.anchors[c] <= curve_anchor_max);
    for (int k = 0; k < d.anchors[c]; k++) {
      EXPECT_TRUE(d.x[c][k] >= 0 && d.x[c][k] <= 1 && d.y[c][k] >= 0 && d.y[c][k] <= 1);
      if (k) {
        EXPECT_GT(d.x[c][k], d.x[c][k - 1]);
      }
    }
  }
}

}  // namespace

TEST(DamagedSettings, CutAtEveryByteKeepsWhatIsWhole) {
  const std::string text = sound_settings;
  SettingsRead sound = read_settings(text);
  // The untouched text must read fully, with all three values and the curves, before it serves as
  // the reference.
  ASSERT_TRUE(sound.fits && sound.curves_read);
  ASSERT_EQ(sound.values.size(), 3u);
  // The values take 13 + 20 + 12 bytes, so "curves" starts at 45; cuts below 51 end before its
  // line end and hold no curve data.
  const size_t curves_at = text.find("curves\n");
  for (size_t cut = 0; cut <= text.size(); cut++) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::string part = text.substr(0, cut);
    SettingsRead r = read_settings(part);
    ASSERT_LE(r.values.size(), sound.values.size());
    for (size_t i = 0; i < r.values.size(); i++) {
      EXPECT_EQ(r.values[i].name, sound.values[i].name);
      // A value line counts as whole when a line end follows its name inside the cut part.
      bool whole_line = part.find('\n', text.find(sound.values[i].name + " ==")) != std::string::npos;
      if (whole_line) EXPECT_EQ(r.values[i].value, sound.values[i].value);
      else EXPECT_TRUE(cut_of(sound.values[i].value, r.values[i].value)) << r.values[i].value;
    }
    // values alone never fail; cut curve data fails or reads the curves
    // as written, but for the last anchor's cut figures
    if (cut < curves_at + 6) {
      EXPECT_TRUE(r.fits);
    }
    // A cut that still reads curves keeps every anchor count. Only the second curve's last anchor,
    // whose figures the cut can shorten, may differ.
    if (r.fits && r.curves_read) {
      check_curves(r.curves);
      for (int c = 0; c < 2; c++) {
        ASSERT_EQ(r.curves.anchors[c], sound.curves.anchors[c]);
        for (int k = 0; k < r.curves.anchors[c]; k++) {
          bool last = c == 1 && k == r.curves.anchors[c] - 1;
          if (!last) {
            EXPECT_EQ(r.curves.x[c][k], sound.curves.x[c][k]);
            EXPECT_EQ(r.curves.y[c][k], sound.curves.y[c][k]);
          }
        }
      }
    }
  }
}

TEST(DamagedSettings, RandomBytesChangedStayWithinTheFormat) {
  const std::string text = sound_settings;
  std::mt19937 random(17122026);
  for (int round = 0; round < 5000; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string damaged = text;
    // Same damage as for the memory files: 1 to 4 bytes set to any value, with positions allowed
    // to repeat.
    for (int flips = 1 + random() % 4; flips > 0; flips--) damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
    SettingsRead r = read_settings(damaged);
    // At most 300 values of at most 1000 bytes, each under a known name, however the bytes were
    // changed.
    EXPECT_LE(r.values.size(), 300u);
    for (const pending_value &v : r.values) {
      EXPECT_TRUE(v.name == "name" || v.name == "note" || v.name == "size") << v.name;
      EXPECT_LE(v.value.size(), 1000u);
    }
    // Curves are checked only when their parser accepted them; a refused parse leaves nothing to
    // check.
    if (r.curves_read) check_curves(r.curves);
    if (HasFailure()) break;
  }
}
