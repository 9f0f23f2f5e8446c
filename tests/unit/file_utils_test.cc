// File utilities on real files in a temporary folder: record files and
// their limits, path splitting, folder listing and creation (questions
// answered by recording prompt hooks), moves within and across file
// systems, direct copies with links, missing folders and failed writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "sandbox.h"
#include "zapp/files.h"
#include "zapp/popups.h"
#include "zapp/process.h"
#include "zapp/prompts.h"

using testing::HasSubstr;

namespace {

// Answers the runtime's questions and records every text it shows, for the
// lifetime of the object; the hooks installed before are put back after.
class RecordedPrompts {
public:
  // Saves the hooks in force, then installs its own. The hooks are plain functions that reach the
  // object through the one static `current`, so only one RecordedPrompts may live at a time.
  explicit RecordedPrompts(int answer = 0) : saved_(installed_prompt_hooks()) {
    current = this;
    answer_ = answer;
    install_prompt_hooks({record_message, record_question});
  }
  // The saved hooks go back before `current` is cleared, so no recording hook can run with a null
  // `current`.
  ~RecordedPrompts() {
    install_prompt_hooks(saved_);
    current = nullptr;
  }
  // Every text shown, in order; questions holds those of yes/no boxes, each answered with the
  // constructor's `answer`.
  std::vector<std::string> messages, questions;

private:
  static void record_message(const char *text) { current->messages.push_back(text); }
  static int record_question(const char *text) {
    current->questions.push_back(text);
    return current->answer_;
  }
  static inline RecordedPrompts *current = nullptr;
  prompt_hooks saved_;
  int answer_ = 0;
};

// Copies the first `count` texts; the caller keeps and frees the array.
std::vector<std::string> as_vector(char **texts, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.push_back(texts[i]);
  return out;
}

// Permission bits including setuid, setgid and sticky, of the path itself: lstat does not follow a
// link. Gives -1 when the path is missing.
int file_mode(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// lstat looks at the link itself, while is_folder uses stat and follows links.
bool is_link(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_folder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `count` copies of `line`, each with its own line end; a count of 0 gives "".
std::string lines(int count, const std::string &line) {
  std::string text;
  for (int i = 0; i < count; i++) text += line + "\n";
  return text;
}

// ---- readfile ----

struct ReadCase {
  // Label shown by SCOPED_TRACE when a case fails.
  const char *what;
  std::string content;
  int result;                         // count, or -1
  std::vector<std::string> records;   // checked when result >= 0
  const char *message;                // start of the box text, or null
};

TEST(Readfile, RecordsAndLimits) {
  // 998 bytes are accepted as a line. 999 bytes are refused when a line end follows, but accepted
  // as a last line without one.
  const std::string long_ok(998, 'x'), too_long(999, 'y');
  const ReadCase cases[] = {
      {"empty lines skipped", "a\n\nb\n", 2, {"a", "b"}, nullptr},
      {"trailing blanks and controls removed", "  x \t\r\n\x01\x02\n", 1, {"  x"}, nullptr},
      {"a high byte stops the removal", "caf\xc3\xa9\x01\n", 1, {"caf\xc3\xa9"}, nullptr},
      {"last line without its end", "one\ntwo", 2, {"one", "two"}, nullptr},
      {"a NUL cuts the record", std::string("ab\0cd\n", 6), 1, {"ab"}, nullptr},
      {"empty file", "", 0, {}, nullptr},
      {"998 bytes and the line end", long_ok + "\n", 1, {long_ok}, nullptr},
      {"999 bytes without a line end", too_long, 1, {too_long}, nullptr},
      {"999 bytes and the line end", "first\n" + too_long + "\n", -1, {}, "readfile() record too long "},
      {"999 records", lines(999, "r"), 999, {}, nullptr},
      {"empty lines do not count", lines(1200, "") + lines(999, "r"), 999, {}, nullptr},
      {"1000 records", lines(1000, "r"), -1, {}, "readfile() too many records "},
  };
  TempDir dir;
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir / "records";
    write_file(path, c.content);
    // A fresh recorder per case, so `messages` holds only this case's box.
    RecordedPrompts prompts;
    // A non-null value no call returns, which proves below that a failing readfile writes null
    // instead of leaving the pointer as it was.
    char **records = reinterpret_cast<char **>(1);
    // Cleared so that the EFBIG checked below comes from this call.
    errno = 0;
    int n = readfile(path.c_str(), records);
    ASSERT_EQ(n, c.result);
    if (n < 0) {
      EXPECT_EQ(records, nullptr);
      EXPECT_EQ(errno, EFBIG);
      ASSERT_EQ(prompts.messages.size(), 1u);
      // The box text is the case's prefix followed directly by the path.
      EXPECT_EQ(prompts.messages[0], c.message + path);
      continue;
    }
    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_NE(records, nullptr);
    // The array holds n records followed by a null entry.
    EXPECT_EQ(records[n], nullptr);
    if (!c.records.empty()) {
      EXPECT_EQ(as_vector(records, n), c.records);
    }
    // readfile_free takes the pointer by reference and leaves it null.
    readfile_free(records);
    EXPECT_EQ(records, nullptr);
  }
}

// Special files are refused without reading: /dev/zero would never end,
// a FIFO without a writer would block the open.
TEST(Readfile, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  mkdir((dir / "folder").c_str(), 0755);
  const std::string paths[] = {"/dev/zero", dir / "folder", dir / "fifo", dir / "missing"};
  // A child with a 20-second limit turns a blocking FIFO open or an endless /dev/zero read into a
  // time-out instead of a hung suite. Exit 1 means a wrong result, exit 2 a box that was shown.
  ChildResult r = run_in_child([&] {
    RecordedPrompts prompts;
    for (const std::string &path : paths) {
      char **records = nullptr;
      if (readfile(path.c_str(), records) != -1 || records) _exit(1);
    }
    if (!prompts.messages.empty()) _exit(2);
  }, 20);
  EXPECT_FALSE(r.timed_out) << "readfile hung on a special file";
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
}

// ---- parse_file_path and same_folder ----

TEST(ParseFilePath, SplitsFolderNameAndExtension) {
  TempDir dir;
  // A 199-byte name is split off. A 200-byte name makes the call return 1 with the whole path as
  // folder, and a 999-byte path returns 1 with nothing set.
  const std::string longest_name(199, 'n'), name_too_long = "/home/" + std::string(200, 'n');
  struct Case {
    std::string path;
    int result;
    const char *folder, *name, *extension;  // null: not set
  } cases[] = {
      {"/home/ann/pic.jpeg", 0, "/home/ann/", "pic", ".jpeg"},
      {"/home/ann/archive.tar.gzipped", 0, "/home/ann/", "archive.tar.gzipped", nullptr},
      {"/home/ann/archive.tar.gz", 0, "/home/ann/", "archive.tar", ".gz"},
      {"/home/ann/.hidden", 0, "/home/ann/", "", ".hidden"},
      {"/home/ann/", 0, "/home/ann/", nullptr, nullptr},
      {"/vmlinuz", 0, "/vmlinuz", nullptr, nullptr},
      {"plain.txt", 1, "plain.txt", nullptr, nullptr},
      {"/home/" + longest_name, 0, "/home/", longest_name.c_str(), nullptr},
      {name_too_long, 1, name_too_long.c_str(), nullptr, nullptr},
      {"/" + std::string(999, 'p'), 1, nullptr, nullptr, nullptr},
  };
  // Cases show a 5-byte extension with its dot being split off, while an 8-byte one stays in the
  // name; a lone ".hidden" gives an empty name.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // Left uninitialised: each must be set, to a text or to null, by every call.
    char *folder, *name, *extension;
    ASSERT_EQ(parse_file_path(c.path.c_str(), folder, name, extension), c.result);
    if (c.folder) {
      ASSERT_NE(folder, nullptr);
      EXPECT_STREQ(folder, c.folder);
    } else {
      EXPECT_EQ(folder, nullptr);
    }
    if (c.name) {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    } else {
      EXPECT_EQ(name, nullptr);
    }
    if (c.extension) {
      ASSERT_NE(extension, nullptr);
      EXPECT_STREQ(extension, c.extension);
    } else {
      EXPECT_EQ(extension, nullptr);
    }
  }
  // an existing folder without a final "/" is a folder, not a name
  char *folder, *name, *extension;
  // dir.path() has no final "/", yet as an existing folder it is returned whole as the folder with
  // no name.
  EXPECT_EQ(parse_file_path(dir.path().c_str(), folder, name, extension), 0);
  EXPECT_EQ(folder, dir.path());
  EXPECT_EQ(name, nullptr);
}

TEST(SameFolder, ComparesTheLongerFolderPart) {
  struct Case {
    const char *a, *b;
    int same;
  } cases[] = {
      {"/a/b/x", "/a/b/y", 1}, {"/a/x", "/a/b/x", 0}, {"/a/b/x", "/a/x", 0},
      {"x", "y", 0},           {"/x", "/y", 0},       {"/a/bc/x", "/a/bd/x", 0},
  };
  // Folders are compared up to their last "/". A path without one never matches, and "/x" against
  // "/y" gives 0 as the cases require.
  for (const Case &c : cases) EXPECT_EQ(same_folder(c.a, c.b), c.same) << c.a << " " << c.b;
}

// ---- list_folder_files ----

TEST(ListFolderFiles, RegularFilesSortedByBytes) {
  TempDir dir;
  // Byte order puts upper case first ("A.txt" and "B" before "a"). The folder, the link to "a" and
  // the FIFO must all be left out.
  for (const char *name : {"b", "a", "B", "A.txt"}) write_file(dir / name, "x");
  mkdir((dir / "sub").c_str(), 0755);
  ASSERT_EQ(symlink("a", (dir / "link").c_str()), 0);
  mkfifo((dir / "fifo").c_str(), 0600);
  char **names;
  int n = list_folder_files(dir.path().c_str(), names);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(as_vector(names, n), (std::vector<std::string>{"A.txt", "B", "a", "b"}));
  // Each name and the array itself are freed with zmem_free.
  for (int i = 0; i < n; i++) zmem_free(names[i]);
  zmem_free(names);
}

TEST(ListFolderFiles, GrowsPastItsFirstArray) {
  TempDir dir;
  std::vector<std::string> expect;
  // Files are created in reverse, so the order must come from sorting; as strings "f10" sorts
  // before "f2".
  for (int i = 250; i > 0; i--) write_file(dir / ("f" + std::to_string(i)), "");
  for (int i = 1; i <= 250; i++) expect.push_back("f" + std::to_string(i));
  std::sort(expect.begin(), expect.end());
  char **names;
  int n = list_folder_files(dir.path().c_str(), names);
  ASSERT_EQ(n, 250);
  EXPECT_EQ(as_vector(names, n), expect);
  for (int i = 0; i < n; i++) zmem_free(names[i]);
  zmem_free(names);
}

TEST(ListFolderFiles, MissingFolder) {
  // The same non-null sentinel as for readfile: a missing folder gives -1 and sets names to null.
  char **names = reinterpret_cast<char **>(1);
  EXPECT_EQ(list_folder_files("/no/such/folder", names), -1);
  EXPECT_EQ(names, nullptr);
}

// ---- check_create_folder ----

TEST(CheckCreateFolder, ExistingFolderAndOtherThings) {
  TempDir dir;
  write_file(dir / "file", "x");
  // A link to itself, so following it fails with ELOOP.
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  // Answers yes, but no question may be asked: an existing folder passes silently and the two
  // other paths are reported.
  RecordedPrompts prompts(1);
  EXPECT_EQ(check_create_folder(dir.path().c_str()), 0);
  EXPECT_EQ(check_create_folder((dir / "file").c_str()), ENOTDIR);
  EXPECT_EQ(check_create_folder((dir / "loop").c_str()), ELOOP);
  EXPECT_TRUE(prompts.questions.empty());
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[0], dir / "file" + " \n " + strerror(ENOTDIR));
  EXPECT_EQ(prompts.messages[1], dir / "loop" + " \n " + strerror(ELOOP));
}

