// Search, replace and line breaking: finds with empty patterns, replacement
// without overlap or re-scanning, chains of pairs (also longer than the
// 1000-byte work area), the in-place file rewrite on real files (long
// lines, growth past any fixed buffer, failures that must keep the old
// file), and the line-breaking rules.

#include "zapp/replace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "sandbox.h"

using ::testing::HasSubstr;

namespace {

std::string replaced(const char *in, const char *old_text, const char *new_text, int *count) {
  // Four times the input plus 100 covers the largest growth in the cases, where "abab" doubles to
  // 8 characters.
  std::vector<char> out(strlen(in) * 4 + 100);
  *count = strreplace_all(in, out.data(), old_text, new_text);
  return out.data();
}

std::vector<std::string> broken(const char *text, const char *delims, int mincc, int maxcc) {
  char **lines = nullptr;
  // Each line and the array itself are allocated for the caller, so every line is freed and then
  // the array.
  int n = text_break_lines(text, lines, delims, mincc, maxcc);
  std::vector<std::string> result;
  for (int i = 0; i < n; i++) {
    result.push_back(lines[i]);
    zmem_free(lines[i]);
  }
  zmem_free(lines);
  return result;
}

}  // namespace

// ---- finds ----

TEST(Strfind, EmptyOrNullPatternIsNotFound) {
  const char *s = "abcabc";
  // Empty and null patterns both give nullptr, never a match at the start of the string.
  EXPECT_EQ(strfind(s, ""), nullptr);
  EXPECT_EQ(strfind(s, nullptr), nullptr);
  // The result points into the searched string, here at offset 2.
  EXPECT_EQ(strfind(s, "ca"), s + 2);
  EXPECT_EQ(strfind(s, "x"), nullptr);
  EXPECT_EQ(strfind_nocase(s, ""), nullptr);
  const char *t = "xABCx";
  // "bc" matches the "BC" at offset 2 without regard to case.
  EXPECT_EQ(strfind_nocase(t, "bc"), t + 2);
  EXPECT_EQ(strfind_nocase(t, "bd"), nullptr);
}

// ---- strreplace_all ----

struct ReplaceCase {
  const char *in, *old_text, *new_text, *expected;
  int count;
};

TEST(StrreplaceAll, NoOverlapAndNoRescan) {
  // After a match the scan goes on after the replaced text: "aaa" holds one "aa" and not two, and
  // the "abab" put in is not searched again.
  const ReplaceCase cases[] = {
      {"aaa", "aa", "b", "ba", 1},
      {"abc", "x", "y", "abc", 0},
      {"aaaa", "aa", "b", "bb", 2},
      {"abab", "ab", "abab", "abababab", 2},  // inserted text is not searched again
      {"a.b.c", ".", "", "abc", 2},
      {"", "a", "b", "", 0},
      {"xyz", "xyz", "1", "1", 1},
      {"say \"hi\"", "\"", "\\\"", "say \\\"hi\\\"", 2},
      {"abc", "", "Z", "abc", 0},  // an empty old text matches nothing
  };
  for (const auto &c : cases) {
    // Starts at -1, so a call that never sets the count shows up as a failure.
    int count = -1;
    EXPECT_EQ(replaced(c.in, c.old_text, c.new_text, &count), c.expected) << c.in << " / " << c.old_text;
    EXPECT_EQ(count, c.count) << c.in << " / " << c.old_text;
  }
}

// ---- strreplace_pairs ----

TEST(StrreplacePairs, AppliesPairsInOrder) {
  char out[100] = "untouched";
  // The pairs come as old, new, old, new and end with nullptr; the result is the sum of the counts
  // from all pairs.
  EXPECT_EQ(strreplace_pairs("a\"b$c", out, "\"", "\\\"", "$", "\\$", nullptr), 2);
  EXPECT_STREQ(out, "a\\\"b\\$c");
  // the second pair works on the first one's result
  EXPECT_EQ(strreplace_pairs("cat", out, "c", "b", "bat", "rat", nullptr), 2);
  EXPECT_STREQ(out, "rat");
  strcpy(out, "untouched");
  // With no pairs the result is 0 and `out` is not written, which the preset text shows.
  EXPECT_EQ(strreplace_pairs("cat", out, nullptr), 0);
  EXPECT_STREQ(out, "untouched");
}

