// Misuse of the zdialog engine that ends the process: each case runs in a
// child that initialises GTK itself (this test program never touches GTK
// in the parent, so the children do not share its X connection).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct FatalCase {
  const char *what;
  std::function<void()> body;  // runs after GTK is up; should not return
  const char *message;         // expected in the output
};

// Exit status of a child that found no display.
constexpr int kNoDisplay = 4;

// `body` in a crash child with GTK up.
ChildResult run_fatal(const std::function<void()> &body) {
  // The lambda captures `body` by reference and runs it in a crash child; `run_fatal` blocks on
  // `crash_in_child` until that child ends.
  return crash_in_child(
      [&] {
        // A child without a display exits with `kNoDisplay`, so the loop below can tell a missing
        // X server apart from the crash each case expects.
        if (!ui_init()) _exit(kNoDisplay);
        body();
      },
      120);
}

// A dialog titled "fatal" with no parent and one "OK" button; the trailing nullptr ends the button
// list.
zdialog *one() { return zdialog_new("fatal", nullptr, "OK", nullptr); }

// Creating a dialog off the main thread must end the process with "zdialog_new() called from
// thread"; the thread's return value is never read.
void *new_dialog_on_thread(void *) {
  zdialog_new("thread", nullptr, nullptr);
  return nullptr;
}

}  // namespace

TEST(ZdialogFatal, MisuseEndsTheProcessWithItsMessage) {
  FatalCase cases[] = {
      {"21st dialog",
       [] {
         // Twenty live dialogs are accepted; the 21st creation is the one expected to fail with
         // "max. zdialogs exceeded".
         for (int i = 0; i < 21; i++) zdialog_new(("title " + std::to_string(i)).c_str(), nullptr, nullptr);
       },
       "max. zdialogs exceeded"},
      {"299th widget",
       [] {
         zdialog *zd = one();
         for (int i = 1; i <= 298; i++) zdialog_add_widget(zd, "hbox", ("b" + std::to_string(i)).c_str(), "dialog");
         // This marker in the output shows that all 298 adds succeeded and that only the 299th
         // widget triggered the failure.
         printf("298 widgets added\n");
         fflush(stdout);
         zdialog_add_widget(zd, "hbox", "one too many", "dialog");
       },
       "too many widgets: 299"},
      {"range text missing",
       [] { zdialog_add_widget(one(), "spin", "s", "dialog", nullptr); }, "zdialog_add_widget(): data missing"},
      {"range text of three fields",
       [] { zdialog_add_widget(one(), "zspin", "s", "dialog", "0|10|0.01"); },
       "zdialog_add_widget(): bad data: 0|10|0.01"},
      {"range field not a number",
       [] { zdialog_add_widget(one(), "hscale", "s", "dialog", "0|10|x|0"); },
       "zdialog_add_widget(): bad data: 0|10|x|0"},
      {"range field with trailing text",
       [] { zdialog_add_widget(one(), "vscale", "s", "dialog", "0|10|1|5x"); },
       "zdialog_add_widget(): bad data: 0|10|1|5x"},
      {"unknown option word",
       [] { zdialog_add_widget(one(), "label", "l", "dialog", "text", "bold"); }, "bad zdialog options: bold"},
      {"malformed option",
       [] { zdialog_add_widget(one(), "label", "l", "dialog", "text", "size=|homog"); },
       "bad zdialog options: size=|homog"},
      {"no parent",
       [] { zdialog_add_widget(one(), "label", "orphan", "nowhere", "text"); },
       "zdialog, no parent for widget: orphan"},
      {"parent is no container",
       [] {
         zdialog *zd = one();
         zdialog_add_widget(zd, "label", "lab", "dialog", "text");
         // "lab" is a label, not a container, so adding under it fails and the message names the
         // parent's type.
         zdialog_add_widget(zd, "entry", "e", "lab");
       },
       "zdialog, bad widget parent type: label"},
      {"freed dialog",
       [] {
         zdialog *zd = one();
         // `copy` keeps the pointer value after `zdialog_free`, so the next call hands the engine
         // a freed dialog, which it must refuse with "zdialog invalid".
         zdialog *copy = zd;
         zdialog_free(zd);
         zdialog_add_widget(copy, "label", "l", "dialog");
       },
       "zdialog invalid"},
      {"dialog from another thread",
       [] {
         pthread_t t;
         pthread_create(&t, nullptr, new_dialog_on_thread, nullptr);
         pthread_join(t, nullptr);
       },
       "zdialog_new() called from thread"},
      {"radio group without radio",
       [] {
         zdialog *zd = one();
         zdialog_add_widget(zd, "label", "lab", "dialog", "text");
         // Setting a radio group on a label must fail with "no radio button group".
         zdialog_set_group(zd, "lab", nullptr);
       },
       "no radio button group"},
  };
  for (const FatalCase &c : cases) {
    ChildResult r = run_fatal(c.body);
    // ASSERT rather than EXPECT: without a display every remaining case would fail the same way,
    // so the test stops at the first one.
    ASSERT_FALSE(r.exited && r.status == kNoDisplay) << "no X display in the child";
    EXPECT_TRUE(ended_through_zappcrash(r, c.message)) << c.what;
    // Besides the crash path and its message, each child's output must also contain "zexit".
    EXPECT_THAT(r.output, HasSubstr("zexit")) << c.what;
  }
}

TEST(ZdialogFatal, TwentyFirstDialogListsTheLiveTitles) {
  ChildResult r = run_fatal([] {
    for (int i = 0; i < 21; i++) zdialog_new(("title " + std::to_string(i)).c_str(), nullptr, nullptr);
  });
  // Titles 0 to 19 must each appear once, followed by a blank and a line end. Title 20 must not
  // appear, since its creation is the one that failed.
  for (int i = 0; i < 20; i++)
    EXPECT_THAT(r.output, HasSubstr("dialog: title " + std::to_string(i) + " \n")) << i;
  EXPECT_THAT(r.output, Not(HasSubstr("dialog: title 20 \n")));
}

TEST(ZdialogFatal, TwoHundredNinetyEighthWidgetFits) {
  ChildResult r = run_fatal([] {
    zdialog *zd = one();
    for (int i = 1; i <= 298; i++) zdialog_add_widget(zd, "hbox", ("b" + std::to_string(i)).c_str(), "dialog");
    // The expected output "widgets: 298" means `zdialog_find_widget` gives 298 for "b298", the
    // last widget that fits.
    printf("widgets: %d\n", zdialog_find_widget(zd, "b298"));
    fflush(stdout);
    // `_exit(0)` ends the child with status 0, which the check below requires; output was flushed
    // first so it is not lost.
    _exit(0);
  });
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("widgets: 298\n"));
}

// A program that defines no app_key_handler still links and runs: the
// library's default takes the keys.
TEST(ZdialogFatal, LibraryDefaultKeyHandlerDoesNothing) {
  // Only `keyval` is set; all other fields stay zero.
  GdkEventKey key{};
  key.keyval = GDK_KEY_F1;
  EXPECT_EQ(app_key_handler(&key), 0);
}