TEST(CheckCreateFolder, AsksBeforeCreating) {
  TempDir dir;
  // a name the shell would otherwise split, expand or end early
  std::string folder = dir / "new dir/it's $(touch x); `y`/z";
  {
    // Answering no returns 2 and creates nothing, not even the parent folders.
    RecordedPrompts no(0);
    EXPECT_EQ(check_create_folder(folder.c_str()), 2);
    ASSERT_EQ(no.questions.size(), 1u);
    EXPECT_EQ(no.questions[0], "create folder? \n " + folder);
    EXPECT_FALSE(path_exists(folder));
  }
  RecordedPrompts yes(1);
  // With umask 022 the new folder ends up 0750. "new dir" and the quoted level above it are
  // created along the way.
  mode_t old = umask(022);
  EXPECT_EQ(check_create_folder(folder.c_str()), 0);
  umask(old);
  EXPECT_TRUE(is_folder(folder));
  EXPECT_EQ(file_mode(folder), 0750);
  EXPECT_TRUE(yes.messages.empty());
  // No x appears in the test folder, so the $(touch x) part of the name was not run.
  EXPECT_FALSE(path_exists(dir / "x"));
}

TEST(CheckCreateFolder, FailedCreationIsReported) {
  TempDir dir;
  // The folder must be reachable by the unprivileged user after drop_root. "locked" at 0555
  // refuses new entries even though it can be reached.
  chmod(dir.path().c_str(), 0755);
  mkdir((dir / "locked").c_str(), 0555);
  std::string folder = dir / "locked/new";
  // A child, since giving up root cannot be undone in the test process.
  ChildResult r = run_in_child([&] {
    if (!drop_root()) _exit(kSandboxUnavailable);
    RecordedPrompts yes(1);
    int rc = check_create_folder(folder.c_str());
    if (rc != EACCES) _exit(1);
    // the command's own failure box comes first, then the folder's
    if (yes.messages.empty() || yes.messages.back() != folder + " \n " + strerror(EACCES)) _exit(2);
  });
  // The sandbox exit code marks a machine where root cannot be given up, which is not a failure of
  // the code.
  if (r.exited && r.status == kSandboxUnavailable) GTEST_SKIP() << "cannot give up root here";
  EXPECT_TRUE(r.exited && r.status == 0) << r.status << r.output;
  EXPECT_FALSE(path_exists(folder));
}

