// Wildcard matching (against a reference matcher too), the find-based walk
// SearchWild with hostile folder names, its call-state word and fatal
// misuse, and the glob expansion zfind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "zapp/wildcards.h"

namespace {

// Creates every prefix of the path that ends before a '/', then the whole path, ignoring failures
// such as folders that already exist; for /t/a/b the calls are on /, /t, /t/a and then /t/a/b.
void make_dirs(const std::string &path) {
  for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1)) mkdir(path.substr(0, at).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

// Creates the parent folders first (everything before the last '/'), then writes the two bytes
// "x\n", so the entry is a regular file.
void make_file(const std::string &path) {
  make_dirs(path.substr(0, path.rfind('/')));
  write_file(path, "x\n");
}

// All paths of one search, sorted (find lists in directory order).
std::vector<std::string> search_all(const std::string &wpath, bool nocase = false) {
  // The guard caps a search at 10000 calls, so a search that never reports its end fails the
  // comparison instead of hanging the test.
  std::vector<std::string> found;
  // The same word goes to every call: SearchWild_new starts the search, and the call itself
  // changes the word so that the next call continues the search.
  int uflag = SearchWild_new;
  for (int guard = 0; guard < 10000; guard++) {
    char *path = nocase ? SearchWild_nocase(wpath.c_str(), uflag) : SearchWild(wpath.c_str(), uflag);
    if (!path) break;
    // Copied into a std::string at once, so nothing depends on how long the returned text stays
    // valid.
    found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Straightforward backtracking matcher used as the reference.
bool reference_match(const char *p, const char *s) {
  // An empty pattern matches only the empty string. A '*' either matches nothing or takes one
  // character and is tried again; otherwise both sides need a character, and '?' takes any one.
  // For "a*c" against "abc", 'a' matches; the '*' matching nothing leaves "c" against "bc", which
  // fails; so the '*' takes 'b' and "c" meets "c". It returns true on a match, the opposite sense
  // of wild_match's 0.
  if (!*p) return !*s;
  if (*p == '*') return reference_match(p + 1, s) || (*s && reference_match(p, s + 1));
  if (!*s) return false;
  return (*p == '?' || *p == *s) && reference_match(p + 1, s + 1);
}

}  // namespace

// ---- wild_match / wild_match_nocase ----

struct MatchCase {
  // exact and nocase hold the expected return values of the two matchers: 0 for a match, 1 for
  // none.
  const char *pattern;
  const char *string;
  int exact;   // wild_match
  int nocase;  // wild_match_nocase
};

// The rows pin down several rules: '*' crosses '/'; '[' and '\\' are plain characters; the pattern
// must cover the whole string; and the case-blind form compares bytes beyond ASCII unchanged.
TEST(WildMatch, Table) {
  const MatchCase cases[] = {
      {"", "", 0, 0},
      {"", "a", 1, 1},
      {"a", "", 1, 1},
      {"*", "", 0, 0},
      {"**", "abc", 0, 0},
      {"?", "", 1, 1},
      {"?", "ab", 1, 1},
      {"a?c", "abc", 0, 0},
      {"a?c", "ac", 1, 1},
      {"a*b*c", "axxbyyc", 0, 0},
      {"a*c", "abc", 0, 0},
      {"a*c", "ac", 0, 0},
      {"a*c", "abcd", 1, 1},
      {"*.jpg", "/x/y/z.jpg", 0, 0},
      {"/x/*", "/x/y/z", 0, 0},  // '*' spans '/'
      {"abc", "ab", 1, 1},
      {"ab", "abc", 1, 1},
      {"a*", "a", 0, 0},
      {"a*", "b", 1, 1},
      {"*a", "ba", 0, 0},
      {"*ab", "aab", 0, 0},   // last segment fits only at the very end
      {"*aab", "aaab", 0, 0},
      {"*ab", "abx", 1, 1},
      {"a*ab*c", "aabac", 0, 0},
      {"a*b?d", "abxbcd", 0, 0},
      {"*?", "", 1, 1},
      {"*?", "a", 0, 0},
      {"?*?", "a", 1, 1},
      {"*a*b", "xaxb", 0, 0},
      {"*a*b", "xbxa", 1, 1},
      {"[ab]", "a", 1, 1},    // no character classes
      {"\\*", "\\x", 0, 0},   // no escape character
      {"*.JPG", "x.jpg", 1, 0},
      {"A?C*", "abcdef", 1, 0},
      {"a*C", "ABCD", 1, 1},
      {"\xc3\xa9", "\xc3\x89", 1, 1},  // bytes beyond ASCII compare as they are
      {"*\xc3\xa9", "x\xc3\xa9", 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(wild_match(c.pattern, c.string), c.exact) << "'" << c.pattern << "' '" << c.string << "'";
    EXPECT_EQ(wild_match_nocase(c.pattern, c.string), c.nocase) << "'" << c.pattern << "' '" << c.string << "'";
  }
}

TEST(WildMatch, NullArgumentsDoNotMatch) {
  // A null pattern or a null string gives 1, even with "*", which matches every other string.
  EXPECT_EQ(wild_match(nullptr, "a"), 1);
  EXPECT_EQ(wild_match("*", nullptr), 1);
  EXPECT_EQ(wild_match_nocase(nullptr, nullptr), 1);
}

TEST(WildMatch, AgreesWithReferenceOnRandomInputs) {
  // The fixed seed makes any mismatch reproducible; ASSERT stops at the first mismatch and prints
  // the pair.
  std::mt19937 random(12345);
  const char pattern_chars[] = "ab*?";
  const char string_chars[] = "abA";
  for (int n = 0; n < 50000; n++) {
    std::string p, s;
    // Patterns of 0 to 7 characters over a, b, '*' and '?', and strings of 0 to 9 characters over
    // a, b and A; the small alphabets give many overlapping star matches.
    for (int i = random() % 8; i > 0; i--) p += pattern_chars[random() % 4];
    for (int i = random() % 10; i > 0; i--) s += string_chars[random() % 3];
    bool expected = reference_match(p.c_str(), s.c_str());
    ASSERT_EQ(wild_match(p.c_str(), s.c_str()), expected ? 0 : 1) << "'" << p << "' '" << s << "'";
    // Patterns hold only lowercase letters, so lowering the string's one uppercase letter gives
    // the case-blind answer from the case-sensitive reference.
    std::string lower = s;
    std::replace(lower.begin(), lower.end(), 'A', 'a');
    expected = reference_match(p.c_str(), lower.c_str());
    ASSERT_EQ(wild_match_nocase(p.c_str(), s.c_str()), expected ? 0 : 1) << "'" << p << "' '" << s << "'";
  }
}

// ---- SearchWild ----

TEST(SearchWild, StarSpansFoldersAndOnlyRegularFilesCount) {
  TempDir root;
  const std::string r = root.path();
  make_file(r + "/data/a/img1.png");
  make_file(r + "/data/a/b/img2.png");
  make_file(r + "/data/a/img3.jpg");
  make_file(r + "/data/img4.png");  // no folder between data/ and the name
  make_file(r + "/data/a/img10.png");
  make_dirs(r + "/data/a/img5.png");  // a folder, not a file
  // Only img2 and img1 are expected. The name img4 has no '/' after data/ for the pattern's second
  // '/' to meet. In img10, '?' takes only one of its two characters. img3 is a .jpg, and img5.png
  // is a folder.
  EXPECT_EQ(search_all(r + "/data/*/img?.png"),
            (std::vector<std::string>{r + "/data/a/b/img2.png", r + "/data/a/img1.png"}));
  // without wildcards the path names one file of its own folder
  EXPECT_EQ(search_all(r + "/data/a/img3.jpg"), std::vector<std::string>{r + "/data/a/img3.jpg"});
  // A folder that does not exist gives an empty result rather than a failure.
  EXPECT_TRUE(search_all(r + "/data/none/*").empty());
  EXPECT_TRUE(search_all(r + "/data/*.gif").empty());
}

TEST(SearchWild, NocaseFormComparesLettersBlindly) {
  TempDir root;
  make_file(root / "A/IMG1.PNG");
  // A '*' in place of the folder lets the case-blind comparison reach A/IMG1.PNG, which the
  // spelled-out lowercase folder does not.
  EXPECT_EQ(search_all(root / "a/img?.png", true), std::vector<std::string>{});  // top folder "a/" is not "A/"
  EXPECT_EQ(search_all(root / "*/img?.png", true), std::vector<std::string>{root / "A/IMG1.PNG"});
  EXPECT_TRUE(search_all(root / "*/img?.png", false).empty());
}

TEST(SearchWild, FolderNameIsOneWordForTheShell) {
  TempDir work;
  // The name holds a space, both kinds of quote, $( ), backquotes and ';'. Each of these would
  // split words or run touch if a shell read the name unquoted.
  const std::string folder = "a b'c$(touch x)\"`touch y`;touch z";
  make_file(work / (folder + "/f.txt"));
  make_file(work / (folder + "/g.dat"));
  // The child works inside work, so any touch that ran would leave x, y or z exactly where the
  // checks below look.
  auto r = run_in_child([&] {
    if (chdir(work.path().c_str()) != 0) _exit(3);
    for (const std::string &wpath : {work / (folder + "/*.txt"), work / (folder + "/g.dat")})
      for (const auto &path : search_all(wpath)) printf("found %s\n", path.c_str());
  });
  // Both the wildcard path and the plain path must report the file under its full, unchanged
  // folder name, and report nothing else.
  EXPECT_EQ(r.output, "found " + work / (folder + "/f.txt") + "\nfound " + work / (folder + "/g.dat") + "\n");
  for (const char *name : {"x", "y", "z"}) EXPECT_FALSE(path_exists(work / name)) << name;
}

// Relative top folders that find could take for the start of its
// expression: one beginning with '-', and the names "!" and "(".
TEST(SearchWild, FolderThatLooksLikeAnExpressionIsAFolder) {
  TempDir work;
  // The file keep is a bystander that would vanish if a pattern were run as find's -delete action.
  for (const char *file : {"-dir/f1", "!/f2", "(/f3", "!x/f4"}) make_file(work / file);
  write_file(work / "keep", "k");
  auto r = run_in_child([&] {
    if (chdir(work.path().c_str()) != 0) _exit(3);
    for (const char *wpath : {"-dir/*", "-delete*", "!*", "(*", "!x*"})
      for (const auto &path : search_all(wpath)) printf("%s found %s\n", wpath, path.c_str());
  });
  // Each pattern reports exactly its own file: "-delete*" matches nothing, and "!*" does not
  // report !x/f4.
  EXPECT_EQ(r.output, "-dir/* found -dir/f1\n!* found !/f2\n(* found (/f3\n!x* found !x/f4\n");
  EXPECT_TRUE(path_exists(work / "keep"));
  EXPECT_TRUE(path_exists(work / "-dir/f1"));
}

TEST(SearchWild, CallStateWord) {
  TempDir root;
  for (const char *name : {"f1", "f2", "f3"}) make_file(root / name);
  const std::string wpath = root / "f*";

  // After the first call the word reads SearchWild_active, and the test also pins that value to a
  // fixed number.
  int uflag = SearchWild_new;
  ASSERT_NE(SearchWild(wpath.c_str(), uflag), nullptr);
  EXPECT_EQ(uflag, SearchWild_active);
  EXPECT_EQ(uflag, 0x2d83233a);

  // Setting SearchWild_end ends a running search early, and that call returns null.
  uflag = SearchWild_end;  // end early
  EXPECT_EQ(SearchWild(wpath.c_str(), uflag), nullptr);
  // A fresh word afterwards sees all three files again, so the early end does not disturb a later
  // search.
  EXPECT_EQ(search_all(wpath).size(), 3u);  // a new search starts afresh

  uflag = SearchWild_new;
  int n = 0;
  while (SearchWild(wpath.c_str(), uflag)) n++;
  EXPECT_EQ(n, 3);
  // After the last result the word stays SearchWild_active, and further calls keep returning null
  // rather than starting over.
  EXPECT_EQ(SearchWild(wpath.c_str(), uflag), nullptr);  // stays at the end
  EXPECT_EQ(uflag, SearchWild_active);

  uflag = SearchWild_new;
  EXPECT_EQ(SearchWild("", uflag), nullptr);
}

TEST(SearchWild, ExactAndNocaseSearchesRunSideBySide) {
  TempDir root;
  for (const char *name : {"f1", "f2"}) make_file(root / name);
  const std::string wpath = root / "F*";
  // Two searches, each with its own state word, run interleaved, with a third one-result search
  // run inside the loop.
  int exact = SearchWild_new, blind = SearchWild_new;
  // The files are lowercase, so the exact form finds nothing for "F*".
  EXPECT_EQ(SearchWild(wpath.c_str(), exact), nullptr);  // case matters here
  std::vector<std::string> found;
  while (char *path = SearchWild_nocase(wpath.c_str(), blind)) {
    found.push_back(path);
    int again = SearchWild_new;
    // A whole search run between two steps of the case-blind search must find its file and leave
    // that search's results intact; EXPECT_EQ compares the returned text with the std::string by
    // content.
    EXPECT_EQ(SearchWild((root / "f1").c_str(), again), std::string(root / "f1"));
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{root / "f1", root / "f2"}));
}

TEST(SearchWild, PathsTooLongForTheLineBufferAreSkippedWhole) {
  TempDir root;
  const std::string r = root.path();
  // a path of exactly 997 characters fits; one of 1100 does not
  std::string fits = r + "/";
  while (fits.size() + 200 < 997) fits += std::string(199, 'd') + "/";
  // Pads with 'f' to exactly 997 characters. The folders of 199 'd' characters keep each single
  // name short while the whole path grows.
  fits += std::string(997 - fits.size(), 'f');
  std::string too_long = r + "/";
  while (too_long.size() < 1050) too_long += std::string(199, 'e') + "/";
  // too_long passes 1050 characters through folders of 'e' characters and ends in the file g.
  too_long += "g";
  make_file(fits);
  make_file(too_long);
  make_file(r + "/short");
  ASSERT_EQ(fits.size(), 997u);
  // The long path is left out entirely rather than reported cut short, while the 997-character
  // path and short both appear.
  EXPECT_EQ(search_all(r + "/*"), (std::vector<std::string>{fits, r + "/short"}));
}

// Each misuse runs in a child, since it ends the process through zappcrash; the check wants the
// message with a leading blank and a trailing " \n".
TEST(SearchWild, MisuseEndsTheProcess) {
  const struct {
    const char *what, *message;
    std::function<void()> call;
  } misuses[] = {
      {"case-sensitive, uflag 0", "SearchWild, uflag invalid",
       [] {
         int uflag = 0;
         SearchWild("/x/*", uflag);
       }},
      {"case-blind, uflag 0", "SearchWild, uflag invalid",
       [] {
         int uflag = 0;
         SearchWild_nocase("/x/*", uflag);
       }},
      {"981-character pattern", "SearchWild: wpath > XFCC",
       [] {
         int uflag = SearchWild_new;
         // The pattern is '/' plus 980 characters, 981 in all: one more than the length accepted.
         SearchWild(("/" + std::string(980, 'w')).c_str(), uflag);
       }},
  };
  for (const auto &m : misuses)
    EXPECT_TRUE(ended_through_zappcrash(crash_in_child(m.call), " " + std::string(m.message) + " \n")) << m.what;
  // 980 characters are still accepted
  auto r = run_in_child([] {
    // A pattern of 980 characters passes the length check; it matches nothing, so the call returns
    // null, yet the word still becomes SearchWild_active.
    int uflag = SearchWild_new;
    char *path = SearchWild(("/" + std::string(979, 'w')).c_str(), uflag);
    printf("%s %d\n", path ? path : "null", uflag == SearchWild_active);
  });
  EXPECT_EQ(r.output, "null 1\n");
}

// ---- zfind ----

namespace {

// Copies out each of the count paths and frees it with zmem_free, checks that a non-null list ends
// with a null entry at list[count], then frees the array.
std::vector<std::string> take_list(char **list, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; i++) {
    paths.push_back(list[i]);
    zmem_free(list[i]);
  }
  if (list) {
    EXPECT_EQ(list[count], nullptr);
  }
  zmem_free(list);
  return paths;
}

}  // namespace

TEST(Zfind, ExpandsSortedWithHiddenNamesButNotDotEntries) {
  TempDir d;
  for (const char *name : {"b.txt", "a.txt", ".h2", ".h1", "c.dat"}) write_file(d / name, "");
  make_dirs(d / "sub");
  // The list and count start at values zfind must overwrite, a non-null pointer and -1, so a stale
  // value cannot pass.
  char **list = reinterpret_cast<char **>(1);
  int count = -1;
  // ".*" finds the hidden files but not the . and .. entries.
  EXPECT_EQ(zfind((d / ".*").c_str(), list, count), 0);
  EXPECT_EQ(take_list(list, count), (std::vector<std::string>{d / ".h1", d / ".h2"}));

  // The results come sorted by byte value, so the hidden names lead ('.' sorts before letters),
  // and the folder sub is listed with the files.
  EXPECT_EQ(zfind((d / "*").c_str(), list, count), 0);
  EXPECT_EQ(take_list(list, count),
            (std::vector<std::string>{d / ".h1", d / ".h2", d / "a.txt", d / "b.txt", d / "c.dat", d / "sub"}));

  EXPECT_EQ(zfind((d / "?.txt").c_str(), list, count), 0);
  EXPECT_EQ(take_list(list, count), (std::vector<std::string>{d / "a.txt", d / "b.txt"}));
}

TEST(Zfind, NoMatchGivesZeroAndNullList) {
  TempDir d;
  char **list = reinterpret_cast<char **>(1);
  int count = -1;
  // A pattern with no match, a missing folder and a plain name that does not exist all give status
  // 0, a null list and a count of 0.
  for (const std::string &pattern : {d / "none*", d / "missing/*", d / "plain"}) {
    EXPECT_EQ(zfind(pattern.c_str(), list, count), 0) << pattern;
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
  }
}

TEST(Zfind, RelativeResultsAreDropped) {
  TempDir work;
  write_file(work / "a", "");
  make_file(work / "sub/b");
  auto r = run_in_child([&] {
    if (chdir(work.path().c_str()) != 0) _exit(3);
    char **list = nullptr;
    int count = -1;
    int status = zfind("*", list, count);
    printf("%d %d\n", status, count);
    zmem_free(list);
    status = zfind("sub/*", list, count);
    printf("%d %d %s\n", status, count, count ? list[0] : "-");
    for (int i = 0; i < count; i++) zmem_free(list[i]);
    zmem_free(list);
  });
  EXPECT_EQ(r.output, "0 0\n0 1 sub/b\n");
}

TEST(Zfind, UnreadableFolderIsErrorOne) {
  TempDir d;
  make_file(d / "locked/f");
  // The temporary folder is opened to all users, so the child can still reach locked under another
  // user id.
  chmod(d.path().c_str(), 0755);
  chmod((d / "locked").c_str(), 0);
  auto r = run_in_child([&] {
    // permissions do not bind root: the child gives up its rights first
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    char **list = nullptr;
    int count = -1;
    int status = zfind((d / "locked/*").c_str(), list, count);
    printf("status %d %d %d\n", status, count, list == nullptr);
  });
  // Restores the folder's rights so it can be removed when the TempDir is cleaned up.
  chmod((d / "locked").c_str(), 0755);
  // zfind prints its own error line, then returns 1 with a count of 0 and a null list.
  EXPECT_EQ(r.output, "zfind() error: 1 \nstatus 1 0 1\n");
}
