// The installer as a user meets it: the real single-file image started with
// a temporary HOME under the test display, its dialogs driven from outside
// with xdotool and wmctrl and read from the screen, then the files on disk,
// the log and the exit status checked. Every test also checks that the
// image's mount or extraction folder is gone once the process has ended.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "e2e_driver.h"
#include "harness.h"
#include "https_server.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/runtime.h"

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string image_file = ZAPP_APPIMAGE_FILE;
const char *main_title = "vimbra-map";
const char *label_text = "Install or remove Vimbra local map files";
const char *buttons[] = {"install", "uninstall", "help", "about", "quit"};

// Every regular file below `root`, relative path -> content.
std::map<std::string, std::string> tree(const std::string &root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::exists(root, ec)) return files;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) files[fs::relative(it->path(), root).string()] = read_file(it->path().string());
  return files;
}

// Mount table lines of this machine that mention `path`.
std::string mounts_under(const std::string &path) {
  std::string lines, line;
  std::ifstream in("/proc/self/mountinfo");
  while (std::getline(in, line))
    if (line.find(path) != std::string::npos) lines += line + "\n";
  return lines;
}

// True when this process may make private mount and network namespaces.
bool can_unshare() {
  static int state = -1;
  if (state < 0) state = system("unshare -m -n true >/dev/null 2>&1") == 0;
  return state == 1;
}

class Installer : public testing::Test {
protected:
  // The image's own content, extracted once, to compare the copies with.
  static inline TempDir *content = nullptr;

  static void SetUpTestSuite() {
    if (content || !path_exists(image_file)) return;
    content = new TempDir;
    auto r = run_program({image_file, "--appimage-extract"}, {}, 120, content->path());
    if (!r.exited || r.status != 0) fprintf(stderr, "extraction failed: %s\n", r.output.c_str());
  }

  static void TearDownTestSuite() {
    delete content;
    content = nullptr;
  }