// With the message boxes behind the prompts, a question from another
// thread must not end the process (zmessageYN would): it is answered no.
TEST(CheckCreateFolder, OtherThreadIsAnsweredNoAndLives) {
  TempDir dir;
  std::string folder = dir / "from-thread";
  ChildResult r = run_in_crash_child([&] {
    // Marks this thread as main, so the thread started below is another one.
    main_thread = pthread_self();
    main_thread_set = true;
    // Clears the hooks first so the yes_no hook checked next must come from
    // install_dialog_prompts.
    install_prompt_hooks({nullptr, nullptr});
    install_dialog_prompts();
    if (!installed_prompt_hooks().yes_no) _exit(3);
    int rc = -1;
    // The call from the other thread must come back with 2, the code for "no", and the process
    // must live on.
    std::thread([&] { rc = check_create_folder(folder.c_str()); }).join();
    if (rc != 2) _exit(1);
  });
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  // The question still shows up in the output, though no box is opened for it.
  EXPECT_THAT(r.output, HasSubstr("create folder?"));
  EXPECT_FALSE(path_exists(folder));
}

// ---- move_file ----

TEST(MoveFile, ChecksItsPaths) {
  struct Case {
    const char *from, *to;
    int result;
  } cases[] = {
      {"relative/x", "/tmp/x", 1}, {"/tmp/x", "x", 1}, {"/x", "/tmp/x", 2}, {"/tmp/x", "/y", 2},
  };
  // A path not starting with "/" gives 1, and a path directly under "/" gives 2.
  for (const Case &c : cases) EXPECT_EQ(move_file(c.from, c.to), c.result) << c.from << " " << c.to;
}