TEST(StrreplacePairs, IntermediateResultLongerThanTheWorkArea) {
  std::string in(600, 'a');
  std::vector<char> out(5000);
  // 600 "a" become 1800 "b" (600 replacements), and each "b" becomes "cc" (1800 more), so the
  // 1800-byte middle result is longer than the work area.
  EXPECT_EQ(strreplace_pairs(in.c_str(), out.data(), "a", "bbb", "b", "cc", nullptr), 600 + 1800);
  EXPECT_EQ(std::string(out.data()), std::string(3600, 'c'));
}

// ---- file_replace_strings ----

TEST(FileReplaceStrings, RewritesMatchingLinesAndKeepsTheRest) {
  TempDir dir;
  std::string path = dir / "app.desktop";
  write_file(path, "[Desktop Entry]\nExec=app\nIcon=app\nName=App\n");
  // A mode other than the usual default, so the check below shows the rewrite keeps it.
  chmod(path.c_str(), 0640);
  EXPECT_EQ(file_replace_strings(path.c_str(), "Exec=app", "Exec=/home/u/app", nullptr), 1);
  EXPECT_EQ(read_file(path), "[Desktop Entry]\nExec=/home/u/app\nIcon=app\nName=App\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The only entry left is the file itself, not a temporary copy beside it.
  EXPECT_EQ(entries_in(dir.path()), 1) << "no temporary file left";
}

TEST(FileReplaceStrings, PiecesThatGrowPastAnyFixedBuffer) {
  // each 499-byte piece of "a" triples, then grows again: far beyond 1000
  TempDir dir;
  std::string path = dir / "big";
  std::string line(3000, 'a');
  write_file(path, line + "\nshort a line\n");
  // The long line has 3000 "a" and "short a line" has one more, 3001 in all; each becomes "xyz",
  // and its "z" then becomes "ZZ", which counts twice.
  int n = file_replace_strings(path.c_str(), "a", "xyz", "z", "ZZ", nullptr);
  EXPECT_EQ(n, 3001 * 2);  // each "a" gives one "z", replaced again
  std::string expected;
  for (int i = 0; i < 3000; i++) expected += "xyZZ";
  expected += "\nshort xyZZ line\n";
  EXPECT_EQ(read_file(path), expected);
}

TEST(FileReplaceStrings, MatchAcrossTwoPiecesOfALongLineIsNotFound) {
  TempDir dir;
  std::string path = dir / "long";
  std::string text = std::string(498, '.') + "ab" + "\n";  // "a" ends the first 499-byte piece
  write_file(path, text);
  // No replacement, and the file stays byte for byte what it was.
  EXPECT_EQ(file_replace_strings(path.c_str(), "ab", "X", nullptr), 0);
  EXPECT_EQ(read_file(path), text);
}

TEST(FileReplaceStrings, UnreadablePathsCreateNothing) {
  TempDir dir;
  // A missing path and a folder both give replace_unreadable.
  EXPECT_EQ(file_replace_strings((dir / "missing").c_str(), "a", "b", nullptr), replace_unreadable);
  mkdir((dir / "folder").c_str(), 0755);
  EXPECT_EQ(file_replace_strings((dir / "folder").c_str(), "a", "b", nullptr), replace_unreadable);
  // Only "folder" is there, so no file was created for the missing path.
  EXPECT_EQ(entries_in(dir.path()), 1);
}

TEST(FileReplaceStrings, FullDiskKeepsTheOldFile) {
  // A tmpfs mount needs root, so the test is skipped for other users.
  if (geteuid() != 0) GTEST_SKIP() << "a private tmpfs needs root";
  TempDir dir;
  // The small mount is made inside the child, in its private namespace, so the test process never
  // sees it.
  ChildResult r = run_in_child([&] {
    if (!mount_private_tmpfs(dir.path(), "size=64k")) _exit(kSandboxUnavailable);
    std::string path = dir / "list";
    std::string old(20000, 'a');
    // About 20 KB fits in 64 KB, but the result of 160,000 bytes does not.
    write_file(path, old + "\n");
    // every "a" becomes 8 bytes: 160 KB does not fit
    int n = file_replace_strings(path.c_str(), "a", "bbbbbbbb", nullptr);
    // Exit codes 92 to 94 show in r.status which check failed.
    if (n != replace_write_failed) _exit(92);
    if (read_file(path) != old + "\n") _exit(93);
    if (entries_in(dir.path()) != 1) _exit(94);
  });
  if (r.exited && r.status == kSandboxUnavailable) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  // The write error's text shows up in the child's output.
  EXPECT_THAT(r.output, HasSubstr("No space left on device \n"));
}

TEST(FileReplaceStrings, UnwritableFolderReturnsMinusTwoAndKeepsTheFile) {
  TempDir dir;
  std::string path = dir / "list";
  write_file(path, "Exec=app\n");
  ChildResult r = run_in_child([&] {
    // root writes into a folder of mode 0555: a read-only tmpfs instead
    if (geteuid() == 0) {
      if (!mount_private_tmpfs(dir.path(), "size=64k")) _exit(kSandboxUnavailable);
      write_file(path, "Exec=app\n");
      if (!remount_read_only(dir.path(), "size=64k")) _exit(kSandboxUnavailable);
    } else {
      // The folder loses write permission while the file stays as it was written.
      chmod(dir.path().c_str(), 0555);
    }
    if (file_replace_strings(path.c_str(), "app", "other", nullptr) != replace_write_failed) _exit(92);
    if (read_file(path) != "Exec=app\n") _exit(93);
  });
  // Puts back write permission on the folder after the child ends, whichever branch it took.
  chmod(dir.path().c_str(), 0755);
  if (r.exited && r.status == kSandboxUnavailable) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
}

// ---- text_break_lines ----

struct BreakCase {
  const char *name;
  const char *text;
  const char *delims;
  int mincc, maxcc;
  std::vector<std::string> expected;
};

class TextBreakLines : public ::testing::TestWithParam<BreakCase> {};

TEST_P(TextBreakLines, Breaks) {
  const auto &c = GetParam();
  EXPECT_EQ(broken(c.text, c.delims, c.mincc, c.maxcc), c.expected);
}

// In blank_beats_later_delimiter the blank after "ab" is chosen even though the comma is also
// within 6; the 7 characters "c,defgh" left are then cut after the comma. In
// mincc_ignores_early_blanks the blank after "a" comes before 3 characters, so the cut goes at the
// blank after "bcdef".
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBreakLines,
    ::testing::Values(
        BreakCase{"blanks_stay_at_line_end", "abc def ghi", "", 0, 5, {"abc ", "def ", "ghi"}},
        BreakCase{"escaped_newline", "one\\ntwo", "", 0, 80, {"one", "two"}},
        BreakCase{"real_newline", "one\ntwo", "", 0, 80, {"one", "two"}},
        BreakCase{"leading_newline", "\nabc", "", 0, 80, {"", "abc"}},
        BreakCase{"two_newlines", "a\n\nb", "", 0, 80, {"a", "", "b"}},
        BreakCase{"delimiters", "aa,bb,cc", ",", 0, 4, {"aa,", "bb,", "cc"}},
        BreakCase{"blank_beats_later_delimiter", "ab c,defgh", ",", 0, 6, {"ab ", "c,", "defgh"}},
        BreakCase{"no_candidate_cuts_at_maxcc", "abcdefgh", "", 0, 3, {"abc", "def", "gh"}},
        BreakCase{"mincc_ignores_early_blanks", "a bcdef gh", "", 3, 8, {"a bcdef ", "gh"}},
        BreakCase{"leading_blank_dropped", "ab  cd", "", 0, 3, {"ab ", "cd"}},
        // a text that fits is never broken (it used to break at its last blank)
        BreakCase{"fitting_text_unbroken", "hello world", "", 0, 80, {"hello world"}},
        BreakCase{"fits_exactly", "abc d", "", 0, 5, {"abc d"}},
        BreakCase{"fits_exactly_before_newline", "abc d\nxy z", "", 0, 5, {"abc d", "xy z"}},
        BreakCase{"empty_text", "", "", 0, 80, {}},
        BreakCase{"zero_width", "abc", "", 0, 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextBreakLinesLimit, StopsAfterAHundredLines) {
  std::string text;
  for (int i = 0; i < 150; i++) text += "line " + std::to_string(i) + "\n";
  auto lines = broken(text.c_str(), "", 0, 80);
  // 150 lines are given, but at most 100 come back.
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[99], "line 99");
}

TEST(TextBreakLinesLimit, HundredthLineOfAVeryLongText) {
  // lines filling maxcc exactly, each ended by an escaped newline: the
  // farthest a hundred lines can reach into the text
  std::string text;
  for (int i = 0; i < 20000; i++) {
    char line[16];
    // Seven digits followed by a backslash and "n": with maxcc 7, each line is exactly one number.
    snprintf(line, sizeof line, "%07d\\n", i);
    text += line;
  }
  auto lines = broken(text.c_str(), "", 0, 7);
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[0], "0000000");
  // The hundredth line holds number 99, so every piece before it was cut at its own escaped
  // newline.
  EXPECT_EQ(lines[99], "0000099");
}
