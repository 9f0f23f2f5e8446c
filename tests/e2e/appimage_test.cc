// Desktop integration as users of desktop-integration tools expect it,
// run from a test image with a temporary HOME: entries that desktops accept
// and launch, repair of what a failed start left, nothing half-written on a
// full disk or a kill, concurrent first starts, paths of any length, the
// opt-out, and the uninstall. Without a display start-up ends at GTK after
// the integration, which is what is looked at here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <random>
#include <thread>

#include "harness.h"

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string kSource = ZAPP_SOURCE_DIR;
const char *kFailed =
    "zexit: failed to create ~/.local/share/applications/vimbra-maps.desktop \n"
    "desktop menu integration did not work\n";

// A path as a desktop entry's string value carries it.
std::string escaped(const std::string &path) {
  std::string out;
  for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// The AppImage stand-in: records how it was started, so that launching the
// menu entry can be checked.
std::string appimage_script(const std::string &mark) {
  return "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$*\" > '" + mark + "'\n";
}

class Integration : public testing::Test {
public:  // the case tables below act on the fixture
  TempDir root;
  std::string image = root / "image";
  std::string home = root / "home";
  std::string mark = root / "launched";
  std::string appimage;

  void SetUp() override {
    fs::create_directories(image + "/usr/bin");
    fs::create_directories(image + "/usr/share/vimbra-maps/icons");
    fs::create_directories(image + "/usr/share/vimbra-maps/data");
    fs::copy_file(ZAPP_INSTALLER_EXE, image + "/usr/bin/vimbra-maps");
    fs::copy_file(kSource + "/data/icons/vimbra-maps.png", image + "/usr/share/vimbra-maps/icons/vimbra-maps.png");
    fs::copy_file(kSource + "/data/vimbra-maps.desktop", image + "/usr/share/vimbra-maps/vimbra-maps.desktop");
    write_file(image + "/usr/share/vimbra-maps/data/world.map", "world");
    use_home(home);
    use_appimage(root / "vimbra-maps-1.7-x86_64.AppImage");
  }

  void use_home(const std::string &path) {
    home = path;
    for (const char *d : {"/.local/bin", "/.local/share/icons", "/.local/share/applications"})
      fs::create_directories(home + d);
  }

  void use_appimage(const std::string &path, const std::string &content = "") {
    appimage = path;
    write_file(appimage, content.empty() ? appimage_script(mark) : content);
    chmod(appimage.c_str(), 0755);
  }

  std::vector<std::string> environment(std::vector<std::string> extra = {}) const {
    std::vector<std::string> env = {"HERE=" + image, "APPIMAGE=" + appimage, "HOME=" + home, "DISPLAY",
                                    "WAYLAND_DISPLAY", "DESKTOPINTEGRATION"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  ChildResult start(std::vector<std::string> extra_env = {}, const std::vector<std::string> &args = {},
                    double timeout = 60) {
    std::vector<std::string> argv = {image + "/usr/bin/vimbra-maps"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, environment(extra_env), timeout, root.path());
  }

  std::string installed() const { return home + "/.local/bin/" + fs::path(appimage).filename().string(); }
  std::string icon() const { return home + "/.local/share/icons/vimbra-maps.png"; }
  std::string entry() const { return home + "/.local/share/applications/vimbra-maps.desktop"; }
  std::string image_icon() const { return read_file(kSource + "/data/icons/vimbra-maps.png"); }

  // Temporary files of ours under the three folders (of a write that did
  // not finish).
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (const char *d : {"/.local/bin", "/.local/share/icons", "/.local/share/applications"}) {
      std::error_code ec;
      for (const auto &e : fs::directory_iterator(home + d, ec)) {
        std::string name = e.path().filename();
        // (update-desktop-database's own cache temporaries are not ours)
        if (name.rfind(".vimbra-maps", 0) == 0 || name.find("-temp") != std::string::npos) found.push_back(e.path());
      }
    }
    return found;
  }

  // The three files are complete: the copy byte for byte, the icon, and an
  // entry whose Exec and Icon point at the copies.
  void expect_complete() {
    EXPECT_EQ(read_file(installed()), read_file(appimage));
    EXPECT_EQ(read_file(icon()), image_icon());
    std::string text = read_file(entry());
    EXPECT_THAT(text, HasSubstr("\nTryExec=" + escaped(installed()) + "\n"));
    EXPECT_THAT(text, HasSubstr("\nIcon=" + escaped(icon()) + "\n"));
    EXPECT_THAT(text, HasSubstr("Name=Vimbra Maps\n"));
  }
};

// Launches the menu entry the way a GLib desktop does; what the AppImage
// stand-in recorded, or "" when it did not run.
std::string gio_launch(const std::string &entry, const std::string &mark) {
  fs::remove(mark);
  ChildResult r = run_program({"gio", "launch", entry}, {"DISPLAY"}, 30);
  for (int i = 0; i < 200 && !path_exists(mark); i++) usleep(20000);
  if (!path_exists(mark)) return "not launched: " + r.output;
  usleep(20000);  // the stand-in's one write may still be on its way
  return read_file(mark);
}

TEST_F(Integration, EntriesWithAwkwardNamesAreValidAndLaunchTheCopy) {
  if (system("command -v gio >/dev/null && command -v desktop-file-validate >/dev/null") != 0)
    GTEST_SKIP() << "gio or desktop-file-validate missing";
  struct Case {
    const char *home_part;   // put into HOME (which may not hold a blank)
    const char *image_part;  // put into the AppImage's file name
  } cases[] = {
      {"plain", ""},        {"pct%", " 100%"}, {"f%f", " %f %U"},  {"back\\slash", " back\\slash"},
      {"dollar$HOME", " $PATH"}, {"tick`id`", " `id`"}, {"dq\"x", " \"quoted\""}, {"sq'x", " it's"},
      {"semi;amp&", " a;b&c|d"}, {"star*q?", " [*?]"}, {"equals=x", " =x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("HOME part ") + c.home_part + ", image part " + c.image_part);
    use_home(root / (std::string("h-") + c.home_part));
    use_appimage(root / (std::string("vimbra-maps-1.7") + c.image_part + ".AppImage"));
    ChildResult r = start();
    ASSERT_THAT(r.output, HasSubstr("appimage desktop file created at " + entry()));
    expect_complete();

    ChildResult valid = run_program({"desktop-file-validate", entry()});
    EXPECT_TRUE(valid.exited && valid.status == 0) << valid.output << read_file(entry());
    EXPECT_THAT(valid.output, Not(HasSubstr("error")));
    EXPECT_EQ(gio_launch(entry(), mark), installed() + "|") << read_file(entry());
  }
  // TryExec names the copy: once it is gone, desktops no longer offer the entry
  fs::remove(installed());
  EXPECT_THAT(gio_launch(entry(), mark), HasSubstr("not launched")) << read_file(entry());
}

TEST_F(Integration, NamesAnEntryCannotCarryFailWithAClearMessage) {
  for (const char *part : {"tab\there", "line\nend"}) {
    SCOPED_TRACE(part);
    use_appimage(root / (std::string("vimbra-maps-1.7 ") + part + ".AppImage"));
    ChildResult r = start();
    EXPECT_THAT(r.output, HasSubstr("a desktop entry cannot name " + installed()));
    EXPECT_THAT(r.output, HasSubstr(kFailed));
    EXPECT_FALSE(path_exists(entry()));
    EXPECT_FALSE(path_exists(installed())) << "nothing is written before the entry is known to be possible";
  }
}

TEST_F(Integration, LaterStartsRepairWhatAnEarlierStartLeft) {
  struct Case {
    const char *what;
    std::function<void(Integration &)> spoil;
  } cases[] = {
      {"icon folder missing at the first start",
       [](Integration &t) {
         fs::remove_all(t.home + "/.local/share/icons");
         ChildResult first = t.start();
         EXPECT_THAT(first.output, HasSubstr(kFailed));
         fs::create_directories(t.home + "/.local/share/icons");  // as the user guide says
       }},
      {"truncated icon",
       [](Integration &t) {
         t.start();
         write_file(t.icon(), t.image_icon().substr(0, 100));
       }},
      {"empty entry",
       [](Integration &t) {
         t.start();
         write_file(t.entry(), "");
       }},
      {"entry not rewritten",
       [](Integration &t) {
         t.start();
         write_file(t.entry(), read_file(kSource + "/data/vimbra-maps.desktop"));
       }},
      {"copy cut short",
       [](Integration &t) {
         t.start();
         struct stat st;
         stat(t.appimage.c_str(), &st);
         truncate(t.installed().c_str(), 10);
         struct timespec times[2] = {st.st_atim, st.st_mtim};
         utimensat(AT_FDCWD, t.installed().c_str(), times, 0);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    use_home(root / ("home-" + std::to_string(&c - cases)));
    c.spoil(*this);
    ChildResult r = start();
    EXPECT_THAT(r.output, Not(HasSubstr("appimage already installed")));
    expect_complete();
    r = start();
    EXPECT_THAT(r.output, HasSubstr("appimage already installed: " + appimage + " \n"));
  }
}

// Starts the installer in a private mount namespace whose HOME is a tmpfs of
// `kbytes`, then lists the files of the three folders as "path size".
ChildResult start_on_small_disk(Integration &t, int kbytes) {
  std::string script =
      "mount -t tmpfs -o size=" + std::to_string(kbytes) + "k tmpfs \"$HOME\" || exit 90\n"
      "mkdir -p \"$HOME/.local/bin\" \"$HOME/.local/share/icons\" \"$HOME/.local/share/applications\"\n"
      "\"$@\"\n"
      "cd \"$HOME/.local\" && find . -type f -printf 'FILE %p %s\\n'\n";
  return run_program({"unshare", "-m", "sh", "-c", script, "sh", t.image + "/usr/bin/vimbra-maps"}, t.environment(),
                     60, t.root.path());
}

TEST_F(Integration, FullDiskLeavesNoHalfWrittenFile) {
  if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "a private tmpfs needs root";
  struct Case {
    const char *what;
    size_t appimage_bytes, icon_bytes;
    std::vector<std::string> complete;  // files that must be there, whole
  } cases[] = {
      {"the copy does not fit", 300 << 10, 10 << 10, {}},
      {"the icon does not fit", 100 << 10, 200 << 10, {"./bin/vimbra-maps-1.7-x86_64.AppImage"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    use_appimage(appimage, std::string(c.appimage_bytes, 'A'));
    std::string icon_data(c.icon_bytes, 'I');
    write_file(image + "/usr/share/vimbra-maps/icons/vimbra-maps.png", icon_data);
    ChildResult r = start_on_small_disk(*this, 192);
    ASSERT_THAT(r.output, Not(HasSubstr("exit 90")));
    EXPECT_THAT(r.output, HasSubstr("No space left on device"));
    EXPECT_THAT(r.output, HasSubstr(kFailed));
    std::map<std::string, std::string> sizes = {{"./bin/vimbra-maps-1.7-x86_64.AppImage", std::to_string(c.appimage_bytes)},
                                                {"./share/icons/vimbra-maps.png", std::to_string(c.icon_bytes)}};
    std::vector<std::string> listed;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("FILE ", 0) != 0) continue;
      std::string path = line.substr(5, line.rfind(' ') - 5), size = line.substr(line.rfind(' ') + 1);
      listed.push_back(path);
      EXPECT_TRUE(sizes.count(path)) << "unexpected file " << line;
      if (sizes.count(path)) {
        EXPECT_EQ(size, sizes[path]) << "incomplete " << path;
      }
    }
    EXPECT_EQ(listed, c.complete) << r.output;
  }
}

TEST_F(Integration, KillsDuringTheInstallLeaveOldOrNewFiles) {
  use_appimage(appimage, std::string(16 << 20, 'K'));  // a copy that takes a while
  std::mt19937 random(20261217);
  for (int round = 0; round < 10; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    use_home(root / ("kill-" + std::to_string(round)));
    double after = std::uniform_real_distribution<double>(0.005, 0.4)(random);
    start({}, {}, after);  // the whole group is killed (SIGKILL) when the time is up
    if (path_exists(installed())) {
      EXPECT_EQ(fs::file_size(installed()), 16u << 20);
    }
    if (path_exists(icon())) {
      EXPECT_EQ(read_file(icon()), image_icon());
    }
    if (path_exists(entry())) {
      EXPECT_THAT(read_file(entry()), HasSubstr("\nTryExec=" + escaped(installed()) + "\n"));
    }
    start();  // the next start completes what was cut off
    expect_complete();
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

TEST_F(Integration, TwoFirstStartsAtOnceBothStart) {
  for (int round = 0; round < 16; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    use_home(root / ("twin-" + std::to_string(round)));
    ChildResult a, b;
    std::thread other([&] { b = start(); });
    a = start();
    other.join();
    for (const ChildResult *r : {&a, &b}) {
      EXPECT_THAT(r->output, Not(HasSubstr(kFailed)));
      EXPECT_THAT(r->output, HasSubstr("vimbra-maps home: "));
    }
    expect_complete();
  }
}

TEST_F(Integration, PathsOfAnyLengthFitOrFailNamingThePath) {
  for (size_t length : {40u, 60u, 100u, 200u, 1000u}) {
    SCOPED_TRACE("HOME of " + std::to_string(length) + " characters");
    std::string path = root / "h";  // in folders of at most 100 characters
    while (path.size() < length) path += (path.size() % 100 == 0 ? "/" : "x");
    use_home(path);
    ChildResult r = start();
    EXPECT_THAT(r.output, HasSubstr("appimage desktop file created at " + entry() + " \n"));
    expect_complete();
  }
  // a name beyond the system's limits fails and names it
  std::string too_long = root / std::string(300, 'n');
  use_appimage(root / "vimbra-maps-1.7.AppImage");
  ChildResult r = start({"APPIMAGE=" + too_long + "/vimbra-maps-1.7-" + std::string(4000, 'v') + ".AppImage"});
  EXPECT_THAT(r.output, HasSubstr("path too long")) << r.output.substr(0, 400);
  EXPECT_THAT(r.output, HasSubstr(kFailed));
}

TEST_F(Integration, OptOutLeavesTheFoldersUntouchedAndTheProgramRuns) {
  struct Case {
    const char *what;
    std::vector<std::string> env;
    bool marker;
  } cases[] = {{"DESKTOPINTEGRATION=0", {"DESKTOPINTEGRATION=0"}, false},
               {"DESKTOPINTEGRATION=no", {"DESKTOPINTEGRATION=no"}, false},
               {"DESKTOPINTEGRATION=false", {"DESKTOPINTEGRATION=false"}, false},
               {"no_desktopintegration file", {}, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    use_home(root / ("optout-" + std::to_string(&c - cases)));
    if (c.marker) {
      fs::create_directories(home + "/.local/share/appimagekit");
      write_file(home + "/.local/share/appimagekit/no_desktopintegration", "");
    }
    ChildResult r = start(c.env);
    for (const char *d : {"/.local/bin", "/.local/share/icons", "/.local/share/applications"})
      EXPECT_TRUE(fs::is_empty(home + d)) << d;
    EXPECT_THAT(read_file(home + "/.vimbra-maps/logfile"), HasSubstr("start vimbra-maps")) << r.output;
  }
  // any other value integrates
  use_home(root / "optout-yes");
  start({"DESKTOPINTEGRATION=1"});
  expect_complete();
}

TEST_F(Integration, DesktopDatabaseIsRefreshedAfterWritingAndRemoving) {
  TempDir tools;
  std::string tool = tools / "update-desktop-database", record = tools / "record";
  write_file(tool, "#!/bin/sh\necho \"update-desktop-database $*\" >> '" + record + "'\n");
  chmod(tool.c_str(), 0755);
  std::string path = "PATH=" + tools.path() + ":" + getenv("PATH");
  start({path});
  std::string call = "update-desktop-database -q " + home + "/.local/share/applications\n";
  EXPECT_EQ(read_file(record), call);
  ChildResult r = start({path}, {"uninstall"});
  EXPECT_THAT(r.output, HasSubstr("zexit: appimage uninstalled"));
  EXPECT_EQ(read_file(record), call + call);
  for (const auto &f : {installed(), icon(), entry()}) EXPECT_FALSE(path_exists(f)) << f;

  // without the tool nothing fails
  fs::remove(tool);
  r = start({path});
  EXPECT_THAT(r.output, Not(HasSubstr(kFailed)));
  expect_complete();
}

}  // namespace