TEST(MoveFile, RenamesWithinTheSameTopFolder) {
  TempDir dir;
  write_file(dir / "a", "content");
  EXPECT_EQ(move_file((dir / "a").c_str(), (dir / "b").c_str()), 0);
  EXPECT_FALSE(path_exists(dir / "a"));
  EXPECT_EQ(read_file(dir / "b"), "content");
  // A second move of the source that is now gone returns ENOENT.
  EXPECT_EQ(move_file((dir / "a").c_str(), (dir / "c").c_str()), ENOENT);
}

// Different top-level folders go through mv, each path one shell word.
TEST(MoveFile, OtherTopFolderRunsTheMoveCommand) {
  TempDir dir;
  // A name with a quote and $( ) that the mv command must receive as one word.
  std::string from = dir / "it's a $(name)";
  write_file(from, "moved");
  std::string other = "/var/tmp";
  // Skipped unless /var/tmp is a writable folder outside the temporary folder, so it really has a
  // different top-level folder.
  if (!is_folder(other) || dir.path().rfind(other, 0) == 0 || access(other.c_str(), W_OK) != 0)
    GTEST_SKIP() << "needs a writable /var/tmp outside the temporary folder";
  // The destination holds a blank and the process id, so parallel runs do not collide.
  std::string to = other + "/zapp-move-test-" + std::to_string(getpid()) + " x";
  EXPECT_EQ(move_file(from.c_str(), to.c_str()), 0);
  EXPECT_EQ(read_file(to), "moved");
  EXPECT_FALSE(path_exists(from));
  unlink(to.c_str());
  EXPECT_NE(move_file(from.c_str(), to.c_str()), 0) << "a missing source fails";
}

