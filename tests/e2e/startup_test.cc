// The installer's launch check, start-up and desktop integration, run as
// a real process from a test image with a temporary HOME. Without a
// display, start-up runs every step up to GTK and then ends through zexit
// with "GTK initialization failed", which lets these tests see the whole
// sequence without a window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <sstream>
#include <map>

#include "harness.h"

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A desktop entry as the image ships it: the installer must rewrite only the Exec command and the
// line that starts with Icon=, so the Comment line, which merely contains the text Icon=, has to
// come through unchanged (checked in IntegratesIntoDesktopMenu).
const char *entry_text =
    "[Desktop Entry]\n"
    "Name=Vimbra maps\n"
    "Exec=vimbra-maps %F --flag\n"
    "Icon=/usr/share/vimbra-maps/icons/vimbra-maps.png\n"
    "Comment=keeps Icon=/usr/share/other/icons/other.png\n"
    "Type=Application\n";

// Each test gets a fresh temporary root holding an image folder, a home folder and an AppImage
// file, so no run sees files left by another test.
class Startup : public testing::Test {
protected:
  TempDir root;
  // These members are initialised in declaration order, so root must stay declared first for
  // image, home and appimage to be built from its path.
  std::string image = root / "image";
  std::string home = root / "home";
  // The release part "-1.7-" in this name matters: the installed copy keeps this exact file name,
  // and a name without the release hyphen makes integration fail (IntegrationFailuresEndStartup).
  std::string appimage = root / "vimbra-maps-1.7-x86_64.AppImage";

  void SetUp() override {
    fs::create_directories(image + "/usr/bin");
    fs::create_directories(image + "/usr/share/vimbra-maps/icons");
    fs::create_directories(image + "/usr/share/vimbra-maps/data");
    // The program under test runs from inside the image, so start-up finds the icon, desktop entry
    // and data folder next to it.
    fs::copy_file(ZAPP_INSTALLER_EXE, image + "/usr/bin/vimbra-maps");
    write_file(image + "/usr/share/vimbra-maps/icons/vimbra-maps.png", "PNG icon");
    write_file(image + "/usr/share/vimbra-maps/vimbra-maps.desktop", entry_text);
    write_file(image + "/usr/share/vimbra-maps/data/world.map", "world");
    write_file(appimage, "the appimage");
    // Desktop integration writes into these three folders; one case below removes .local/bin to
    // make the copy fail.
    for (const char *d : {"/.local/bin", "/.local/share/icons", "/.local/share/applications"})
      fs::create_directories(home + d);
  }

  ChildResult start(const std::vector<std::string> &args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {image + "/usr/bin/vimbra-maps"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Bare names such as "DISPLAY" carry no value, so start-up sees no display and every run ends
    // at the GTK failure unless a test passes DISPLAY=... in env.
    std::vector<std::string> full = {"HERE=" + image, "APPIMAGE=" + appimage, "HOME=" + home, "DISPLAY",
                                     "WAYLAND_DISPLAY"};
    // Extra entries come after the defaults, and the tests rely on a later entry such as
    // APPIMAGE=... taking effect over the default one.
    full.insert(full.end(), env.begin(), env.end());
    // Sixty seconds is the limit for one start; the working folder is the temporary root, which is
    // where the hostile-name test looks for files a shell might create.
    return run_program(argv, full, 60, root.path());
  }

  // The installed copy keeps the AppImage's file name, while the icon and the menu entry are named
  // after the application.
  std::string installed() const { return home + "/.local/bin/vimbra-maps-1.7-x86_64.AppImage"; }
  std::string icon() const { return home + "/.local/share/icons/vimbra-maps.png"; }
  std::string entry() const { return home + "/.local/share/applications/vimbra-maps.desktop"; }
};

TEST_F(Startup, OutsideAnImageOnlyPrintsTheHint) {
  // Both an unset HERE and a HERE naming no folder count as running outside an image: only the
  // make hint is printed, the status is 0 and no home folder is made.
  for (const char *here : {"HERE", "HERE=/nonexistent/folder"}) {
    auto r = run_program({ZAPP_INSTALLER_EXE}, {here, "HOME=" + home}, 30, root.path());
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output,
              "use command: 'sudo make install' or 'sudo make uninstall' \n"
              "to install or uninstall vimbra-map files from this package \n");
    EXPECT_FALSE(path_exists(home + "/.vimbra-maps"));
  }
}