  TempDir root;
  std::string home = root / "home";
  std::string tmp = root / "tmp";  // TMPDIR of the image's launcher: its mount folder goes here
  std::unique_ptr<Process> installer;

  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no X display";
    ASSERT_TRUE(path_exists(image_file)) << image_file << " missing: build the appimage target";
    ASSERT_TRUE(content && path_exists(share_of_image() + "/vimbra-maps/data")) << "image could not be extracted";
    for (const char *d : {"/.local/bin", "/.local/share/icons", "/.local/share/applications"})
      fs::create_directories(home + d);
    fs::create_directories(tmp);
  }

  void TearDown() override {
    if (installer) installer->terminate();
    // no window of this test may be taken for one of the next
    for (const char *title : {main_title, "YN", "ACK", "About vimbra-maps", "userguide"})
      EXPECT_TRUE(x_wait_no_window(title, 10)) << title << " still shown";
    std::vector<std::string> left;
    std::error_code ec;
    for (auto it = fs::directory_iterator(tmp, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      left.push_back(it->path().filename().string());
    EXPECT_TRUE(left.empty()) << "left in TMPDIR: " << (left.empty() ? "" : left[0]);
    EXPECT_EQ(mounts_under(tmp), "");
  }

  std::string share_of_image() const { return content->path() + "/squashfs-root/usr/share"; }

  // Starts the image, optionally behind a wrapper command (argv prefix).
  void start(const std::vector<std::string> &wrapper = {}, const std::vector<std::string> &extra_env = {}) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(image_file);
    const char *theme = getenv("GTK_THEME");
    std::vector<std::string> env = {"HOME=" + home, "TMPDIR=" + tmp, "GTK_THEME=" + std::string(theme ? theme : ""),
                                    "HERE", "APPIMAGE", "APPDIR", "WGETRC"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    installer = std::make_unique<Process>(argv, env, root / "output", root.path());
  }

  // Waits for the installer to end; its exit status, or -1000 - signal,
  // or -1 when it did not end in time.
  int finish() {
    if (!installer->wait(30)) return -1;
    return installer->exited() ? installer->status() : -1000 - installer->signal();
  }

  std::string log() const { return read_file(home + "/.vimbra-maps/logfile"); }
  std::string output() const { return read_file(root / "output"); }

  // Where `text` shows in the window, in screen coordinates: the leftmost
  // hit, or a failure that keeps the screenshot in the build folder.
  TextHit where(const XWindow &window, const std::string &text) {
    Pixbuf shot;
    std::vector<TextHit> hits = x_find_text(window, text, 10, &shot);
    if (hits.empty()) {
      std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
      fs::create_directories(std::string(ZAPP_BINARY_DIR) + "/e2e-screens");
      std::string png = save_png(shot.get(), std::string(ZAPP_BINARY_DIR) + "/e2e-screens/" + name + ".png");
      ADD_FAILURE() << "\"" << text << "\" not seen in the window; screenshot: " << png;
      return {-1, -1, 0, 0};
    }
    TextHit best = hits[0];
    for (const auto &h : hits)
      if (h.x < best.x) best = h;
    return best;
  }

  bool shows(const XWindow &window, const std::string &text) {
    x_raise(window);
    Pixbuf shot = x_screenshot(x_geometry(window.id));
    return !find_text(shot.get(), text).empty();
  }

  // Clicks on `text` in the window, as a user clicks a button's label.
  void click(const XWindow &window, const std::string &text) {
    TextHit h = where(window, text);
    if (h.width > 0) x_click(h.cx(), h.cy());
  }

  XWindow main_dialog() {
    XWindow w = x_wait_window(main_title);
    EXPECT_TRUE(w) << "no \"" << main_title << "\" window; output:\n" << output() << log();
    return w;
  }

  // Presses a button of the main dialog and answers the question box that
  // follows, after checking that it asks `question`.
  void answer(const char *button, const std::string &question, const char *reply) {
    XWindow dialog = main_dialog();
    ASSERT_TRUE(dialog);
    click(dialog, button);
    XWindow box = x_wait_window("YN");
    ASSERT_TRUE(box) << "no question after " << button << "\n" << log();
    where(box, question);
    click(box, reply);
  }

  // Temporary install folders left in ~/.local/share.
  std::string leftovers() const {
    std::string names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(home + "/.local/share", ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      if (it->path().filename().string()[0] == '.') names += it->path().filename().string() + " ";
    return names;
  }

  std::string install_question() const {
    return "Copy Vimbra map files to \n " + home + "/.local/share/vimbra-maps ?";
  }
};

TEST_F(Installer, DialogShowsLabelAndFiveButtonsInOrder) {
  start();
  XWindow dialog = main_dialog();
  ASSERT_TRUE(dialog);
  TextHit label = where(dialog, label_text);
  std::vector<TextHit> row;
  for (const char *b : buttons) row.push_back(where(dialog, b));
  for (size_t i = 0; i < row.size(); i++) {
    EXPECT_GT(row[i].cy(), label.cy()) << buttons[i] << " is not below the label";
    EXPECT_NEAR(row[i].cy(), row[0].cy(), 3) << buttons[i] << " is not in the button row";
    if (i > 0) {
      EXPECT_GT(row[i].x, row[i - 1].x + row[i - 1].width) << buttons[i] << " is not right of " << buttons[i - 1];
    }
  }
  click(dialog, "quit");
  EXPECT_EQ(finish(), 0) << log();
}

TEST_F(Installer, InstallYesCopiesMapsAndDocuments) {
  start();
  answer("install", install_question(), "Yes");
  EXPECT_EQ(finish(), 0) << log();

  auto image = tree(share_of_image());
  auto copied = tree(home + "/.local/share");
  int maps = 0, documents = 0;
  for (const auto &[path, bytes] : image) {
    maps += path.rfind("vimbra-maps/data/", 0) == 0;
    documents += path.rfind("doc/vimbra-maps/", 0) == 0;
    ASSERT_TRUE(copied.count(path)) << path << " was not copied";
    EXPECT_TRUE(copied[path] == bytes) << path << " differs from the image's";
  }
  EXPECT_GT(maps, 0);
  EXPECT_GT(documents, 0);

  // the desktop integration of the start is in place as well
  EXPECT_TRUE(path_exists(home + "/.local/bin/" + std::filesystem::path(image_file).filename().string()));
  EXPECT_TRUE(path_exists(home + "/.local/share/icons/vimbra-maps.png"));
  EXPECT_TRUE(path_exists(home + "/.local/share/applications/vimbra-maps.desktop"));
  EXPECT_THAT(log(), HasSubstr("zshell: cp -R "));
  EXPECT_THAT(log(), Not(HasSubstr("zshell error")));
}

TEST_F(Installer, AnsweringNoChangesNothing) {
  // earlier installed files that an uninstall would remove
  fs::create_directories(home + "/.local/share/vimbra-maps/data");
  fs::create_directories(home + "/.local/share/doc/vimbra-maps");
  write_file(home + "/.local/share/vimbra-maps/data/old.map", "old");
  write_file(home + "/.local/share/doc/vimbra-maps/README", "old readme");
  write_file(home + "/.local/bin/vimbra-maps-0.9.AppImage", "old image");

  struct {
    const char *button;
    std::string question;
  } cases[] = {{"install", install_question()}, {"uninstall", "Remove Vimbra map files ?"}};
  start();  // the desktop integration of a first start is not what is checked here
  x_wm_close(main_dialog());
  ASSERT_EQ(finish(), 0);
  ASSERT_TRUE(x_wait_no_window(main_title));

  for (const auto &c : cases) {
    SCOPED_TRACE(c.button);
    auto before = tree(home + "/.local");
    fs::remove(home + "/.vimbra-maps/logfile");
    start();
    answer(c.button, c.question, "No");
    EXPECT_EQ(finish(), 0) << log();
    ASSERT_TRUE(x_wait_no_window(main_title));
    auto after = tree(home + "/.local");
    EXPECT_TRUE(before == after) << "files changed after answering no";
    EXPECT_THAT(log(), Not(HasSubstr("zshell: cp -R")));
    EXPECT_THAT(log(), Not(HasSubstr("zshell: rm")));
  }
}

TEST_F(Installer, UninstallYesRemovesMapsDocumentsAndImageCopies) {
  fs::create_directories(home + "/.local/share/vimbra-maps/data");
  fs::create_directories(home + "/.local/share/doc/vimbra-maps");
  write_file(home + "/.local/share/vimbra-maps/data/world.png", "map");
  write_file(home + "/.local/share/doc/vimbra-maps/README", "readme");
  write_file(home + "/.local/bin/vimbra-maps-0.9-x86_64.AppImage", "older image");
  write_file(home + "/.local/bin/other-tool", "not ours");

  start();
  answer("uninstall", "Remove Vimbra map files ?", "Yes");
  EXPECT_EQ(finish(), 0) << log();

  EXPECT_FALSE(path_exists(home + "/.local/share/vimbra-maps"));
  EXPECT_FALSE(path_exists(home + "/.local/share/doc/vimbra-maps"));
  for (auto &e : fs::directory_iterator(home + "/.local/bin"))
    EXPECT_NE(e.path().filename().string().rfind("vimbra-maps", 0), 0u) << e.path() << " left";
  EXPECT_EQ(read_file(home + "/.local/bin/other-tool"), "not ours");
  // no menu entry is left naming a removed copy
  EXPECT_FALSE(path_exists(home + "/.local/share/icons/vimbra-maps.png"));
  EXPECT_FALSE(path_exists(home + "/.local/share/applications/vimbra-maps.desktop"));
}

TEST_F(Installer, SystemWideInstallationIsNotCopiedOver) {
  if (!can_unshare()) GTEST_SKIP() << "no private mount namespace here";
  // /usr/share/vimbra-maps/data exists only inside the installer's own
  // mount namespace: an overlay over /usr/share
  std::string upper = root / "upper", work = root / "work";
  fs::create_directories(upper + "/vimbra-maps/data");
  fs::create_directories(work);
  write_file(upper + "/vimbra-maps/data/world.png", "system map");
  std::string script = "mount -t overlay overlay -o lowerdir=/usr/share,upperdir=" + upper + ",workdir=" + work +
                       " /usr/share && exec \"$@\"";
  start({"unshare", "-m", "sh", "-c", script, "sh"});

  XWindow dialog = main_dialog();
  ASSERT_TRUE(dialog);
  click(dialog, "install");
  XWindow box = x_wait_window("ACK");
  ASSERT_TRUE(box) << log();
  where(box, "Already installed at /usr/share/vimbra-maps");
  EXPECT_TRUE(x_wait_no_window("YN", 0));  // never asked
  click(box, "OK");
  EXPECT_EQ(finish(), 0) << log();
  EXPECT_FALSE(path_exists(home + "/.local/share/vimbra-maps"));
  EXPECT_THAT(log(), Not(HasSubstr("zshell: cp")));
}

// HOME and TMPDIR (where the image is mounted, so the installer's own
// folder) named as a careless command line would split or run them: the
// start-up, the install and the removal act on the right folders and run
// nothing else (anything run would create "pwned" in the working folder).
// HOME has no blank: a home with one is refused at start-up.
class InstallerInAwkwardFolders : public Installer {
protected:
  InstallerInAwkwardFolders() {
    home = root / "home'it's$(touch${IFS}pwned)`touch${IFS}pwned`;\"q\"";
    tmp = root / "tmp; touch pwned & \"x\"";
  }
};

TEST_F(InstallerInAwkwardFolders, InstallAndRemoveActOnTheRightFolders) {
  start();
  answer("install", install_question(), "Yes");
  ASSERT_EQ(finish(), 0) << log();
  auto image = tree(share_of_image());
  auto copied = tree(home + "/.local/share");
  for (const auto &[path, bytes] : image) {
    ASSERT_TRUE(copied.count(path)) << path << " was not copied";
    EXPECT_TRUE(copied[path] == bytes) << path << " differs from the image's";
  }
  EXPECT_TRUE(path_exists(home + "/.local/share/applications/vimbra-maps.desktop"));

  start();
  answer("uninstall", "Remove Vimbra map files ?", "Yes");
  EXPECT_EQ(finish(), 0) << log();
  EXPECT_FALSE(path_exists(home + "/.local/share/vimbra-maps"));
  EXPECT_FALSE(path_exists(home + "/.local/share/doc/vimbra-maps"));
  EXPECT_THAT(log(), Not(HasSubstr("zshell error")));

  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root.path(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    EXPECT_NE(it->path().filename().string(), "pwned") << it->path();
}

TEST_F(Installer, QuitEscapeAndWindowCloseEndWithStatusZero) {
  const char *ways[] = {"quit", "Escape", "close"};
  for (const char *way : ways) {
    SCOPED_TRACE(way);
    fs::remove(home + "/.vimbra-maps/logfile");
    start();
    XWindow dialog = main_dialog();
    ASSERT_TRUE(dialog);
    if (std::string(way) == "quit") click(dialog, "quit");
    if (std::string(way) == "Escape") x_keys(dialog, {"Escape"});
    if (std::string(way) == "close") x_wm_close(dialog);
    EXPECT_EQ(finish(), 0) << log();
    ASSERT_TRUE(x_wait_no_window(main_title, 5));
  }
}

TEST_F(Installer, FailingCopyIsShownLoggedAndStillEndsWithZero) {
  // a file where the copy needs a folder makes cp fail
  fs::create_directories(home + "/.local/share");
  write_file(home + "/.local/share/vimbra-maps", "in the way");

  start();
  answer("install", install_question(), "Yes");
  XWindow box = x_wait_window("ACK");
  ASSERT_TRUE(box) << log();
  // the cause in words, not the text of an exit code
  std::string cause = "cannot put " + home + "/.local/share/vimbra-maps in place: " + strerror(ENOTDIR);
  where(box, cause);
  EXPECT_THAT(log(), HasSubstr("zshell error: " + cause + " \n"));
  click(box, "OK");
  EXPECT_EQ(finish(), 0) << log();
  EXPECT_EQ(read_file(home + "/.local/share/vimbra-maps"), "in the way");
  EXPECT_EQ(leftovers(), "");
}

// A removal that fails shows the command's own message, not the text of
// its exit code read as an error number ("Operation not permitted").
TEST_F(Installer, FailingRemovalShowsTheCommandsOwnMessage) {
  if (!can_unshare() || geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root and a mount namespace";
  fs::create_directories(home + "/.local/share/vimbra-maps/data");
  write_file(home + "/.local/share/vimbra-maps/data/world.png", "map");
  start();  // the desktop integration first, while ~/.local/share is writable
  x_wm_close(main_dialog());
  ASSERT_EQ(finish(), 0) << log();
  ASSERT_TRUE(x_wait_no_window(main_title));

  std::string script =
      "mount --bind \"$HOME/.local/share\" \"$HOME/.local/share\" && "
      "mount -o remount,ro,bind \"$HOME/.local/share\" && exec \"$@\"";
  start({"unshare", "-m", "sh", "-c", script, "sh"});
  answer("uninstall", "Remove Vimbra map files ?", "Yes");
  XWindow box = x_wait_window("ACK");
  ASSERT_TRUE(box) << log();
  where(box, strerror(EROFS));
  EXPECT_THAT(log(), HasSubstr("zshell error: rm: cannot remove"));
  EXPECT_THAT(log(), Not(HasSubstr(std::string("zshell error: ") + strerror(EPERM))));
  // every failed removal has its box; each is acknowledged
  for (int i = 0; i < 8 && box; i++) {
    click(box, "OK");
    for (int k = 0; k < 100 && x_geometry(box.id); k++) usleep(50000);
    box = x_wait_window("ACK", 5);
  }
  EXPECT_EQ(finish(), 0) << log();
  EXPECT_EQ(read_file(home + "/.local/share/vimbra-maps/data/world.png"), "map");
}

TEST_F(Installer, FullDiskLeavesNoCutMapFile) {
  if (!can_unshare() || geteuid() != 0) GTEST_SKIP() << "a private tmpfs needs root and a mount namespace";
  // ~/.local/share is a tmpfs with room for the icon and entry but not the maps
  std::string script =
      "mount -t tmpfs -o size=300k tmpfs \"$HOME/.local/share\" || exit 90\n"
      "mkdir -p \"$HOME/.local/share/icons\" \"$HOME/.local/share/applications\"\n"
      "\"$@\"; status=$?\n"
      "find \"$HOME/.local/share\" -mindepth 1 -printf 'FILE %P %s\\n'\n"
      "exit $status\n";
  start({"unshare", "-m", "sh", "-c", script, "sh"});
  answer("install", install_question(), "Yes");
  XWindow box = x_wait_window("ACK");
  ASSERT_TRUE(box) << log();
  where(box, "No space left on device");
  EXPECT_THAT(log(), HasSubstr("No space left on device \n"));
  click(box, "OK");
  EXPECT_EQ(finish(), 0) << log() << output();
  std::string listing = output();
  EXPECT_THAT(listing, HasSubstr("FILE icons/vimbra-maps.png "));
  for (const char *absent : {"FILE vimbra-maps", "FILE doc", "FILE .vimbra-maps-install"})
    EXPECT_THAT(listing, Not(HasSubstr(absent)));
}

TEST_F(Installer, TerminatedInstallerLeavesNoMountBehind) {
  for (bool to_launcher : {true, false}) {
    SCOPED_TRACE(to_launcher ? "SIGTERM to the image" : "SIGTERM to the installer");
    fs::remove(home + "/.vimbra-maps/logfile");
    start();
    ASSERT_TRUE(main_dialog());
    pid_t target = installer->pid();
    if (!to_launcher) {
      target = 0;
      for (pid_t p : descendants(installer->pid())) {
        char exe[300] = "";
        std::string link = "/proc/" + std::to_string(p) + "/exe";
        ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, n).find("/usr/bin/vimbra-maps") != std::string::npos) target = p;
      }
      ASSERT_NE(target, 0) << "installer process not found";
    }
    kill(target, SIGTERM);
    ASSERT_TRUE(installer->wait(20)) << "the image did not end after SIGTERM";
    ASSERT_TRUE(x_wait_no_window(main_title, 5));
    EXPECT_THAT(log(), HasSubstr("zexit: TERMINATED"));
    std::vector<std::string> left;
    for (auto &e : fs::directory_iterator(tmp)) left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << left[0];
    EXPECT_EQ(mounts_under(tmp), "");
  }
}

TEST_F(Installer, HelpThenAboutShowTheInstallerDialogAgainEachTime) {
  start();
  XWindow dialog = main_dialog();
  ASSERT_TRUE(dialog);
  click(dialog, "help");
  XWindow guide = x_wait_window("userguide");
  EXPECT_TRUE(guide) << "the user guide did not open\n" << log();
  XWindow second = x_wait_window(main_title, 20, dialog.id);
  ASSERT_TRUE(second) << "the installer dialog did not come back after help";

  click(second, "about");
  EXPECT_TRUE(x_wait_window("About vimbra-maps")) << log();
  XWindow third = x_wait_window(main_title, 20, second.id);
  ASSERT_TRUE(third) << "the installer dialog did not come back after about";
  EXPECT_TRUE(x_wait_window("userguide", 1)) << "the user guide closed with the dialog";

  x_wm_close(third);
  EXPECT_EQ(finish(), 0) << log();
  EXPECT_TRUE(x_wait_no_window("userguide", 10));
}

// ---- About dialog ---------------------------------------------------------------

// The About window of an installer started from the image: what it shows.
// Client windows from bottom to top, as the window manager stacks them.
std::vector<unsigned long> stacking() {
  ChildResult r = run_program({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, {}, 10);
  std::vector<unsigned long> ids;
  for (size_t at = r.output.find("0x"); at != std::string::npos; at = r.output.find("0x", at + 2))
    ids.push_back(std::stoul(r.output.substr(at), nullptr, 16));
  return ids;
}

// True when window `top` is stacked above window `below` once the window
// manager has settled (and stays so for a moment).
bool settles_above(unsigned long top, unsigned long below) {
  auto is_above = [&] {
    auto ids = stacking();
    auto t = std::find(ids.begin(), ids.end(), top), b = std::find(ids.begin(), ids.end(), below);
    return t != ids.end() && b != ids.end() && t > b;
  };
  for (int i = 0; i < 50 && !is_above(); i++) usleep(100000);
  usleep(500000);
  return is_above();
}

bool has_own_icon(unsigned long id) {
  char hex[32];
  snprintf(hex, sizeof hex, "0x%lx", id);
  ChildResult r = run_program({"xprop", "-id", hex, "_NET_WM_ICON"}, {}, 10);
  return r.output.rfind("_NET_WM_ICON(CARDINAL) = ", 0) == 0;
}

// The window the user asked for (user guide, About) is not hidden by the
// installer dialog that comes back, and every window carries the
// application's icon.
TEST_F(Installer, AskedWindowStaysAboveTheReturningDialog) {
  start();
  XWindow dialog = main_dialog();
  ASSERT_TRUE(dialog);
  click(dialog, "help");
  XWindow guide = x_wait_window("userguide");
  ASSERT_TRUE(guide) << log();
  XWindow second = x_wait_window(main_title, 20, dialog.id);
  ASSERT_TRUE(second);
  EXPECT_TRUE(settles_above(guide.id, second.id)) << "the installer dialog covers the user guide";

  click(second, "about");
  XWindow about = x_wait_window("About vimbra-maps");
  ASSERT_TRUE(about) << log();
  XWindow third = x_wait_window(main_title, 20, second.id);
  ASSERT_TRUE(third);
  EXPECT_TRUE(settles_above(about.id, third.id)) << "the installer dialog covers the About window";

  for (const XWindow &w : {third, guide, about}) EXPECT_TRUE(has_own_icon(w.id)) << std::hex << w.id;
  x_wm_close(third);
  EXPECT_EQ(finish(), 0) << log();
}

TEST_F(Installer, AboutShowsReleaseContactAndExecutable) {
  start();
  XWindow dialog = main_dialog();
  ASSERT_TRUE(dialog);
  click(dialog, "about");
  XWindow about = x_wait_window("About vimbra-maps");
  ASSERT_TRUE(about) << log();
  // the installer dialog comes back (a new window) while About stays open
  XWindow again = x_wait_window(main_title, 20, dialog.id);
  EXPECT_TRUE(again) << "the installer dialog did not come back";

  std::string date = std::string(build_date).substr(0, 11);  // "Mon DD YYYY"
  if (date[4] == ' ') date[4] = '0';
  where(about, ZAPP_APP_NAME_RELEASE "  " + date);
  where(about, "installed release:");
  where(about, std::string("latest release (") + release_host + "):");
  where(about, "Query");
  where(about, contact_address);
  where(about, home + "/.local/bin/" + std::filesystem::path(image_file).filename().string());

  click(about, "OK");
  EXPECT_TRUE(x_wait_no_window("About vimbra-maps", 5));
  x_wm_close(again);
  EXPECT_EQ(finish(), 0) << log();
}

// The release query from the image, in a private network namespace where
// the release host is this machine, with or without a server listening.
class AboutQuery : public Installer {
protected:
  std::string host = release_host;  // the build's release host, maybe with ":port"
  std::string port = "443";

  void SetUp() override {
    Installer::SetUp();
    if (HasFatalFailure()) return;
    if (!can_unshare()) GTEST_SKIP() << "no private network namespace here";
    if (auto colon = host.find(':'); colon != std::string::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
  }

  // Starts the image in a namespace where `host` is 127.0.0.1 and, when
  // `document` is given, an HTTPS server with a certificate made here
  // serves it as the current-release document.
  void start_in_namespace(const std::string *document) {
    server = std::make_unique<LocalHttpsServer>(host);
    ASSERT_EQ(server->error(), "");
    if (document) server->put("vimbra-maps/current-release", *document);
    write_file(root / "hosts", "127.0.0.1 localhost " + host + "\n");

    std::string script =
        "ip link set lo up && mount --bind \"$HOSTS\" /etc/hosts || exit 90\n"
        "if [ -n \"$SERVE\" ]; then\n"
        "  (cd \"$WWW\" && exec openssl s_server -quiet -WWW -accept \"$PORT\" -cert \"$CERT\" -key \"$KEY\") "
        ">/dev/null 2>&1 </dev/null &\n"
        "  server=$!\n"
        "  for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break; sleep 0.05; done\n"
        "fi\n"
        // the image runs as a child that gets the wrapper's SIGTERM, so
        // that its launcher can unmount the image
        "\"$@\" & child=$!\n"
        "trap 'kill -TERM $child' TERM\n"
        "status=0\n"
        "while kill -0 $child 2>/dev/null; do wait $child; status=$?; done\n"
        "[ -n \"$SERVE\" ] && kill $server\n"
        "exit $status\n";
    start({"unshare", "-m", "-n", "bash", "-c", script, "bash"},
          {"HOSTS=" + (root / "hosts"), "WWW=" + server->root(), "PORT=" + port, "CERT=" + server->cert(),
           "KEY=" + server->key(), std::string("SERVE=") + (document ? "1" : ""), "WGETRC=" + server->wgetrc()});
  }

  // Its certificate and documents; started by the script inside the
  // namespace, where the release host is this machine.
  std::unique_ptr<LocalHttpsServer> server;

  // Opens About, presses Query and returns the About window.
  XWindow query() {
    XWindow dialog = main_dialog();
    if (!dialog) return {};
    click(dialog, "about");
    XWindow about = x_wait_window("About vimbra-maps");
    EXPECT_TRUE(about) << log();
    if (!about) return {};
    main_again = x_wait_window(main_title, 20, dialog.id);
    click(about, "Query");
    for (int i = 0; i < 300 && log().find("current release: ") == std::string::npos; i++) usleep(50000);
    usleep(300000);  // the label is drawn after the log line
    return x_geometry(about.id);
  }

  XWindow main_again;  // the installer dialog shown again after About

  void quit() {
    x_wm_close(main_again ? main_again : x_wait_window(main_title));
    EXPECT_EQ(finish(), 0) << log();
  }
};

TEST_F(AboutQuery, ShowsFirstLineOfTheCurrentReleaseDocument) {
  std::string document = "vimbra-maps-1.9   \nreleased in spring\n";
  start_in_namespace(&document);
  XWindow about = query();
  ASSERT_TRUE(about);
  EXPECT_THAT(log(), HasSubstr("current release: vimbra-maps-1.9 \n"));
  where(about, "vimbra-maps-1.9");
  EXPECT_FALSE(shows(about, "Query")) << "the Query button is still there";
  EXPECT_FALSE(shows(about, "released in spring"));
  quit();
}

TEST_F(AboutQuery, NothingListeningShowsNoResponse) {
  start_in_namespace(nullptr);
  XWindow about = query();
  ASSERT_TRUE(about);
  EXPECT_THAT(log(), HasSubstr("current release: NO RESPONSE \n"));
  where(about, "NO RESPONSE");
  EXPECT_FALSE(shows(about, "Query")) << "the Query button is still there";
  quit();
}

}  // namespace