// A second file system below the same top-level folder: a tmpfs in a
// private mount namespace. The rename fails with EXDEV and the file is
// copied; when the copy fails (the tmpfs is full) nothing is lost.
TEST(MoveFile, AcrossFileSystemsCopiesThenRemoves) {
  TempDir dir;
  std::string mnt = dir / "mnt";
  mkdir(mnt.c_str(), 0755);
  // A child, so the private mount namespace and its tmpfs vanish with it.
  ChildResult r = run_in_child([&] {
    if (!mount_private_tmpfs(mnt, "size=64k")) _exit(kSandboxUnavailable);
    std::string from = dir / "small", to = mnt + "/small";
    write_file(from, "small file");
    chmod(from.c_str(), 0640);
    // atime 1000000000 and mtime 1200000000; the copy must keep mode 0640 and that mtime.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    utimensat(AT_FDCWD, from.c_str(), times, 0);
    // Confirms that a plain rename really fails with EXDEV here, so move_file has to take its copy
    // path.
    if (rename(from.c_str(), to.c_str()) != -1 || errno != EXDEV) _exit(1);
    if (move_file(from.c_str(), to.c_str()) != 0) _exit(2);
    if (path_exists(from) || read_file(to) != "small file") _exit(3);
    struct stat st;
    stat(to.c_str(), &st);
    if ((st.st_mode & 07777) != 0640 || st.st_mtim.tv_sec != 1200000000) _exit(4);

    std::string big = dir / "big";
    // 256 KB into a 64 KB tmpfs: the move returns ENOSPC, the source stays whole and no partial
    // destination remains.
    write_file(big, std::string(256 * 1024, 'b'));
    if (move_file(big.c_str(), (mnt + "/big").c_str()) != ENOSPC) _exit(5);
    if (read_file(big).size() != 256 * 1024) _exit(6);
    if (path_exists(mnt + "/big")) _exit(7);
  });
  if (r.exited && r.status == kSandboxUnavailable) GTEST_SKIP() << "a private tmpfs needs root and unshare -m";
  EXPECT_TRUE(r.exited && r.status == 0) << r.status << r.output;
}

