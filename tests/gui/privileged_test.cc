// Privileged commands under a real X server: the password popup answered by
// typing and clicking, and a stand-in sudo on PATH that records its
// arguments and the password it reads. The password must show up nowhere
// else: not in any process's command line or environment, not in the log,
// not on the command's standard input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "answer.h"
#include "harness.h"
#include "sandbox.h"
#include "ui_driver.h"
#include "zapp/dialog.h"
#include "zapp/privileged.h"
#include "zapp/threads.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr char kPassword[] = "s3cr3t pw!";

void click(GtkWindow *window, const char *label) {
  GtkWidget *button = ui_find_button(GTK_WIDGET(window), label);
  ASSERT_NE(button, nullptr) << label;
  ui_click(button);
}

std::string read_proc_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every readable command line and environment of every process.
bool any_process_shows(const std::string &secret) {
  DIR *proc = opendir("/proc");
  if (!proc) return false;
  bool seen = false;
  while (dirent *e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string base = std::string("/proc/") + e->d_name;
    if (read_proc_text(base + "/cmdline").find(secret) != std::string::npos ||
        read_proc_text(base + "/environ").find(secret) != std::string::npos)
      seen = true;
  }
  closedir(proc);
  return seen;
}

class Privileged : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no X display";
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    // sudo stand-in: records its arguments, waits a little so the test can
    // look at every process meanwhile, reads one password line, then runs
    // the command after "--" with what is left of its standard input
    write_file(dir_ / "sudo",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$*\" > '" + dir_ / "sudo.args" + "'\n"
               "touch '" + dir_ / "sudo.started" + "'\n"
               "sleep 0.5\n"
               "IFS= read -r pw\n"
               "printf '%s' \"$pw\" > '" + dir_ / "sudo.password" + "'\n"
               "while [ \"$1\" != -- ]; do shift; done; shift\n"
               "exec \"$@\"\n");
    chmod((dir_ / "sudo").c_str(), 0755);
    setenv("PATH", (dir_.path() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    ui_run_for(0.05);
    EXPECT_EQ(ui_find_window("root password"), nullptr);
    EXPECT_EQ(ui_find_window("ACK"), nullptr);
  }
  TempDir dir_;
  std::string old_path_;
};

TEST_F(Privileged, CancelOrEmptyPasswordDoesNothing) {
  for (const char *answer : {"Cancel", "OK"}) {
    AnswerWindow popup("root password", [answer](GtkWindow *w) { click(w, answer); });
    AnswerWindow nothing("ACK", [](GtkWindow *w) {
      EXPECT_NE(ui_find_label(GTK_WIDGET(w), "nothing done", true), nullptr);
      click(w, "OK");
    });
    EXPECT_EQ(sudo_command("touch ran"), 1) << answer;
    EXPECT_TRUE(popup.answered() && nothing.answered()) << answer;
  }
  EXPECT_FALSE(path_exists(dir_ / "sudo.args")) << "sudo must not be started";
}

TEST_F(Privileged, PasswordReachesOnlySudosInput) {
  bool hidden = false;
  AnswerWindow popup("root password", [&](GtkWindow *w) {
    GtkWidget *entry = ui_find_widget(GTK_WIDGET(w), [](GtkWidget *x) { return GTK_IS_ENTRY(x); });
    ASSERT_NE(entry, nullptr);
    hidden = !gtk_entry_get_visibility(GTK_ENTRY(entry));
    gtk_widget_grab_focus(entry);
    ui_type(entry, kPassword);
    click(w, "OK");
  });
  std::string command = "cat > '" + dir_ / "command.stdin" + "'; echo ran > '" + dir_ / "ran" + "'";
  testing::internal::CaptureStdout();
  int result = sudo_command(command.c_str());

  // while sudo runs: nothing anywhere shows the password
  bool started = ui_run_until([&] { return path_exists(dir_ / "sudo.started"); });
  bool leaked = started && any_process_shows(kPassword);
  bool ran = ui_run_until([&] { return path_exists(dir_ / "ran"); });
  std::string log = testing::internal::GetCapturedStdout();

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(popup.answered());
  EXPECT_TRUE(hidden) << "the entry must hide the typed characters";
  ASSERT_TRUE(started && ran) << log;
  EXPECT_FALSE(leaked) << "password seen in a command line or environment";
  EXPECT_EQ(read_file(dir_ / "sudo.password"), kPassword);
  EXPECT_EQ(read_file(dir_ / "command.stdin"), "") << "the command must not receive the password";
  std::string args = read_file(dir_ / "sudo.args");
  EXPECT_THAT(args, HasSubstr("-k -S"));
  EXPECT_THAT(args, HasSubstr("-- /bin/sh -c " + command));
  EXPECT_THAT(args, Not(HasSubstr(kPassword)));
  EXPECT_THAT(log, HasSubstr("sudo command: " + command));
  EXPECT_THAT(log, Not(HasSubstr(kPassword)));
  EXPECT_THAT(log, Not(HasSubstr(std::string(strlen(kPassword), '*')))) << "no sign of the length";
}

