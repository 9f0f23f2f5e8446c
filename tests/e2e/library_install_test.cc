// The library as another program's developer installs it: cmake --install
// into a DESTDIR with the prefix given at install time, then the example
// program built with pkg-config against that install alone and run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "e2e_driver.h"
#include "harness.h"
#include "ui_driver.h"

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(LibraryInstall, PkgConfigOfAnInstallUnderAnotherPrefixBuildsTheExample) {
#ifdef ZAPP_SANITIZED
  // a sanitizer-built archive needs the sanitizer runtime that pkg-config
  // does not name; the plain build runs this test
  GTEST_SKIP() << "sanitizer build";
#endif
  if (system("command -v pkg-config >/dev/null && command -v g++ >/dev/null") != 0)
    GTEST_SKIP() << "pkg-config or g++ missing";
  TempDir dest, home;
  ChildResult r = run_program({"cmake", "--install", ZAPP_BINARY_DIR, "--prefix", "/usr", "--component", "dev"},
                              {"DESTDIR=" + dest.path()}, 60);
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;

  std::vector<std::string> pc;
  for (const auto &e : fs::recursive_directory_iterator(dest.path()))
    if (e.path().filename() == "zapp.pc") pc.push_back(e.path().parent_path());
  ASSERT_EQ(pc.size(), 1u);
  std::string libdir = fs::path(pc[0]).parent_path();
  // the system's library folder, as other libraries of this machine have it
  ChildResult gtk = run_program({"pkg-config", "--variable=libdir", "gtk+-3.0"});
  EXPECT_EQ(fs::relative(libdir, dest.path()).string(), trimmed(gtk.output).substr(1)) << libdir;

  std::vector<std::string> env = {"PKG_CONFIG_PATH=" + pc[0]};
  r = run_program({"pkg-config", "--variable=prefix", "zapp"}, env);
  EXPECT_EQ(fs::canonical(trimmed(r.output)), fs::canonical(dest / "usr")) << r.output;
  ChildResult flags = run_program({"pkg-config", "--cflags", "--libs", "zapp"}, env);
  ASSERT_TRUE(flags.exited && flags.status == 0) << flags.output;
  EXPECT_THAT(flags.output, Not(HasSubstr("/usr/local")));
  EXPECT_THAT(flags.output, Not(HasSubstr(ZAPP_SOURCE_DIR))) << "only the install may be used: " << flags.output;

  std::string program = dest / "ask_name";
  std::string build = "g++ -std=c++20 '" + std::string(ZAPP_SOURCE_DIR) + "/examples/ask_name.cc' -o '" + program +
                      "' $(pkg-config --cflags --libs zapp)";
  r = run_program({"sh", "-c", build}, env, 110);
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;

  ASSERT_TRUE(ui_init()) << "no X display";
  Process ask({program}, {"HOME=" + home.path()}, home / "output");
  XWindow window = x_wait_window("ask name");
  ASSERT_TRUE(window) << read_file(home / "output") << read_file(home / ".ask_name/logfile");
  x_wm_close(window);
  ASSERT_TRUE(ask.wait(20));
  EXPECT_TRUE(ask.exited() && ask.status() == 0) << read_file(home / ".ask_name/logfile");
}

}  // namespace
