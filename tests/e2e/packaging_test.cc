// The single-file image and the system-wide data install, driven from
// outside: the launcher (mount or extraction, environment, arguments, exit
// status, signals, cleanup), the built vimbra-maps AppImage and its content,
// and scripts/install-data with a DESTDIR.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.h"

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Root of the source tree: the packaging scripts, AppRun and the repository's data files are read
// from here, and files from the images are compared with them byte for byte.
const std::string kSource = ZAPP_SOURCE_DIR;
// The product image built by the appimage target; ProductImage and the product cases of
// WithoutSquashfsTools use it.
const std::string kImage = ZAPP_APPIMAGE_FILE;
// The launcher binary alone: the first part joined into each test image, and its size is the
// squashfs offset that ReportsTheOffsetOfItsSquashfs expects.
const std::string kLauncher = std::string(ZAPP_BINARY_DIR) + "/vimbra-launcher";

// The application of the test images: prints what it was given, then acts
// on its first argument.
const char *kFakeApp = R"APP(#!/bin/sh
for v in HERE APPIMAGE APPDIR OWD ARGV0; do eval "echo $v=\${$v-unset}"; done
echo "PWD=$(pwd)"
echo "MOUNTED=$(grep -c " $APPDIR fuse" /proc/mounts)"
for a in "$@"; do echo "ARG=[$a]"; done
case "$1" in
  exit) exit "$2" ;;
  kill) kill -"$2" $$; sleep 5 ;;
  wait)
    for s in TERM INT HUP; do trap "kill \$sp 2>/dev/null; echo caught $s; exit 7" $s; done
    sleep 60 >/dev/null 2>&1 &
    sp=$!
    echo ready
    wait $sp ;;
esac
exit 0
)APP";

// Compares two files byte for byte; on a difference names the sizes and
// the first differing offset instead of printing binary content.
::testing::AssertionResult same_bytes(const std::string &a, const std::string &b) {
  // Both files are read whole, so this is meant for image-sized files, not streams.
  std::string x = read_file(a), y = read_file(b);
  // Equal contents pass only when `a` exists, so two absent files are not reported as the same
  // just because their reads compare equal.
  if (x == y && path_exists(a)) return ::testing::AssertionSuccess();
  // `at` becomes the length of the common prefix: "abc" against "abd" stops at 2, and when one
  // file is a prefix of the other it stops at the shorter size.
  size_t at = 0;
  while (at < x.size() && at < y.size() && x[at] == y[at]) at++;
  return ::testing::AssertionFailure() << a << " (" << x.size() << " bytes) and " << b << " (" << y.size()
                                       << " bytes) differ from offset " << at;
}