TEST_F(Startup, VersionArgumentsPrintNameAndStop) {
  for (const char *arg : {"-v", "-ver"}) {
    auto r = start({arg});
    EXPECT_TRUE(r.exited && r.status == 0) << r.output;
    // The output echoes the command line, then the release name; no install or home folder
    // follows.
    EXPECT_EQ(r.output, image + "/usr/bin/vimbra-maps " + arg + " \n" ZAPP_APP_NAME_RELEASE " \n");
    EXPECT_FALSE(path_exists(installed()));
    EXPECT_FALSE(path_exists(home + "/.vimbra-maps"));
  }
  // Only the exact arguments -v and -ver are version requests.
  auto r = start({"-version"});  // not a version request: start-up goes on
  EXPECT_THAT(r.output, HasSubstr("appimage executable copied to"));
}

TEST_F(Startup, IntegratesIntoDesktopMenu) {
  auto r = start({});
  EXPECT_THAT(r.output, HasSubstr("appimage executable copied to: " + installed() + " \n"));
  EXPECT_THAT(r.output, HasSubstr("appimage icon file created at " + icon() + " \n"));
  EXPECT_THAT(r.output, HasSubstr("appimage desktop file created at " + entry() + " \n"));
  EXPECT_EQ(read_file(installed()), "the appimage");
  EXPECT_EQ(read_file(icon()), "PNG icon");
  // In the rewritten entry the first word of Exec becomes the installed copy with its arguments
  // kept, a TryExec line naming the copy follows Exec, and Icon names the copied icon.
  EXPECT_EQ(read_file(entry()),
            "[Desktop Entry]\n"
            "Name=Vimbra maps\n"
            "Exec=" + installed() + " %F --flag\n"
            "TryExec=" + installed() + "\n"
            "Icon=" + icon() + "\n"
            "Comment=keeps Icon=/usr/share/other/icons/other.png\n"
            "Type=Application\n");
  struct stat st;
  ASSERT_EQ(stat(entry().c_str(), &st), 0);
  // Masking with 07777 keeps the permission and special bits, so the entry must have exactly mode
  // 0751.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // No file named like the entry plus "-temp" may be left behind after a successful write.
  EXPECT_FALSE(path_exists(entry() + "-temp"));

  // start-up went on to the folders, the log file and GTK
  std::string log = read_file(home + "/.vimbra-maps/logfile");
  EXPECT_THAT(r.output, HasSubstr("program exe: " + appimage + " \n"));
  // The build date/time line shows the fixed value this test build is made with.
  EXPECT_THAT(r.output, HasSubstr("build date/time: Jul 16 2022 12:00:00 \n"));
  EXPECT_THAT(r.output, HasSubstr("vimbra-maps home: " + home + "/.vimbra-maps \n"));
  EXPECT_THAT(log, HasSubstr("-------------------------------------------\nstart vimbra-maps "));
  EXPECT_THAT(log, HasSubstr("zexit: GTK initialization failed\n"));
  // world.map exists only in the image's data folder, so finding it in the home folder shows the
  // seeding step ran.
  EXPECT_EQ(read_file(home + "/.vimbra-maps/world.map"), "world");  // seeded from the data folder
}

TEST_F(Startup, SecondStartCopiesOnlyAChangedAppImage) {
  start({});
  // "stale copy!!" and "the appimage" are both 12 bytes, so after the mtime is copied below the
  // two files match on size and mtime while differing in content.
  write_file(installed(), "stale copy!!");  // same size and mtime count, not content
  struct stat st;
  stat(appimage.c_str(), &st);
  utimbuf same{st.st_atime, st.st_mtime};
  // Giving the copy the source's access and modification times makes the second start judge it
  // already installed.
  utime(installed().c_str(), &same);

  auto r = start({});
  EXPECT_THAT(r.output, HasSubstr("appimage already installed: " + appimage + " \n"));
  EXPECT_THAT(r.output, Not(HasSubstr("copied to")));
  EXPECT_EQ(read_file(installed()), "stale copy!!");

  write_file(appimage, "newer appimage");
  // The new content is 14 bytes and the mtime is 100 seconds later, so the size and the time both
  // differ and the third start copies again.
  utimbuf newer{st.st_atime + 100, st.st_mtime + 100};
  utime(appimage.c_str(), &newer);
  r = start({});
  EXPECT_THAT(r.output, HasSubstr("appimage executable copied to"));
  EXPECT_EQ(read_file(installed()), "newer appimage");
}