// ---- copy_file_direct ----

TEST(CopyFileDirect, CreatesMissingFoldersAndCopies) {
  TempDir dir;
  std::string content(3 * 1048576 + 17, '\0');
  // Each byte is i * 7 + i / 4096, so blocks differ from one another and a copy at a wrong offset
  // shows.
  for (size_t i = 0; i < content.size(); i++) content[i] = static_cast<char>(i * 7 + i / 4096);
  write_file(dir / "source", content);
  // With umask 0 the modes seen are those the copy sets: 0731 for created folders and 0700 for the
  // file.
  mode_t old = umask(0);
  int rc = copy_file_direct((dir / "source").c_str(), (dir / "x/y/copy").c_str());
  umask(old);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(file_mode(dir / "x"), 0731);
  EXPECT_EQ(file_mode(dir / "x/y"), 0731);
  EXPECT_EQ(file_mode(dir / "x/y/copy"), 0700);
  // Compared with == so a failure does not print 3 MB twice.
  EXPECT_TRUE(read_file(dir / "x/y/copy") == content) << "content differs";
}

TEST(CopyFileDirect, IntoAnExistingFolder) {
  TempDir dir;
  write_file(dir / "source", "data");
  mkdir((dir / "to").c_str(), 0755);
  // An existing folder as destination, with or without a final "/", receives the file under the
  // source's own name.
  EXPECT_EQ(copy_file_direct((dir / "source").c_str(), (dir / "to").c_str()), 0);
  EXPECT_EQ(read_file(dir / "to/source"), "data");
  write_file(dir / "second", "two");
  EXPECT_EQ(copy_file_direct((dir / "second").c_str(), (dir / "to/").c_str()), 0);
  EXPECT_EQ(read_file(dir / "to/second"), "two");
}

TEST(CopyFileDirect, LinkIsCopiedAsALink) {
  TempDir dir;
  write_file(dir / "target", "data");
  ASSERT_EQ(symlink("target", (dir / "link").c_str()), 0);
  ASSERT_EQ(copy_file_direct((dir / "link").c_str(), (dir / "copy").c_str()), 0);
  ASSERT_TRUE(is_link(dir / "copy"));
  // Zeroed and read with one byte to spare, so the target read back is always terminated.
  char target[100] = {};
  readlink((dir / "copy").c_str(), target, sizeof target - 1);
  EXPECT_STREQ(target, "target");

  // a target longer than 998 bytes is refused, not overrun
  std::string long_target(1100, 'l');
  // A 1100-byte target: the copy returns ENAMETOOLONG and leaves no link behind.
  ASSERT_EQ(symlink(long_target.c_str(), (dir / "long").c_str()), 0);
  EXPECT_EQ(copy_file_direct((dir / "long").c_str(), (dir / "long-copy").c_str()), ENAMETOOLONG);
  EXPECT_FALSE(is_link(dir / "long-copy"));
}