// "NAME=value" lines of the fake application's output.
std::map<std::string, std::string> values(const std::string &output) {
  // Later lines with the same name overwrite earlier ones, so each name keeps its last value.
  std::map<std::string, std::string> result;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    // The split is at the first '=', so a value may itself contain '='. ARG= lines are left to
    // args_seen, because several of them would overwrite each other under one key.
    if (eq != std::string::npos && line.compare(0, 4, "ARG=") != 0) result[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return result;
}

// Recovers the arguments in order from the "ARG=[...]" lines. The brackets keep an empty argument
// visible: "ARG=[]" gives "". For "ARG=[a b]" (size 9), substr(5, 3) gives "a b".
std::vector<std::string> args_seen(const std::string &output) {
  std::vector<std::string> result;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ARG=[", 0) == 0 && line.back() == ']') result.push_back(line.substr(5, line.size() - 6));
  return result;
}

// The error_code form turns a missing or unreadable folder into an empty list instead of an
// exception.
std::vector<std::string> entries_of(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  return names;
}

// Processes whose command line mentions `text` (squashfuse or unsquashfs
// left behind by a launcher).
std::vector<std::string> processes_mentioning(const std::string &text) {
  // Scans /proc for helpers that are still running; an empty result means no process command line
  // contains `text`.
  std::vector<std::string> found;
  DIR *proc = opendir("/proc");
  if (!proc) return found;
  while (dirent *e = readdir(proc)) {
    // Only entries starting with a digit are processes, which skips names such as "self". This
    // test process itself is never counted as a leftover.
    if (e->d_name[0] < '0' || e->d_name[0] > '9' || atoi(e->d_name) == getpid()) continue;
    std::string cmd = read_file(std::string("/proc/") + e->d_name + "/cmdline");
    // cmdline separates arguments with NUL bytes. Turning them into spaces lets a path search
    // match and keeps the failure message readable.
    for (char &c : cmd)
      if (c == 0) c = ' ';
    if (cmd.find(text) != std::string::npos) found.push_back(std::string(e->d_name) + ": " + cmd);
  }
  closedir(proc);
  return found;
}

// FUSE counts as usable when this process may both read and write /dev/fuse. Mounted modes and the
// mount option are skipped otherwise.
bool fuse_usable() { return access("/dev/fuse", R_OK | W_OK) == 0; }

// Test images: the real launcher and AppRun around the fake application,
// joined the way the product image is.
class LauncherTest : public ::testing::Test {
protected:
  // Builds the test image once per suite. The root gets the real AppRun and the fake application
  // as usr/bin/vimbra-maps. That tree is packed with mksquashfs and joined behind the real
  // launcher by the packaging's join-image script.
  static void SetUpTestSuite() {
    work_ = new TempDir();
    std::string root = *work_ / "root";
    fs::create_directories(root + "/usr/bin");
    fs::create_directories(root + "/usr/share/vimbra-maps");
    fs::copy_file(kSource + "/packaging/AppRun", root + "/AppRun");
    write_file(root + "/usr/bin/vimbra-maps", kFakeApp);
    // 0755 so that AppRun, and nobody in WithoutSquashfsTools, can run the fake application from
    // the image.
    chmod((root + "/usr/bin/vimbra-maps").c_str(), 0755);
    image_ = *work_ / "test-1.0.AppImage";
    const std::string &w = work_->path();
    // Each path is wrapped in single quotes so the shell takes it as one word. The && means the
    // join runs only after mksquashfs succeeded.
    std::string cmd = "mksquashfs '" + root + "' '" + w + "/img.sqfs' -quiet -no-progress -all-root >/dev/null && '" +
                      kSource + "/packaging/join-image' '" + kLauncher + "' '" + w + "/img.sqfs' '" + image_ + "'";
    // The raw system() status is stored rather than asserted, because a failure here cannot fail a
    // test; SetUp checks it for each test. It is 0 only when both commands succeeded.
    build_status_ = system(cmd.c_str());
  }
  // gtest calls these per suite, and the derived fixtures inherit them. LauncherModes,
  // WithoutSquashfsTools and LauncherTest therefore each build, and later delete, their own copy
  // of the image.
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }
  // The initial -1 also fails every test if the suite set-up never ran.
  void SetUp() override { ASSERT_EQ(build_status_, 0) << "could not build the test image"; }

  // Runs the test image with TMPDIR pointing at the test's own folder, so
  // that what the launcher leaves behind can be seen.
  ChildResult run(const std::vector<std::string> &args, std::vector<std::string> env = {},
                  const std::string &cwd = "") {
    // The image comes first and the test's arguments follow it unchanged. TMPDIR is added last, so
    // each launch mounts or extracts into this test's own folder.
    std::vector<std::string> argv{image_};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("TMPDIR=" + tmp_.path());
    return run_program(argv, env, 60, cwd);
  }

  // Checks three things: TMPDIR holds no mount or extraction folder, /proc/mounts names no path
  // under it, and no process command line names TMPDIR or the image.
  void expect_nothing_left() {
    EXPECT_TRUE(entries_of(tmp_.path()).empty()) << "left in TMPDIR: " << entries_of(tmp_.path()).size() << " entries";
    EXPECT_THAT(read_file("/proc/mounts"), Not(HasSubstr(tmp_.path()))) << "a mount is left";
    for (const std::string &text : {tmp_.path(), image_}) {
      auto left = processes_mentioning(text);
      // gtest builds the streamed message only when the expectation fails, so left[0] is read only
      // when `left` is not empty.
      EXPECT_TRUE(left.empty()) << "a process is left: " << left[0];
    }
  }

  // Shared by every test of a suite: the suite's work folder, which holds the squashfs tree and
  // the joined images.
  static TempDir *work_;
  static std::string image_;
  static int build_status_;
  // A fresh TMPDIR per test, so what one test leaves cannot be taken for what another left.
  TempDir tmp_;
};

TempDir *LauncherTest::work_ = nullptr;
std::string LauncherTest::image_;
int LauncherTest::build_status_ = -1;

// The ways of getting at the image: mounted through FUSE, or extracted
// because FUSE fails or because the caller asks for it.
struct AccessMode {
  // Used as the test name suffix and in failure output.
  const char *name;
  // Added to the image's environment, for example APPIMAGE_EXTRACT_AND_RUN=1.
  std::vector<std::string> extra_env;
  // Placed before the test's own arguments. The marker "NOFUSE" is never passed on; it selects the
  // namespace wrapper of mode_argv instead.
  std::vector<std::string> leading_args;
  // The MOUNTED value expected from the fake application: "1" when it found its APPDIR listed as a
  // fuse mount in /proc/mounts.
  bool mounted;
};

// Makes gtest print the mode's name instead of the struct's bytes.
void PrintTo(const AccessMode &mode, std::ostream *os) { *os << mode.name; }

class LauncherModes : public LauncherTest, public ::testing::WithParamInterface<AccessMode> {
protected:
  void SetUp() override {
    LauncherTest::SetUp();
    // A mounted mode needs /dev/fuse. An extracted mode runs regardless.
    if (GetParam().mounted && !fuse_usable()) GTEST_SKIP() << "FUSE is not usable here";
    // `unshare -m true` is probed first, because some hosts refuse private mount namespaces even
    // to root.
    if (without_fuse() && (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0))
      GTEST_SKIP() << "hiding /dev/fuse needs root and a private mount namespace";
  }
  std::vector<std::string> env() { return GetParam().extra_env; }
  // With "NOFUSE" the launcher runs in a private mount namespace in which
  // /dev/fuse cannot be mounted through, as on a host without FUSE.
  std::vector<std::string> args(std::vector<std::string> more) {
    std::vector<std::string> all;
    // Drops the "NOFUSE" marker and keeps the real launcher options, so
    // "--appimage-extract-and-run" still comes first.
    for (const auto &a : GetParam().leading_args) {
      if (a != "NOFUSE") all.push_back(a);
    }
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  bool without_fuse() const {
    const auto &a = GetParam().leading_args;
    return std::find(a.begin(), a.end(), "NOFUSE") != a.end();
  }
  // The command line of the test image in this mode.
  std::vector<std::string> mode_argv(const std::vector<std::string> &more) {
    // The bind mount of /dev/null over /dev/fuse exists only inside the new namespace. "sh" is $0,
    // so "$@" is the image and its arguments. With exec and no --fork, the launcher ends up at the
    // pid that run_program and Process see.
    std::vector<std::string> argv;
    if (without_fuse())
      argv = {"unshare", "-m", "sh", "-c", "mount --bind /dev/null /dev/fuse && exec \"$@\"", "sh"};
    argv.push_back(image_);
    for (const auto &a : args(more)) argv.push_back(a);
    return argv;
  }
  std::vector<std::string> mode_env() {
    auto envs = env();
    // TMPDIR goes last, after the mode's own variables.
    envs.push_back("TMPDIR=" + tmp_.path());
    return envs;
  }
  ChildResult run_mode(const std::vector<std::string> &more, const std::string &cwd = "") {
    return run_program(mode_argv(more), mode_env(), 60, cwd);
  }
};

TEST_P(LauncherModes, SetsTheImageEnvironmentAndPassesArgumentsThrough) {
  TempDir cwd;
  // The arguments cover a blank, an empty argument, option-like words including a launcher option
  // after the first place, a glob and a quote. All of them must reach the application unchanged.
  std::vector<std::string> given{"a b", "", "-v", "--appimage-extract", "*", "it's"};
  ChildResult r = run_mode(given, cwd.path());
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  auto v = values(r.output);
  EXPECT_EQ(v["APPIMAGE"], image_);
  EXPECT_EQ(v["ARGV0"], image_);
  // Compared with the canonical path, the form in which the fake application reports its folders.
  EXPECT_EQ(v["OWD"], fs::canonical(cwd.path()).string());
  EXPECT_EQ(v["PWD"], fs::canonical(cwd.path()).string()) << "the application starts in the caller's folder";
  EXPECT_EQ(v["HERE"], v["APPDIR"]);
  // Extracted modes use the same ".mount_" folder name under TMPDIR as the mounted one.
  EXPECT_EQ(v["APPDIR"].rfind(tmp_.path() + "/.mount_", 0), 0u) << v["APPDIR"];
  EXPECT_EQ(v["MOUNTED"], GetParam().mounted ? "1" : "0");
  // In ExtractedOnRequestByOption the leading launcher option is consumed, so the application sees
  // exactly `given`.
  EXPECT_EQ(args_seen(r.output), given);
  expect_nothing_left();
}

TEST_P(LauncherModes, PassesTheExitStatusOn) {
  // 255 is the largest value an exit status can carry. 127 matches the shell's status for a
  // command that is not found.
  for (int status : {0, 1, 3, 127, 255}) {
    ChildResult r = run_mode({"exit", std::to_string(status)});
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.status, status) << r.output;
  }
  expect_nothing_left();
}

TEST_P(LauncherModes, EndsByTheSignalThatEndedTheApplication) {
  // The fake application sends SIGKILL to itself. The launcher must then end by that same signal
  // rather than with an exit status.
  ChildResult r = run_mode({"kill", "KILL"});
  EXPECT_FALSE(r.exited) << r.output;
  EXPECT_EQ(r.signal, SIGKILL) << r.output;
  expect_nothing_left();
}

TEST_P(LauncherModes, ForwardsSignalsAndCleansUpAfterwards) {
  const std::pair<int, const char *> cases[] = {{SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}};
  for (auto [sig, name] : cases) {
    // "wait" makes the fake application trap TERM, INT and HUP; it prints "ready" only after its
    // traps are set.
    Process app(mode_argv({"wait"}), mode_env());
    ASSERT_TRUE(app.wait_for_output("ready", 30)) << name << ": the application did not start: " << app.output();
    // Without this check, the later expect_nothing_left could pass simply because nothing had ever
    // been created.
    ASSERT_FALSE(entries_of(tmp_.path()).empty()) << "no mount or extraction folder while running";
    // The signal goes to the launcher's pid, not to the application. The launcher has to pass it
    // on.
    kill(app.pid(), sig);
    ChildResult r = app.finish(30);
    ASSERT_FALSE(r.timed_out) << name;
    // Status 7 and "caught" come from the application's trap handler. They show that the signal
    // reached it and that the launcher returned the application's own status.
    EXPECT_THAT(r.output, HasSubstr(std::string("caught ") + name));
    EXPECT_TRUE(r.exited) << name;
    EXPECT_EQ(r.status, 7) << name << ": the application's own exit status";
    expect_nothing_left();
  }
}

// The name generator makes each mode's name the test name suffix, for example
// Access/LauncherModes.PassesTheExitStatusOn/Mounted.
INSTANTIATE_TEST_SUITE_P(
    Access, LauncherModes,
    ::testing::Values(AccessMode{"Mounted", {}, {}, true},
                      AccessMode{"ExtractedWhereFuseFails", {}, {"NOFUSE"}, false},
                      AccessMode{"ExtractedOnRequestByEnvironment", {"APPIMAGE_EXTRACT_AND_RUN=1"}, {}, false},
                      AccessMode{"ExtractedOnRequestByOption", {}, {"--appimage-extract-and-run"}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LauncherTest, ExtractsTheImageIntoSquashfsRoot) {
  TempDir cwd;
  // An unrelated file in the working folder must survive both extractions.
  write_file(cwd / "keep", "x");
  for (int round = 0; round < 2; round++) {  // the second round overwrites
    ChildResult r = run({"--appimage-extract"}, {}, cwd.path());
    ASSERT_TRUE(r.exited && r.status == 0) << r.output;
    EXPECT_EQ(read_file(cwd / "squashfs-root/usr/bin/vimbra-maps"), kFakeApp);
    EXPECT_EQ(read_file(cwd / "squashfs-root/AppRun"), read_file(kSource + "/packaging/AppRun"));
    // Extraction has to keep file modes, or AppRun could not be started from squashfs-root.
    struct stat st{};
    ASSERT_EQ(stat((cwd / "squashfs-root/AppRun").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "AppRun lost its execute bit";
  }
  EXPECT_EQ(read_file(cwd / "keep"), "x");
  expect_nothing_left();
}

TEST_F(LauncherTest, PrintsItsVersion) {
  ChildResult r = run({"--appimage-version"});
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  // The whole output is compared, including the single trailing newline.
  EXPECT_EQ(r.output, "vimbra-maps launcher " ZAPP_VERSION "\n");
}

TEST_F(LauncherTest, ExtractsOnlyWhatAPatternMatches) {
  TempDir cwd;
  // "AppRun" is given as a pattern: only matching paths are extracted, and usr/ must not appear.
  ChildResult r = run({"--appimage-extract", "AppRun"}, {}, cwd.path());
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;
  EXPECT_EQ(read_file(cwd / "squashfs-root/AppRun"), read_file(kSource + "/packaging/AppRun"));
  EXPECT_FALSE(path_exists(cwd / "squashfs-root/usr")) << "more than the pattern was extracted";
  expect_nothing_left();
}

TEST_F(LauncherTest, MountOptionMountsUntilInterrupted) {
  if (!fuse_usable()) GTEST_SKIP() << "FUSE is not usable here";
  Process mount({image_, "--appimage-mount"}, {"TMPDIR=" + tmp_.path()});
  // The launcher prints the mount point as its first line. Waiting for "\n" waits until that line
  // is complete.
  ASSERT_TRUE(mount.wait_for_output("\n", 30)) << mount.output();
  std::string point = mount.output().substr(0, mount.output().find('\n'));
  EXPECT_EQ(point.rfind(tmp_.path() + "/.mount_", 0), 0u) << point;
  EXPECT_EQ(read_file(point + "/usr/bin/vimbra-maps"), kFakeApp);
  // SIGINT is the documented way to end --appimage-mount. It must unmount and exit with 0.
  kill(mount.pid(), SIGINT);
  ChildResult r = mount.finish(30);
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  expect_nothing_left();
}

// A launcher killed outright: its mount or extraction helper ends with it,
// and the folder it leaves is removed by the next start.
TEST_P(LauncherModes, KilledLauncherLeavesNoMountAndItsFolderIsCleanedNextTime) {
  {
    Process app(mode_argv({"wait"}), mode_env());
    ASSERT_TRUE(app.wait_for_output("ready", 30)) << app.output();
    // A negative pid sends the signal to the whole process group with that id, so the launcher
    // gets no chance to clean up.
    kill(-app.pid(), SIGKILL);  // the launcher and the application; helpers run in groups of their own
    app.finish(10);
  }
  bool gone = false;
  // Polls up to 200 times 50 ms, 10 s in all, for the mount and any helper naming TMPDIR to
  // disappear.
  for (int i = 0; i < 200 && !gone; i++, usleep(50000))
    gone = read_file("/proc/mounts").find(tmp_.path()) == std::string::npos &&
           processes_mentioning(tmp_.path()).empty();
  EXPECT_TRUE(gone) << "a mount or helper outlived the launcher";
  sleep(4);  // older than a folder a launcher may still be about to lock
  // This next start has to remove the stale folder the killed launcher left; expect_nothing_left
  // checks that it did.
  ChildResult r = run_mode({"exit", "0"});
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  expect_nothing_left();
}

TEST_F(LauncherTest, NoCleanupKeepsTheExtractedFolder) {
  // With NO_CLEANUP=1 the extracted folder stays after the application ends. Its path is taken
  // from the APPDIR line.
  ChildResult r = run({"--appimage-extract-and-run", "exit", "0"}, {"NO_CLEANUP=1"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;
  std::string appdir = values(r.output)["APPDIR"];
  EXPECT_EQ(read_file(appdir + "/usr/bin/vimbra-maps"), kFakeApp) << appdir;
  // Removed by hand so that expect_nothing_left still checks for anything else the launcher left.
  fs::remove_all(appdir);
  expect_nothing_left();
}

TEST_F(LauncherTest, ReportsTheOffsetOfItsSquashfs) {
  ChildResult r = run({"--appimage-offset"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;
  // stoll reads the leading digits and stops at the newline.
  long long offset = std::stoll(r.output);
  // join-image places the squashfs directly after the launcher, so the offset equals the
  // launcher's size. "hsqs" is the squashfs magic found at that offset.
  EXPECT_EQ(offset, static_cast<long long>(fs::file_size(kLauncher)));
  EXPECT_EQ(read_file(image_).substr(offset, 4), "hsqs");
}

TEST_F(LauncherTest, RefusesUnknownLauncherOptionsAndFilesWithoutImage) {
  // An unknown --appimage- option must end the launcher with status 1 before the application
  // starts.
  ChildResult r = run({"--appimage-mount-everything"});
  EXPECT_TRUE(r.exited && r.status == 1) << r.output;
  EXPECT_THAT(r.output, HasSubstr("unknown option"));
  EXPECT_THAT(r.output, Not(HasSubstr("APPDIR="))) << "the application must not run";

  // the launcher alone, or an image whose trailer points at no squashfs
  std::string bare = work_->path() + "/bare.AppImage";
  // A launcher with nothing appended after it.
  fs::copy_file(kLauncher, bare, fs::copy_options::overwrite_existing);
  std::string broken = work_->path() + "/broken.AppImage";
  std::string bytes = read_file(image_);
  // The image's final 16 bytes are replaced by other digits. The launcher must then report that it
  // carries no image, with status 1.
  bytes.replace(bytes.size() - 16, 16, "0000000000000100");
  write_file(broken, bytes);
  // The copy is made executable so that run_program can start it.
  chmod(broken.c_str(), 0755);
  for (const std::string &file : {bare, broken}) {
    ChildResult b = run_program({file}, {"TMPDIR=" + tmp_.path()}, 30);
    EXPECT_TRUE(b.exited && b.status == 1) << file << ": " << b.output;
    EXPECT_THAT(b.output, HasSubstr("carries no image"));
  }
  expect_nothing_left();
}

// A host without squashfs tools: in a private mount namespace every
// squashfs program of the host (squashfuse, unsquashfs, mksquashfs, ...)
// is covered by one that fails, and the scenario runs there as root or,
// through setpriv, as the unprivileged user nobody. The script reports in
// NAME=value lines, the mounts it sees included: they exist only inside
// the namespace.
const char *kHiddenToolsScript = R"SH(
fail=$1 image=$2 scenario=$3 as=$4 work=$5
for t in squashfuse squashfuse_ll unsquashfs mksquashfs sqfscat sqfs2tar tar2sqfs gensquashfs rdsquashfs; do
  p=$(command -v "$t") || continue
  mount --bind "$fail" "$p" || { echo "HIDE_FAILED=$t"; exit 125; }
done
user=""
[ "$as" = nobody ] && user="setpriv --reuid=65534 --regid=65534 --clear-groups --"
left() {
  echo "LEFT_FILES=$(ls -A "$TMPDIR" | wc -l)"
  echo "LEFT_MOUNTS=$(grep -c " $TMPDIR" /proc/self/mounts)"
}
wait_for_output() {  # up to 30 s for a line in $work/out
  i=0
  until grep -q "$1" "$work/out" 2>/dev/null || [ $i -ge 300 ]; do i=$((i + 1)); sleep 0.1; done
}
case $scenario in
  run|version)
    $user "$image" $( [ "$scenario" = run ] && echo "exit 3" || echo "-v" ) 2>&1
    echo "STATUS=$?"
    left ;;
  extract)
    (cd "$work/x" && $user "$image" --appimage-extract >/dev/null 2>&1; echo "STATUS=$?")
    echo "EXTRACTED=$(head -n 1 "$work/x/squashfs-root/usr/bin/vimbra-maps")"
    left ;;
  mount)
    setsid "$image" --appimage-mount >"$work/out" 2>&1 &
    pid=$!
    wait_for_output /
    point=$(head -n 1 "$work/out")
    echo "SERVED=$(head -n 1 "$point/usr/bin/vimbra-maps")"
    kill -INT $pid
    wait $pid
    echo "STATUS=$?"
    left ;;
  TERM|KILL)
    $user setsid "$image" wait >"$work/out" 2>&1 &
    pid=$!
    wait_for_output ready
    cat "$work/out"
    if [ "$scenario" = TERM ]; then kill -TERM $pid; else kill -KILL -$pid; fi
    wait $pid
    echo "ENDED=$?"
    i=0
    while grep -q " $TMPDIR" /proc/self/mounts && [ $i -lt 100 ]; do i=$((i + 1)); sleep 0.1; done
    echo "MOUNTS_AFTER_END=$(grep -c " $TMPDIR" /proc/self/mounts)"
    sleep 4  # older than a folder a starting launcher may be about to lock
    $user "$image" exit 0 >/dev/null 2>&1
    left ;;
esac
)SH";

// A case of kHiddenToolsScript, run with every host squashfs tool covered by a failing one.
struct HiddenToolsCase {
  const char *name;
  // One of run, version, extract, mount, TERM or KILL.
  const char *scenario;  // see kHiddenToolsScript
  // Makes the script run the image through setpriv as uid and gid 65534. The mount scenario does
  // not use it.
  bool as_nobody;
  bool product;          // the real vimbra-maps image instead of the test image
};

void PrintTo(const HiddenToolsCase &c, std::ostream *os) { *os << c.name; }

class WithoutSquashfsTools : public LauncherTest, public ::testing::WithParamInterface<HiddenToolsCase> {
protected:
  void SetUp() override {
    LauncherTest::SetUp();
    if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0)
      GTEST_SKIP() << "hiding the host's squashfs tools needs root and a private mount namespace";
    if (GetParam().as_nobody && system("command -v setpriv >/dev/null") != 0)
      GTEST_SKIP() << "setpriv is missing: cannot run as an unprivileged user";
    // what nobody needs: the image, TMPDIR and the extraction folder
    for (const std::string &dir : {open_.path(), tmp_.path()}) chmod(dir.c_str(), 0777);
    // Mode 0777 on the extract folder, so an unprivileged run can create squashfs-root there.
    fs::create_directories(open_ / "x");
    chmod((open_ / "x").c_str(), 0777);
    // The image is copied into open_, so an unprivileged user can read and run it wherever the
    // build tree lies.
    std::string image = open_ / "test.AppImage";
    fs::copy_file(GetParam().product ? kImage : image_, image);
    chmod(image.c_str(), 0755);
    // Bind-mounted over each squashfs tool. It writes its name to stderr and exits 127, the
    // shell's status for a missing command.
    write_file(open_ / "fail", "#!/bin/sh\necho \"$0: hidden\" >&2\nexit 127\n");
    chmod((open_ / "fail").c_str(), 0755);
  }
  std::map<std::string, std::string> run_scenario(std::string *output) {
    const HiddenToolsCase &c = GetParam();
    // After "sh", which becomes $0, the positional arguments follow the order of the script's
    // first line: fail, image, scenario, as, work.
    ChildResult r = run_program({"unshare", "-m", "sh", "-c", kHiddenToolsScript, "sh", open_ / "fail",
                                 open_ / "test.AppImage", c.scenario, c.as_nobody ? "nobody" : "root", open_.path()},
                                {"TMPDIR=" + tmp_.path(), "HOME=" + open_.path()}, 100);
    // A timeout is reported, but the output collected so far is still parsed.
    EXPECT_FALSE(r.timed_out) << r.output;
    *output = r.output;
    return values(r.output);
  }
  // nobody cannot open /dev/fuse here, so the image has to be extracted
  bool nobody_has_no_fuse() {
    // True when /dev/fuse is missing or lacks read or write for others. Mode 0666 gives false;
    // 0660 gives true.
    struct stat st{};
    return stat("/dev/fuse", &st) != 0 || (st.st_mode & (S_IROTH | S_IWOTH)) != (S_IROTH | S_IWOTH);
  }
  TempDir open_;
};

TEST_P(WithoutSquashfsTools, StartsAndLeavesNothingBehind) {
  const HiddenToolsCase &c = GetParam();
  std::string out;
  auto v = run_scenario(&out);
  // HIDE_FAILED means a tool could not be covered, so the scenario would not test a host without
  // squashfs tools.
  ASSERT_EQ(v.count("HIDE_FAILED"), 0u) << out;
  std::string scenario = c.scenario;
  if (scenario == "run") {
    EXPECT_EQ(v["STATUS"], "3") << out;
    // The ".mount_" prefix is expected for both the mounted and the extracted run.
    EXPECT_EQ(v["APPDIR"].rfind(tmp_.path() + "/.mount_", 0), 0u) << out;
    if (!c.as_nobody) {
      EXPECT_EQ(v["MOUNTED"], "1") << "root mounts through FUSE: " << out;
    } else if (nobody_has_no_fuse()) {
      EXPECT_EQ(v["MOUNTED"], "0") << out;
    }
  } else if (scenario == "version") {
    EXPECT_EQ(v["STATUS"], "0") << out;
    EXPECT_THAT(out, HasSubstr("vimbra-maps-1.7 \n"));
    EXPECT_THAT(out, Not(HasSubstr("use command"))) << "HERE did not reach the installer: " << out;
  } else if (scenario == "extract") {
    EXPECT_EQ(v["STATUS"], "0") << out;
    EXPECT_EQ(v["EXTRACTED"], "#!/bin/sh") << out;
  } else if (scenario == "mount") {
    EXPECT_EQ(v["SERVED"], "#!/bin/sh") << out;
    EXPECT_EQ(v["STATUS"], "0") << out;
  } else {  // TERM or KILL
    EXPECT_THAT(out, HasSubstr("ready")) << "the application did not start: " << out;
    // TERM is passed on to the application, which ends with 7; KILL ends the launcher
    EXPECT_EQ(v["ENDED"], scenario == "TERM" ? "7" : "137") << out;
    EXPECT_EQ(v["MOUNTS_AFTER_END"], "0") << "a mount outlived the launcher: " << out;
  }
  EXPECT_EQ(v["LEFT_FILES"], "0") << "left in TMPDIR: " << out;
  EXPECT_EQ(v["LEFT_MOUNTS"], "0") << out;
  auto processes = processes_mentioning(open_.path());
  // Streamed only on failure, so processes[0] exists whenever it is read.
  EXPECT_TRUE(processes.empty()) << "a process is left: " << processes[0];
}

// Each case name becomes the test name suffix, as in
// Host/WithoutSquashfsTools.StartsAndLeavesNothingBehind/KilledAsNobody.
INSTANTIATE_TEST_SUITE_P(
    Host, WithoutSquashfsTools,
    ::testing::Values(HiddenToolsCase{"RunsMountedAsRoot", "run", false, false},
                      HiddenToolsCase{"RunsExtractedAsNobody", "run", true, false},
                      HiddenToolsCase{"InstallerStartsAsRoot", "version", false, true},
                      HiddenToolsCase{"InstallerStartsAsNobody", "version", true, true},
                      HiddenToolsCase{"ExtractsAsRoot", "extract", false, false},
                      HiddenToolsCase{"ExtractsAsNobody", "extract", true, false},
                      HiddenToolsCase{"MountsOnRequest", "mount", false, false},
                      HiddenToolsCase{"TerminatedAsRoot", "TERM", false, false},
                      HiddenToolsCase{"TerminatedAsNobody", "TERM", true, false},
                      HiddenToolsCase{"KilledAsRoot", "KILL", false, false},
                      HiddenToolsCase{"KilledAsNobody", "KILL", true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The product image, as `make appimage` builds it.
class ProductImage : public ::testing::Test {
protected:
  // Fails every product test with a build hint instead of reporting unreadable file errors.
  void SetUp() override { ASSERT_TRUE(path_exists(kImage)) << kImage << " is missing: build the appimage target"; }
};

TEST_F(ProductImage, IsOneExecutableMarkedAsAppImageType2) {
  std::string head = read_file(kImage).substr(0, 16);
  // The image must start as an ELF executable. Bytes 8 to 10, inside the ELF identification
  // padding, carry "AI" and the type byte 2.
  EXPECT_EQ(head.substr(0, 4), "\x7f" "ELF");
  EXPECT_EQ(head.substr(8, 3), std::string("AI\x02", 3));
  struct stat st{};
  ASSERT_EQ(stat(kImage.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  // 20 * 1024 * 1024 bytes is the limit, tested against the file size from stat.
  EXPECT_LT(st.st_size, 20 * 1024 * 1024) << "the image must stay under 20 MB";
}

TEST_F(ProductImage, CarriesTheLayoutTheInstallerExpects) {
  TempDir cwd;
  // Extracted into a fresh folder with no TMPDIR override, so squashfs-root lands in cwd.
  ChildResult r = run_program({kImage, "--appimage-extract"}, {}, 60, cwd.path());
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;
  std::string root = cwd / "squashfs-root";
  for (const char *exe : {"/AppRun", "/usr/bin/vimbra-maps"}) {
    struct stat st{};
    ASSERT_EQ(stat((root + exe).c_str(), &st), 0) << exe;
    // Execute for others, so any user can run AppRun and the installer from the image.
    EXPECT_TRUE(st.st_mode & S_IXOTH) << exe;
  }
  // The installer inside the image must be byte for byte the one built in this tree.
  EXPECT_TRUE(same_bytes(root + "/usr/bin/vimbra-maps", ZAPP_INSTALLER_EXE)) << "the image is not current";
  // data, documents, icon and menu entry are the repository's files, unchanged
  const std::pair<std::string, std::string> copies[] = {
      {"data/maps", "usr/share/vimbra-maps/data"},
      {"data/doc", "usr/share/doc/vimbra-maps"},
      {"data/images", "usr/share/vimbra-maps/images"},
      {"data/icons/vimbra-maps.png", "usr/share/vimbra-maps/icons/vimbra-maps.png"},
      {"data/icons/vimbra-maps.png", "vimbra-maps.png"},
      {"data/vimbra-maps.desktop", "usr/share/vimbra-maps/vimbra-maps.desktop"},
      {"data/vimbra-maps.desktop", "vimbra-maps.desktop"}};
  int compared = 0;
  for (const auto &[from, to] : copies) {
    std::string src = kSource + "/" + from;
    // A missing source entry is skipped; the count check below still catches an image with nearly
    // nothing compared.
    if (!fs::exists(src)) continue;
    if (!fs::is_directory(src)) {
      EXPECT_TRUE(same_bytes(root + "/" + to, src));
      compared++;
      continue;
    }
    // A source folder is compared file by file, so extra files in the image are not noticed, but
    // missing or changed ones are.
    ASSERT_TRUE(fs::is_directory(root + "/" + to)) << to;
    for (const auto &e : fs::recursive_directory_iterator(src)) {
      if (!e.is_regular_file()) continue;
      std::string rel = fs::relative(e.path(), src);
      EXPECT_TRUE(same_bytes(root + "/" + to + "/" + rel, e.path()));
      compared++;
    }
  }
  // More than ten comparisons must have run, so that skipped entries cannot make the test pass
  // empty.
  EXPECT_GT(compared, 10);
  std::string entry = read_file(root + "/usr/share/vimbra-maps/vimbra-maps.desktop");
  EXPECT_THAT(entry, HasSubstr("\nExec=vimbra-maps"));
  // The image's entry names the system-wide icon path; the per-user entry checked in
  // IntegratesIntoTheDesktopFromTheImage names the home one.
  EXPECT_THAT(entry, HasSubstr("\nIcon=/usr/share/vimbra-maps/icons/vimbra-maps.png\n"));
}

TEST_F(ProductImage, PrintsItsReleaseFromTheMountedImage) {
  TempHome home;
  TempDir tmp;
  ChildResult r = run_program({kImage, "-v"}, {"TMPDIR=" + tmp.path()}, 60);
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  // The release name must be followed by a space and a newline.
  EXPECT_THAT(r.output, HasSubstr(ZAPP_APP_NAME_RELEASE " \n"));
  EXPECT_THAT(r.output, Not(HasSubstr("use command"))) << "HERE did not reach the installer: " << r.output;
  // The mount folder under TMPDIR must be gone once -v has been answered.
  EXPECT_TRUE(entries_of(tmp.path()).empty());
}

// Without a display the installer ends at GTK's start, after the desktop
// integration: which shows that APPIMAGE and the image's paths are right.
TEST_F(ProductImage, IntegratesIntoTheDesktopFromTheImage) {
  TempHome home;
  TempDir tmp;
  for (const char *dir : {"/.local/bin", "/.local/share/icons", "/.local/share/applications"})
    fs::create_directories(home.path() + dir);
  ChildResult r = run_program({kImage}, {"DISPLAY", "WAYLAND_DISPLAY", "TMPDIR=" + tmp.path()}, 60);
  // Only a timeout is fatal. The exit status at GTK's start without a display is not what is
  // checked here.
  ASSERT_FALSE(r.timed_out) << r.output;
  // The image copies itself into ~/.local/bin under its own file name.
  std::string installed = home / (".local/bin/" + fs::path(kImage).filename().string());
  EXPECT_TRUE(same_bytes(installed, kImage)) << r.output << read_file(home / ".vimbra-maps/logfile");
  EXPECT_TRUE(same_bytes(home / ".local/share/icons/vimbra-maps.png", kSource + "/data/icons/vimbra-maps.png"));
  std::string entry = read_file(home / ".local/share/applications/vimbra-maps.desktop");
  // Exec must name the copy in the home folder, not the mount folder, which disappears when the
  // image ends.
  EXPECT_THAT(entry, HasSubstr("\nExec=" + installed));
  EXPECT_THAT(entry, HasSubstr("\nIcon=" + home.path() + "/.local/share/icons/vimbra-maps.png\n"));
  // start-up seeded the home folder from the image's data folder
  EXPECT_EQ(read_file(home / ".vimbra-maps/map-index"), read_file(kSource + "/data/maps/map-index"));
  EXPECT_TRUE(entries_of(tmp.path()).empty());
}

// The image mounts itself under TMPDIR: a long TMPDIR must not cut the
// paths the installer builds from its mount folder.
TEST_F(ProductImage, StartsAndIntegratesUnderLongTmpdirAndHome) {
  for (size_t length : {40u, 60u, 100u, 200u}) {
    SCOPED_TRACE("TMPDIR and HOME of " + std::to_string(length) + " characters");
    TempDir base;
    // Appends 'x' characters, and a '/' whenever the length is a multiple of 100. With a length of
    // 200, a '/' goes in at lengths 100 and 200 if reached, so no folder name exceeds 100
    // characters. A base path that is already as long as the target is used as it is.
    auto long_path = [&](const std::string &name) {  // in folders of at most 100 characters
      std::string path = base / name;
      while (path.size() < length) path += (path.size() % 100 == 0 ? "/" : "x");
      fs::create_directories(path);
      return path;
    };
    std::string tmp = long_path("t"), home = long_path("h");
    for (const char *dir : {"/.local/bin", "/.local/share/icons", "/.local/share/applications"})
      fs::create_directories(home + dir);
    ChildResult r = run_program({kImage}, {"DISPLAY", "WAYLAND_DISPLAY", "TMPDIR=" + tmp, "HOME=" + home}, 60);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_THAT(r.output, Not(HasSubstr("use command")));
    // The log line names the home folder in full, so a path cut at a fixed size would not match.
    EXPECT_THAT(r.output, HasSubstr("appimage desktop file created at " + home));
    EXPECT_TRUE(same_bytes(home + "/.local/bin/" + fs::path(kImage).filename().string(), kImage));
    EXPECT_TRUE(entries_of(tmp).empty()) << "mount folder left";
  }
}

// `make run` without a display: its own X server, a screenshot of the
// installer's window, and nothing left behind.
TEST_F(ProductImage, RunScriptShowsTheInstallerOnAPrivateDisplay) {
  TempDir build, tmp;
  // The run script is given a build folder holding the image under its own name; a symlink avoids
  // copying it.
  fs::create_symlink(kImage, build / fs::path(kImage).filename().string());
  Process script({kSource + "/scripts/run-image", build.path()},
                    {"DISPLAY", "TMPDIR=" + tmp.path(), "RUN_IMAGE_WINDOW_WAIT=30"});
  // 110 s allows the 30 s window wait of RUN_IMAGE_WINDOW_WAIT plus the X server's and the image's
  // start.
  ChildResult r = script.finish(110);
  ASSERT_FALSE(r.timed_out) << r.output;
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("screenshot of the installer window: " + build.path() + "/screenshot.png"));
  std::string png = read_file(build / "screenshot.png");
  // 24 bytes cover the 8-byte PNG signature and the IHDR chunk's length, type, width and height.
  ASSERT_GE(png.size(), 24u) << r.output;
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_TRUE(entries_of(tmp.path()).empty()) << "temporary HOME, mount or extraction left";
  auto left = processes_mentioning(tmp.path());
  EXPECT_TRUE(left.empty()) << "a process is left: " << left[0];
  // Xvfb, openbox and the image ran in the script's process group
  if (kill(-script.pid(), 0) == 0) {
    ADD_FAILURE() << "the X server or the window manager is left";
    kill(-script.pid(), SIGKILL);  // the group still exists, so its id is still ours
  }
}

// The map files themselves: every map named by the index exists, is a PNG
// of the size the index gives, and has sane bounds.
TEST(MapData, IndexNamesEveryMapWithItsBoundsAndSize) {
  std::string dir = kSource + "/data/maps";
  std::istringstream index(read_file(dir + "/map-index"));
  int maps = 0;
  for (std::string line; std::getline(index, line);) {
    // Blank lines and lines starting with '#' are not map entries.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name, file;
    double west, south, east, north;
    unsigned width, height;
    // Each entry is name, file, west, south, east, north, width and height; a line missing any of
    // them fails here.
    ASSERT_TRUE(f >> name >> file >> west >> south >> east >> north >> width >> height) << line;
    SCOPED_TRACE(name);
    EXPECT_TRUE(-180 <= west && west < east && east <= 180);
    EXPECT_TRUE(-90 <= south && south < north && north <= 90);
    std::string png = read_file(dir + "/" + file);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Reads four bytes as a big-endian number. PNG stores the IHDR width at byte 16 and the height
    // at byte 20.
    auto be32 = [&](size_t at) {
      return (unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 | (unsigned char)png[at + 2] << 8 |
             (unsigned char)png[at + 3];
    };
    EXPECT_EQ(be32(16), width);
    EXPECT_EQ(be32(20), height);
    // equirectangular maps keep square degrees
    EXPECT_NEAR(double(width) / height, (east - west) / (north - south), 0.01);
    maps++;
  }
  // An index with only comments or blank lines fails here.
  EXPECT_GE(maps, 1);
  std::string icon = read_file(kSource + "/data/icons/vimbra-maps.png");
  ASSERT_GE(icon.size(), 24u);
  // IHDR must be the first chunk, at byte 12, right after its 4-byte length.
  EXPECT_EQ(icon.substr(12, 4), "IHDR");
  EXPECT_EQ(icon.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8)) << "the icon must be 256x256";
}

TEST(MapData, DesktopEntryPassesValidation) {
  if (system("command -v desktop-file-validate >/dev/null") != 0) GTEST_SKIP() << "desktop-file-validate missing";
  ChildResult r = run_program({"desktop-file-validate", kSource + "/data/vimbra-maps.desktop"});
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  // Any output, including warnings that do not change the status, counts as a failure.
  EXPECT_EQ(r.output, "");
}

// scripts/install-data, as `sudo make install` and `sudo make uninstall` run it.
class InstallData : public ::testing::Test {
protected:
  ChildResult script(const std::string &action, const std::string &destdir, const std::string &prefix = "/usr") {
    // Arguments are action, DESTDIR and PREFIX, the order in which the make targets pass them.
    return run_program({kSource + "/scripts/install-data", action, destdir, prefix}, {}, 60);
  }
  // relative path -> content of every file below `dir`; folders as "<dir>"
  static std::map<std::string, std::string> tree(const std::string &dir) {
    // Folders are recorded as "<dir>", so empty folders take part in comparisons. Without an
    // error_code, a missing `dir` throws.
    std::map<std::string, std::string> result;
    for (const auto &e : fs::recursive_directory_iterator(dir))
      result[fs::relative(e.path(), dir)] = e.is_directory() ? "<dir>" : read_file(e.path());
    return result;
  }
  TempDir dest_;
};

TEST_F(InstallData, InstallsEveryFileByteForByteAndUninstallRemovesAll) {
  // The stage name holds blanks, quotes and "$HOME", which must be taken literally rather than
  // expanded or split.
  std::string destdir = dest_ / "stage with 'quote' and $HOME";
  ChildResult r = script("install", destdir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;
  const std::pair<std::string, std::string> trees[] = {{"data/maps", "usr/share/vimbra-maps/data"},
                                                       {"data/images", "usr/share/vimbra-maps/images"},
                                                       {"data/doc", "usr/share/doc/vimbra-maps"}};
  int files = 0;
  for (const auto &[from, to] : trees) {
    if (!fs::exists(kSource + "/" + from)) continue;
    for (const auto &e : fs::recursive_directory_iterator(kSource + "/" + from)) {
      if (!e.is_regular_file()) continue;
      std::string installed = destdir + "/" + to + "/" + fs::relative(e.path(), kSource + "/" + from).string();
      EXPECT_TRUE(same_bytes(installed, e.path()));
      struct stat st{};
      ASSERT_EQ(stat(installed.c_str(), &st), 0) << installed;
      // Every installed file must have mode 0644, whatever its mode in the source tree.
      EXPECT_EQ(st.st_mode & 0777, 0644u) << installed;
      files++;
    }
  }
  EXPECT_GT(files, 3);
  // the installer's own test for a system-wide install
  EXPECT_TRUE(fs::is_directory(destdir + "/usr/share/vimbra-maps/data"));

  r = script("uninstall", destdir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;
  // The whole DESTDIR must be gone, because install created it; the tree is only listed when this
  // fails.
  EXPECT_FALSE(fs::exists(destdir)) << "folders created by install are left: " << tree(dest_.path()).size();
}

TEST_F(InstallData, UninstallKeepsWhatItDidNotPutThere) {
  std::string root = dest_ / "usr";
  fs::create_directories(root + "/share/doc/other");
  write_file(root + "/share/doc/other/README", "other package");
  fs::create_directories(root + "/share/empty-before");
  // Snapshot of foreign files and folders before any install.
  auto before = tree(dest_.path());

  ASSERT_EQ(script("install", dest_.path()).status, 0);
  // A second install must not mistake the first install's files for foreign ones that uninstall
  // has to keep.
  ASSERT_EQ(script("install", dest_.path()).status, 0);  // again: nothing is taken as foreign
  write_file(root + "/share/vimbra-maps/data/my-own-map.png", "mine");
  ChildResult r = script("uninstall", dest_.path());
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;

  auto after = tree(dest_.path());
  // The user's file keeps usr/share/vimbra-maps/data and its parent alive; all other installed
  // files and folders must be gone.
  before["usr/share/vimbra-maps"] = before["usr/share/vimbra-maps/data"] = "<dir>";
  before["usr/share/vimbra-maps/data/my-own-map.png"] = "mine";
  EXPECT_EQ(after, before);

  // once the foreign file is gone, a further install/uninstall cleans up
  fs::remove(root + "/share/vimbra-maps/data/my-own-map.png");
  ASSERT_EQ(script("install", dest_.path()).status, 0);
  ASSERT_EQ(script("uninstall", dest_.path()).status, 0);
  // The data folder existed before this install, so uninstall keeps it even though it is empty
  // now.
  EXPECT_TRUE(fs::exists(root + "/share/vimbra-maps/data")) << "existed before that install, so it stays";
  EXPECT_TRUE(fs::exists(root + "/share/doc/other/README"));
  EXPECT_FALSE(fs::exists(root + "/share/doc/vimbra-maps"));
}

TEST_F(InstallData, RejectsBadCallsAndUninstallsNothingGracefully) {
  ChildResult r = script("uninstall", dest_.path());
  // Uninstalling where nothing was installed succeeds, with status 0 and a message.
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("nothing to uninstall"));
  // An unknown action and a relative PREFIX are refused with status 2.
  EXPECT_EQ(script("remove", dest_.path()).status, 2);
  EXPECT_EQ(script("install", dest_.path(), "usr").status, 2) << "a relative PREFIX";
  // None of the calls above may create anything in DESTDIR.
  EXPECT_TRUE(entries_of(dest_.path()).empty());
}

TEST_F(InstallData, MakeInstallAndUninstallHonourDestdirAndPrefix) {
  std::string destdir = dest_ / "stage";
  // The Makefile must forward DESTDIR and PREFIX to the script; the files are expected below
  // DESTDIR plus /opt/vm.
  ChildResult r = run_program({"make", "-s", "-C", kSource, "install", "DESTDIR=" + destdir, "PREFIX=/opt/vm"}, {}, 60);
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;
  EXPECT_EQ(read_file(destdir + "/opt/vm/share/vimbra-maps/data/map-index"), read_file(kSource + "/data/maps/map-index"));
  EXPECT_EQ(read_file(destdir + "/opt/vm/share/doc/vimbra-maps/README"), read_file(kSource + "/data/doc/README"));
  r = run_program({"make", "-s", "-C", kSource, "uninstall", "DESTDIR=" + destdir, "PREFIX=/opt/vm"}, {}, 60);
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;
  // Uninstall must also remove the stage folder that install created.
  EXPECT_TRUE(entries_of(dest_.path()).empty());
}

}  // namespace