TEST_F(Startup, UninstallRemovesTheThreeFiles) {
  auto r = start({"--uninstall"});
  // r.signal is printed because a run ended by a signal would not count as exited.
  EXPECT_TRUE(r.exited && r.status == 0) << "an orderly end, not \"Killed\": " << r.signal;
  EXPECT_THAT(r.output, HasSubstr("appimage executable copied to"));  // installed first
  // Comparing the tail of the output checks that the uninstall line is the very last thing
  // printed.
  EXPECT_EQ(r.output.substr(r.output.size() - std::string("zexit: appimage uninstalled\n").size()),
            "zexit: appimage uninstalled\n")
      << r.output;
  for (const auto &f : {installed(), icon(), entry()}) EXPECT_FALSE(path_exists(f)) << f;
}

TEST_F(Startup, OtherApplicationsAppImageIsLeftAlone) {
  write_file(root / "other-2.0.AppImage", "other");
  // The AppImage named here belongs to another application, so start-up refuses it and copies
  // nothing into .local/bin.
  auto r = start({"uninstall"}, {"APPIMAGE=" + (root / "other-2.0.AppImage")});
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("not an appimage, nothing was done \n"));
  EXPECT_TRUE(fs::is_empty(home + "/.local/bin"));
}

// Started from a desktop menu (no terminal) a fatal start-up failure is
// not silent: it ends with status 1, its line reaches the log file even
// before start-up got to opening it, and with a display it is shown in an
// xmessage window (a stand-in here, which records its arguments).
TEST_F(Startup, IntegrationFailuresEndStartup) {
  const std::string message =
      "zexit: failed to create ~/.local/share/applications/vimbra-maps.desktop \n"
      "desktop menu integration did not work\n";
  // Each case breaks one condition of desktop integration; logged says whether the home folder can
  // hold a log file to check afterwards.
  struct Case {
    const char *what;
    std::function<void()> prepare;
    std::vector<std::string> env;
    bool logged;  // a usable home folder for the log file
  } cases[] = {
      {"no ~/.local/bin", [&] { fs::remove_all(home + "/.local/bin"); }, {}, true},
      {"blank in HOME", [] {}, {"HOME=" + (root / "my home")}, false},
      {"no release hyphen", [&] { write_file(root / "vimbra-maps.AppImage", "x"); },
       {"APPIMAGE=" + (root / "vimbra-maps.AppImage")}, true},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh StandIns for each case keeps record() limited to this run's commands.
    StandIns standins;
    // Removing the home folder makes sure any log file read below was written by this run.
    fs::remove_all(home + "/.vimbra-maps");
    c.prepare();
    // With a display set, the failure is also shown in an xmessage window, which record() must
    // then mention.
    c.env.push_back("DISPLAY=:7999");
    auto r = start({}, c.env);
    EXPECT_THAT(r.output, HasSubstr(message));
    EXPECT_TRUE(r.exited && r.status == 1) << r.output;
    std::string log = read_file(home + "/.vimbra-maps/logfile");
    if (c.logged) {
      EXPECT_THAT(log, HasSubstr(message));
      // The release name line was printed before the failure, so finding it in the log shows
      // earlier output was kept and written there as well.
      EXPECT_THAT(log, HasSubstr("vimbra-maps-1.7 \n")) << "what was logged before: " << log;
    }
    EXPECT_THAT(standins.record(), HasSubstr("xmessage [-font]"));
    EXPECT_THAT(standins.record(), HasSubstr("desktop menu integration did not work"));
  }
}

