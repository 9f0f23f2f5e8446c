// The gallery program as a user meets it: started as its own process with a
// temporary HOME, its icon menu and the dialog it opens driven from outside
// with real pointer clicks and the window manager, what it shows read from
// the screen and what it reports read from its log file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e_driver.h"
#include "harness.h"
#include "ui_driver.h"

namespace fs = std::filesystem;

namespace {

#ifdef ZAPP_GALLERY_EXE
const std::string gallery_exe = ZAPP_GALLERY_EXE;
#else
const std::string gallery_exe;
#endif

class Gallery : public testing::Test {
protected:
  TempDir root;
  std::string home = root / "home";
  std::unique_ptr<Process> gallery;

  void SetUp() override {
    if (gallery_exe.empty()) GTEST_SKIP() << "the example programs are not part of this build";
    ASSERT_TRUE(ui_init()) << "no X display";
    fs::create_directories(home);
    const char *theme = getenv("GTK_THEME");
    gallery = std::make_unique<Process>(
        std::vector<std::string>{gallery_exe},
        std::vector<std::string>{"HOME=" + home, "GTK_THEME=" + std::string(theme ? theme : ""), "APPIMAGE"},
        root / "output", root.path());
  }

  void TearDown() override {
    if (gallery) gallery->terminate();
    for (const char *title : {"zapp gallery", "dialog widgets"})
      EXPECT_TRUE(x_wait_no_window(title, 10)) << title << " still shown";
  }

  std::string log() const { return read_file(home + "/.zapp-gallery/logfile"); }

  // Waits (bounded) until the log holds `line`.
  bool logged(const std::string &line) {
    return ui_run_until([&] { return log().find(line) != std::string::npos; }, 10);
  }

  // Where `text` shows in the window, in screen coordinates (looked for
  // again while the window is not drawn yet); a failure keeps the
  // screenshot in the build folder.
  TextHit where(const XWindow &window, const std::string &text) {
    Pixbuf shot;
    std::vector<TextHit> hits = x_find_text(window, text, 10, &shot);
    if (hits.empty()) {
      fs::create_directories(std::string(ZAPP_BINARY_DIR) + "/gui-screens");
      std::string png = save_png(shot.get(), std::string(ZAPP_BINARY_DIR) + "/gui-screens/gallery.png");
      ADD_FAILURE() << "\"" << text << "\" not seen in the window; screenshot: " << png;
      return {-1, -1, 0, 0};
    }
    return hits[0];
  }

  void click(const XWindow &window, const std::string &text) {
    TextHit h = where(window, text);
    if (h.width > 0) x_click(h.cx(), h.cy());
  }
};

TEST_F(Gallery, IconMenuEntryOpensDemoWhoseEventsReachTheStatusBar) {
  XWindow main = x_wait_window("zapp gallery");
  ASSERT_TRUE(main) << "no gallery window\n" << read_file(root / "output") << log();
  ASSERT_TRUE(logged("demonstrations ready")) << log();

  click(main, "Dialog widgets");
  XWindow dialog = x_wait_window("dialog widgets");
  ASSERT_TRUE(dialog) << "the entry opened no dialog\n" << log();
  EXPECT_TRUE(logged("gallery: Dialog widgets: opened")) << log();

  click(dialog, "clear");
  EXPECT_TRUE(logged("gallery: Dialog widgets: event \"clear\"")) << log();

  x_wm_close(dialog);
  EXPECT_TRUE(x_wait_no_window("dialog widgets", 10));
  EXPECT_TRUE(logged("gallery: Dialog widgets: closed with -1")) << log();
  where(main, "Dialog widgets: closed with -1");  // on the status bar

  x_wm_close(main);
  ASSERT_TRUE(gallery->wait(20)) << "the gallery did not end when its window was closed";
  EXPECT_TRUE(gallery->exited());
  EXPECT_EQ(gallery->status(), 0);
}

}  // namespace