// The same file under another spelling is neither truncated nor rewritten:
// the file keeps its inode and its hard links.
TEST(CopyFileDirect, SameFileUnderAnotherNameIsLeftAlone) {
  TempDir dir;
  write_file(dir / "x", "precious");
  ASSERT_EQ(symlink((dir / "x").c_str(), (dir / "alias").c_str()), 0);
  ASSERT_EQ(link((dir / "x").c_str(), (dir / "hard").c_str()), 0);
  struct stat before;
  ASSERT_EQ(stat((dir / "x").c_str(), &before), 0);
  // The same file as itself, through "/./", through a link, as a hard link and as the folder
  // holding it. Each copy returns 0 and keeps content, inode and both links.
  const std::string destinations[] = {dir / "x", dir.path() + "/./x", dir / "alias", dir / "hard", dir.path()};
  for (const std::string &to : destinations) {
    EXPECT_EQ(copy_file_direct((dir / "x").c_str(), to.c_str()), 0) << to;
    EXPECT_EQ(read_file(dir / "x"), "precious") << to;
    struct stat after;
    ASSERT_EQ(stat((dir / "x").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << to << ": the file was rewritten";
    EXPECT_EQ(after.st_nlink, 2u) << to;
  }
}

TEST(CopyFileDirect, FailuresReturnTheirErrorNumber) {
  TempDir dir;
  write_file(dir / "file", "x");
  mkdir((dir / "folder").c_str(), 0755);
  struct Case {
    std::string source, destination;
    int error;
  } cases[] = {
      {dir / "missing", dir / "out1", ENOENT},
      {dir / "file", dir / "file/below/out", ENOTDIR},  // a folder to create is a file
      {dir / "folder", dir / "out2", EISDIR},
      {"/dev/zero", dir / "out3", EINVAL},  // would never end
  };
  for (const Case &c : cases) {
    // The error number comes back as the child's exit status, and the child's output must hold its
    // strerror text.
    ChildResult r = run_in_child([&] { _exit(copy_file_direct(c.source.c_str(), c.destination.c_str())); }, 20);
    EXPECT_TRUE(r.exited && r.status == c.error) << c.source << " -> " << c.destination << ": " << r.status;
    EXPECT_THAT(r.output, HasSubstr(strerror(c.error)));
  }
  // No destination is created for a missing source or for /dev/zero.
  EXPECT_FALSE(path_exists(dir / "out1"));
  EXPECT_FALSE(path_exists(dir / "out3"));
}

// A full disk or a read-only folder: the old destination survives.
TEST(CopyFileDirect, FailedWriteKeepsTheOldDestination) {
  TempDir dir;
  std::string mnt = dir / "mnt";
  mkdir(mnt.c_str(), 0755);
  write_file(dir / "big", std::string(256 * 1024, 'b'));
  write_file(dir / "small", "new");
  ChildResult r = run_in_child([&] {
    if (!mount_private_tmpfs(mnt, "size=64k")) _exit(kSandboxUnavailable);
    std::string old = mnt + "/old";
    write_file(old, "old contents");
    if (copy_file_direct((dir / "big").c_str(), old.c_str()) != ENOSPC) _exit(1);
    if (read_file(old) != "old contents") _exit(2);
    // Remounted read-only, the small copy fails with EROFS and the old contents still read back.
    if (!remount_read_only(mnt, "size=64k")) _exit(kSandboxUnavailable);
    if (copy_file_direct((dir / "small").c_str(), old.c_str()) != EROFS) _exit(3);
    if (read_file(old) != "old contents") _exit(4);
  });
  if (r.exited && r.status == kSandboxUnavailable) GTEST_SKIP() << "a private tmpfs needs root and unshare -m";
  EXPECT_TRUE(r.exited && r.status == 0) << r.status << r.output;
  EXPECT_THAT(r.output, HasSubstr(strerror(ENOSPC)));
}

// ---- escape_quotes ----

TEST(EscapeQuotes, BackslashBeforeEachQuote) {
  // 25 quotes in 50 bytes grow to 75 bytes, one backslash per quote.
  std::string many, escaped_many;
  for (int i = 0; i < 25; i++) {
    many += "a\"";
    escaped_many += "a\\\"";
  }
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""}, {"plain 'text'", "plain 'text'"}, {"\"", "\\\""}, {"say \"hi\"", "say \\\"hi\\\""}, {many, escaped_many}};
  for (const Case &c : cases) {
    // The result is allocated by escape_quotes and freed with zmem_free.
    char *out = escape_quotes(c.in.c_str());
    EXPECT_EQ(out, c.out);
    zmem_free(out);
  }
}

}  // namespace