// Failures after integration end with status 1 too; the window is shown only when a display is
// set.
TEST_F(Startup, LaterStartFailuresReachAUserWithoutTerminal) {
  struct Case {
    const char *what;
    std::function<void()> prepare;
    std::vector<std::string> env;
    std::string message;
    bool window;  // a display to show it on
  } cases[] = {
      {"home folder", [&] { write_file(home + "/.vimbra-maps-home", "/proc/none/home\n"); }, {"DISPLAY=:7999"},
       "cannot create /proc/none/home: No such file or directory", true},
      {"GTK", [] {}, {"DISPLAY=:7999"}, "GTK initialization failed", true},
      {"GTK without display", [] {}, {}, "GTK initialization failed", false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    StandIns standins;
    // Each case starts without the home redirect and without the previous case's log.
    fs::remove(home + "/.vimbra-maps-home");
    fs::remove(home + "/.vimbra-maps/logfile");
    c.prepare();
    auto r = start({}, c.env);
    EXPECT_TRUE(r.exited && r.status == 1) << r.output;
    std::string line = "zexit: " + c.message + "\n";
    // The line can land on stdout or in the log file, depending on whether output was already
    // redirected when the failure happened, so both are searched together.
    EXPECT_THAT(r.output + read_file(home + "/.vimbra-maps/logfile"), HasSubstr(line));
    // The window's text holds the message between "[ " and " ]".
    testing::Matcher<std::string> shown = HasSubstr("[ " + c.message + " ]");
    EXPECT_THAT(standins.record(), c.window ? shown : Not(shown));
  }
}

TEST_F(Startup, HostileFileNamesReachCommandsAsOneWord) {
  // The folder and file names hold blanks, quotes, backticks and $(...), which a shell would run
  // as commands; the copy must arrive under its exact name and none of the files x, y or z may
  // appear.
  std::string folder = root / "a b'c$(touch x)";
  fs::create_directories(folder);
  std::string hostile = folder + "/vimbra-maps-1.7 `touch y`$(touch z).AppImage";
  write_file(hostile, "hostile");
  auto r = start({}, {"APPIMAGE=" + hostile});
  std::string copy = home + "/.local/bin/vimbra-maps-1.7 `touch y`$(touch z).AppImage";
  EXPECT_EQ(read_file(copy), "hostile") << r.output;
  for (const char *f : {"x", "y", "z"}) {
    EXPECT_FALSE(path_exists(root / f)) << f;
    EXPECT_FALSE(path_exists(folder + "/" + f)) << f;
  }
  // the menu entry still names the copy as one argument (quoting escapes
  // within the entry's own backslash escapes)
  EXPECT_THAT(read_file(entry()), HasSubstr("Exec=\"" + home + "/.local/bin/vimbra-maps-1.7 \\\\`touch y\\\\`\\\\$(touch z).AppImage\" %F"));
}

TEST_F(Startup, HomeRedirectFileNamesTheHomeFolder) {
  std::string other = root / "elsewhere";
  // Only the first line of the redirect file counts, with the trailing carriage return and newline
  // stripped; the default ~/.vimbra-maps is then never made.
  write_file(home + "/.vimbra-maps-home", other + "\r\n");
  auto r = start({});
  EXPECT_THAT(r.output, HasSubstr("vimbra-maps home: " + other + " \n"));
  EXPECT_TRUE(fs::is_directory(other));
  EXPECT_FALSE(path_exists(home + "/.vimbra-maps"));

  write_file(home + "/.vimbra-maps-home", "\n");  // empty line: empty home, creation fails
  r = start({});
  EXPECT_THAT(r.output, HasSubstr("zexit: cannot create : No such file or directory\n"));
}

TEST_F(Startup, HomeRedirectThatIsNoFileIsIgnored) {
  // a FIFO with no writer would hold the start forever; a folder reads as
  // nothing: both leave the usual home folder
  std::string redirect = home + "/.vimbra-maps-home";
  for (const char *kind : {"fifo", "folder"}) {
    // The FIFO gets mode 0600 and has no writer, so a start that opened it for reading would block
    // until the time limit.
    if (std::string(kind) == "fifo") ASSERT_EQ(mkfifo(redirect.c_str(), 0600), 0);
    else fs::create_directories(redirect);
    auto r = start({});
    // timed_out would mean start-up blocked on the FIFO.
    EXPECT_FALSE(r.timed_out) << kind;
    EXPECT_THAT(r.output, HasSubstr("vimbra-maps home: " + home + "/.vimbra-maps \n")) << kind;
    fs::remove(redirect);
  }
}

TEST_F(Startup, HomeFolderWithBlankIsFatal) {
  // A redirected home name containing a blank is fatal, just as a blank in HOME is.
  write_file(home + "/.vimbra-maps-home", root / "with blank");
  auto r = start({});
  EXPECT_THAT(r.output, HasSubstr("zexit: home folder name contains a space\n"));
  // A slash followed by 170 letters, 171 characters in all, is refused as too big.
  write_file(home + "/.vimbra-maps-home", "/" + std::string(170, 'h'));
  r = start({});
  EXPECT_THAT(r.output, HasSubstr("zexit: home folder name too big\n"));
}

TEST_F(Startup, LogFileIsRestartedAboveHundredThousandBytes) {
  fs::create_directories(home + "/.vimbra-maps");
  std::string log = home + "/.vimbra-maps/logfile";
  // 100000 bytes is the largest log that is kept: at 100000 the new start appends, at 100001 the
  // file is deleted and begun anew.
  for (size_t size : {100000u, 100001u}) {
    write_file(log, std::string(size, 'L'));
    start({});
    std::string content = read_file(log);
    if (size == 100000)
      EXPECT_EQ(content.substr(0, size), std::string(size, 'L'));  // appended to
    else
      EXPECT_NE(content[0], 'L');  // deleted and started anew
    EXPECT_THAT(content, HasSubstr("start vimbra-maps "));
  }
}

TEST_F(Startup, UnopenableLogFileLeavesOutputWhereItWas) {
  fs::create_directories(home + "/.vimbra-maps/logfile");  // a folder cannot be opened for appending
  auto r = start({});
  // When the log cannot be opened, the start line and the final GTK failure still appear on the
  // original output.
  EXPECT_THAT(r.output, HasSubstr("*** cannot redirect stdout and stderr \n"));
  EXPECT_THAT(r.output, HasSubstr("start vimbra-maps "));
  EXPECT_THAT(r.output, HasSubstr("zexit: GTK initialization failed\n"));
}

TEST_F(Startup, SeedingKeepsFilesAlreadyInHome) {
  fs::create_directories(home + "/.vimbra-maps");
  // Seeding never overwrites: a file the user already has in the home folder keeps its content.
  write_file(home + "/.vimbra-maps/world.map", "user's own");
  start({});
  EXPECT_EQ(read_file(home + "/.vimbra-maps/world.map"), "user's own");
}

// Seeding onto a full disk: every seeded file is whole or absent (a later
// start, which never overwrites, would otherwise keep a cut file for good),
// no temporary file stays, and the failure is in the log.
TEST_F(Startup, SeedingOnAFullDiskLeavesFilesWholeOrAbsent) {
  // Mounting a size-limited tmpfs needs root and a private mount namespace; without them the test
  // is skipped.
  if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "a private tmpfs needs root";
  // The seeded sizes are 40960, 102400, 102400, 10 and 5 bytes, 245777 in all, which is more than
  // the 192 KiB (196608 byte) tmpfs can hold, so some file must fail to fit.
  const std::map<std::string, size_t> seeded = {
      {"a.map", 40 << 10}, {"b.map", 100 << 10}, {"sub/c.map", 100 << 10}, {"sub/d.map", 10}, {"world.map", 5}};
  fs::create_directories(image + "/usr/share/vimbra-maps/data/sub");
  for (const auto &[name, size] : seeded) write_file(image + "/usr/share/vimbra-maps/data/" + name, std::string(size, 'm'));
  // The tmpfs hides the .local folders SetUp made, so the script makes them again; the program's
  // own output is discarded, then every file left under the home folder is listed with its size,
  // followed by the log.
  std::string script =
      "mount -t tmpfs -o size=192k tmpfs \"$HOME\" || exit 90\n"
      "mkdir -p \"$HOME/.local/bin\" \"$HOME/.local/share/icons\" \"$HOME/.local/share/applications\"\n"
      "\"$@\" >/dev/null 2>&1\n"
      "cd \"$HOME/.vimbra-maps\" && find . -type f -printf 'FILE %P %s\\n' && cat logfile\n";
  // The "sh" after the script becomes $0, so the program path is $1 and "$@" runs it.
  auto r = run_program({"unshare", "-m", "sh", "-c", script, "sh", image + "/usr/bin/vimbra-maps"},
                       {"HERE=" + image, "APPIMAGE=" + appimage, "HOME=" + home, "DISPLAY", "WAYLAND_DISPLAY"}, 60,
                       root.path());
  // Status 90 means the tmpfs mount failed, so nothing below would mean anything.
  ASSERT_FALSE(r.exited && r.status == 90) << r.output;
  EXPECT_THAT(r.output, HasSubstr("*** seeding "));
  EXPECT_THAT(r.output, HasSubstr("No space left on device"));
  std::istringstream lines(r.output);
  int whole = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("FILE ", 0) != 0) continue;
    // The path runs from after "FILE " up to the last blank and the size follows that blank, so
    // paths containing blanks still split correctly.
    std::string path = line.substr(5, line.rfind(' ') - 5), size = line.substr(line.rfind(' ') + 1);
    if (path == "logfile") continue;
    // Any file that is not a seeded one, such as a temporary file left behind, fails the test
    // here.
    ASSERT_TRUE(seeded.count(path)) << "not a seeded file: " << line;
    EXPECT_EQ(size, std::to_string(seeded.at(path))) << "cut: " << path;
    whole++;
  }
  // At least one file must be whole and fewer than all five, which shows the disk really filled
  // during seeding.
  EXPECT_GT(whole, 0) << r.output;
  EXPECT_LT(whole, static_cast<int>(seeded.size())) << "the disk was not full: " << r.output;
}

}  // namespace
