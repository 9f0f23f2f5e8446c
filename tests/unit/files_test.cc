// The all-or-nothing save: the old file survives every failure (no room,
// unwritable folder, failed write), links are kept, modes are kept.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "harness.h"
#include "sandbox.h"
#include "zapp/files.h"

namespace {

// Only the permission bits are kept, so a comparison with 0640 ignores the file-type bits. A
// failed stat gives -1, which never equals a real mode.
int file_mode(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(AtomicFile, ReplacesContentAndKeepsMode) {
  TempDir dir;
  std::string path = dir / "inputs";
  write_file(path, "old\n");
  chmod(path.c_str(), 0640);
  // The length 12 is exactly strlen("new content\n"), so the whole string, newline included, must
  // land in the file.
  ASSERT_EQ(save_file_atomic(path.c_str(), "new content\n", 12), 0);
  EXPECT_EQ(read_file(path), "new content\n");
  EXPECT_EQ(file_mode(path), 0640);
  // One entry means the save's temporary was renamed or removed, not left next to the target.
  EXPECT_EQ(entries_in(dir.path()), 1) << "no temporary file left";
}

TEST(AtomicFile, NewFileGetsUmaskMode) {
  TempDir dir;
  // umask is process-wide, so it is changed only around the save and put back at once. Otherwise
  // every later file the tests create would be affected.
  mode_t old = umask(022);
  EXPECT_EQ(save_file_atomic((dir / "fresh").c_str(), "x", 1), 0);
  umask(old);
  EXPECT_EQ(file_mode(dir / "fresh"), 0644);
}

TEST(AtomicFile, UncommittedWriteLeavesOldFile) {
  TempDir dir;
  std::string path = dir / "list";
  write_file(path, "keep me\n");
  {
    // The object is destroyed at the closing brace without commit, so the half-written data must
    // be thrown away.
    AtomicFile out(path.c_str());
    ASSERT_NE(out.file(), nullptr);
    fputs("half written", out.file());
  }
  EXPECT_EQ(read_file(path), "keep me\n");
  EXPECT_EQ(entries_in(dir.path()), 1);
}

TEST(AtomicFile, SavingThroughALinkUpdatesTheLinkedFile) {
  TempDir dir;
  write_file(dir / "real", "old");
  ASSERT_EQ(symlink("real", (dir / "link").c_str()), 0);
  ASSERT_EQ(save_file_atomic((dir / "link").c_str(), "new", 3), 0);
  struct stat st;
  // lstat, not stat, so the check sees the link itself. A save that renamed a temporary over the
  // path would leave a regular file here.
  ASSERT_EQ(lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(dir / "real"), "new");
}

TEST(AtomicFile, UnwritableFolderReportsAndKeepsOldFile) {
  TempDir dir;
  std::string path = dir / "settings";
  // root writes into any folder of mode 0555, so root gets a read-only
  // tmpfs in a private mount namespace instead
  ChildResult r = run_in_child([&] {
    if (geteuid() == 0) {
      // kSandboxUnavailable tells the parent to skip rather than fail.
      if (!mount_private_tmpfs(dir.path(), "size=64k")) _exit(kSandboxUnavailable);
      write_file(path, "old");
      // The old file is written before the remount, because afterwards nothing in the folder can
      // be written.
      if (!remount_read_only(dir.path(), "size=64k")) _exit(kSandboxUnavailable);
    } else {
      write_file(path, "old");
      chmod(dir.path().c_str(), 0555);
    }
    AtomicFile out(path.c_str());
    if (out.file() != nullptr) _exit(92);
    // Either error is accepted: EACCES comes from the 0555 folder for other users, and EROFS from
    // the read-only tmpfs for root.
    if (out.error_number() != EACCES && out.error_number() != EROFS) _exit(93);
    if (!*out.error()) _exit(94);
    if (read_file(path) != "old") _exit(95);
    chmod(dir.path().c_str(), 0755);
  });
  // The mode is put back in the parent too, because the child may leave early through _exit before
  // restoring it.
  chmod(dir.path().c_str(), 0755);
  if (r.exited && r.status == kSandboxUnavailable) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
}

// A device is written, never replaced by a file: the nodes are made in the
// temporary folder (root only), so a fault cannot damage the real /dev.
TEST(AtomicFile, SpecialTargetsAreNeverReplaced) {
  TempDir dir;
  std::string null_node = dir / "null", full_node = dir / "full", fifo = dir / "fifo";
  if (mknod(null_node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(full_node.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make device nodes here (needs root and a folder without nodev)";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  mkdir((dir / "folder").c_str(), 0755);
  struct Case {
    std::string path;
    int result;
  } cases[] = {{null_node, 0}, {full_node, ENOSPC}, {dir / "folder", EISDIR}, {fifo, EINVAL}};
  for (const Case &c : cases) {
    EXPECT_EQ(save_file_atomic(c.path.c_str(), "data", 4), c.result) << c.path;
    struct stat st;
    ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << c.path << " was replaced by a file";
  }
  // The four entries are the nodes and folder made above; a fifth would be a leftover temporary.
  EXPECT_EQ(entries_in(dir.path()), 4) << "no temporary file left";
}

TEST(AtomicFile, MissingFolderFailsWithItsErrorNumber) {
  TempDir dir;
  EXPECT_EQ(save_file_atomic((dir / "no/such/file").c_str(), "x", 1), ENOENT);
}

// A full disk: a 64 KB tmpfs in a private mount namespace (root only).
TEST(AtomicFile, FullDiskKeepsOldFileAndLeavesNoTemporary) {
  if (geteuid() != 0) GTEST_SKIP() << "a private tmpfs needs root";
  TempDir dir;
  ChildResult r = run_in_child([&] {
    if (!mount_private_tmpfs(dir.path(), "size=64k")) _exit(kSandboxUnavailable);
    std::string path = dir / "inputs";
    write_file(path, "three sets\n");
    // 256 KiB is four times the 64k tmpfs, so the write must run out of space.
    std::string big(256 * 1024, 'x');
    int rc = save_file_atomic(path.c_str(), big.data(), big.size());
    if (rc != ENOSPC) _exit(92);
    if (read_file(path) != "three sets\n") _exit(93);
    if (entries_in(dir.path()) != 1) _exit(94);
    // the same through the stream: fprintf fails quietly, commit reports it
    AtomicFile out(path.c_str());
    // 10000 lines of about 25 bytes is roughly 250 KB, far past 64k. fprintf results are ignored
    // here because the failure must come back from commit.
    for (int i = 0; i < 10000; i++) fprintf(out.file(), "line %d of a long file\n", i);
    if (out.commit() != ENOSPC) _exit(95);
    if (read_file(path) != "three sets\n") _exit(96);
    if (entries_in(dir.path()) != 1) _exit(97);
  });
  if (r.exited && r.status == kSandboxUnavailable) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