TEST_F(Privileged, SudoThatCannotStartIsReported) {
  // a PATH without sudo, but with the pointer tool the driver clicks with
  TempDir tools;
  gchar *xdotool = g_find_program_in_path("xdotool");
  ASSERT_NE(xdotool, nullptr);
  ASSERT_EQ(symlink(xdotool, (tools / "xdotool").c_str()), 0);
  g_free(xdotool);
  setenv("PATH", tools.path().c_str(), 1);
  AnswerWindow popup("root password", [](GtkWindow *w) {
    GtkWidget *entry = ui_find_widget(GTK_WIDGET(w), [](GtkWidget *x) { return GTK_IS_ENTRY(x); });
    gtk_widget_grab_focus(entry);
    ui_type(entry, "pw");
    click(w, "OK");
  });
  AnswerWindow error("ACK", [](GtkWindow *w) {
    EXPECT_NE(ui_find_label(GTK_WIDGET(w), "No such file or directory", true), nullptr);
    click(w, "OK");
  });
  EXPECT_EQ(sudo_command("true"), 1);
  EXPECT_TRUE(popup.answered() && error.answered());
}

TEST_F(Privileged, RunAsRootReturnsForRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "only root returns without asking";
  ChildResult r = run_in_child([] {
    const char *argv[] = {"prog", "a b"};
    run_as_root(2, argv);
    _exit(42);  // reached only when run_as_root returned
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 42) << r.output;
  EXPECT_FALSE(path_exists(dir_ / "sudo.args"));
}

// An ordinary user's program started again through sudo: every argument,
// however a shell would read it, reaches the new run as one word, and
// nothing else runs ("pwned" would appear in the working folder).
const std::vector<std::string> awkward_args = {"prog", "a b", "$(touch pwned)", "`touch pwned`", "it's \"q\"",
                                               "x; touch pwned", "-rf", "line\nend", "$HOME", "a|touch pwned"};
constexpr char kRunAsRootFolder[] = "ZAPP_TEST_RUN_AS_ROOT_FOLDER";

// The first run, in a process of its own (a forked child cannot share the
// X connection of the test): gives up root, answers the password popup and
// calls run_as_root, which ends the process. Skipped unless started by the
// test below.
TEST(PrivilegedRun, AsOrdinaryUser) {
  const char *folder = getenv(kRunAsRootFolder);
  if (!folder) GTEST_SKIP() << "started by Privileged.RunAsRootPassesEachArgumentAsOneWord";
  ASSERT_TRUE(ui_init()) << "no X display";
  if (!drop_root()) _exit(kSandboxUnavailable);
  ASSERT_EQ(chdir(folder), 0);
  AnswerWindow popup("root password", [](GtkWindow *w) {
    GtkWidget *entry = ui_find_widget(GTK_WIDGET(w), [](GtkWidget *x) { return GTK_IS_ENTRY(x); });
    gtk_widget_grab_focus(entry);
    ui_type(entry, "pw");
    click(w, "OK");
  });
  std::vector<const char *> argv;
  for (const std::string &a : awkward_args) argv.push_back(a.c_str());
  run_as_root(static_cast<int>(argv.size()), argv.data());
  ADD_FAILURE() << "run_as_root returned";
}

TEST_F(Privileged, RunAsRootPassesEachArgumentAsOneWord) {
  // the program run again: records its arguments, NUL-ended
  write_file(dir_ / "prog", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + dir_ / "prog.args" + "'\n");
  chmod((dir_ / "prog").c_str(), 0755);
  chmod(dir_.path().c_str(), 0777);  // usable after giving up root
  ChildResult r = run_program({"/proc/self/exe", "--gtest_filter=PrivilegedRun.AsOrdinaryUser"},
                              {std::string(kRunAsRootFolder) + "=" + dir_.path()}, 60);
  if (r.exited && r.status == kSandboxUnavailable) GTEST_SKIP() << "cannot give up root here";
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  // sudo's command runs on after the first run ended
  double until = now_seconds() + 10;
  while (!path_exists(dir_ / "prog.args") && now_seconds() < until) usleep(20000);
  std::string bytes = read_file(dir_ / "prog.args");
  std::vector<std::string> got;
  for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    got.push_back(bytes.substr(start, end - start));
  EXPECT_EQ(got, std::vector<std::string>(awkward_args.begin() + 1, awkward_args.end()));
  EXPECT_FALSE(path_exists(dir_ / "pwned"));
}

}  // namespace
