// Choice and text-entry popups under a real X server, answered by real
// clicks, keys and the window manager's close: every result of the four
// questions, what each popup shows, and the ends of the process for calls
// without buttons or from another thread.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "answer.h"
#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/popups.h"

namespace {

// A popup's answer (null: none) as an optional text; the answer is freed.
std::optional<std::string> taken(char *result) {
  // The answer is copied before zmem_free releases it; a null answer stays nullopt.
  std::optional<std::string> text;
  if (result) text = result;
  zmem_free(result);
  return text;
}

std::vector<std::string> button_labels(GtkWindow *w) {
  std::vector<std::string> labels;
  // The labels come in the order ui_find_all finds the buttons, which the tests compare with the
  // expected button order.
  for (GtkWidget *b : ui_find_all(GTK_WIDGET(w), GTK_TYPE_BUTTON)) labels.push_back(gtk_button_get_label(GTK_BUTTON(b)));
  return labels;
}

using user::Act;
using user::escape;
using user::key;
using user::keys;
using user::press;
using user::wm_close;

class ChoicePopups : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no X display";
    // The dialog count at the start lets TearDown check, after a short run of the main loop, that
    // every popup made by the test was freed.
    dialogs_before_ = zdialog_count;
  }
  void TearDown() override {
    ui_run_for(0.05);
    EXPECT_EQ(zdialog_count, dialogs_before_) << "a popup was not freed";
  }
  int dialogs_before_ = 0;
};

// ---- Text entry ----------------------------------------------------------------

// The text shown by the popup's field (an entry or a text view).
std::string field_text(GtkWindow *w) {
  zdialog *zd = dialog_of(w);
  // The field is the dialog's "edit" widget, found through the zdialog behind the window; it is an
  // entry for one-line popups and a text view otherwise.
  GtkWidget *field = zd ? zdialog_widget(zd, "edit") : nullptr;
  if (!field) return "<no field>";
  if (GTK_IS_ENTRY(field)) return gtk_entry_get_text(GTK_ENTRY(field));
  return ui_text_view_text(field);
}

// Clicks into the field, then types and deletes as a user would.
Act edit(std::vector<guint> keyvals) {
  return {"edit", [keyvals](GtkWindow *w) {
            zdialog *zd = dialog_of(w);
            ASSERT_NE(zd, nullptr);
            ui_click(zdialog_widget(zd, "edit"));
            // End is sent with Control so it moves the cursor to the end of all the text in a
            // multi-line field.
            for (guint k : keyvals) ui_key(GTK_WIDGET(w), k, k == GDK_KEY_End ? GDK_CONTROL_MASK : GdkModifierType(0));
          }};
}
std::vector<guint> typed(const char *text) {
  std::vector<guint> out;
  // Each byte goes through unsigned char, so bytes above 127 become keyvals rather than negative
  // values.
  for (const char *p = text; *p; p++) out.push_back(gdk_unicode_to_keyval(static_cast<unsigned char>(*p)));
  return out;
}
std::vector<guint> operator+(std::vector<guint> a, const std::vector<guint> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Three backspaces delete all of "abc", which turns an OK answer into an empty string rather than
// null.
const std::vector<guint> backspace3 = {GDK_KEY_BackSpace, GDK_KEY_BackSpace, GDK_KEY_BackSpace};

TEST_F(ChoicePopups, OneLineEntryReturnsWhatWasTypedOnlyAfterOK) {
  struct {
    const char *name;
    const char *initial;
    std::vector<Act> acts;
    std::optional<std::string> result;  // nullopt: null
  } cases[] = {
      {"OK untouched, no initial text", nullptr, {press("OK")}, std::nullopt},
      {"OK untouched, initial text", "kept", {press("OK")}, "kept"},
      {"typed", nullptr, {edit(typed("hello")), press("OK")}, "hello"},
      {"typed and deleted", nullptr, {edit(typed("abc") + backspace3), press("OK")}, ""},
      {"Return does not answer", nullptr, {edit(typed("ab")), key("Return", GDK_KEY_Return), press("OK")}, "ab"},
      {"Cancel", "initial", {edit(typed("x")), press("Cancel")}, std::nullopt},
      {"Escape", nullptr, {edit(typed("x")), escape}, std::nullopt},
      {"window close", nullptr, {edit(typed("x")), wm_close}, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown;
    std::vector<std::string> buttons;
    bool modal = false, entry = false;
    DialogWatchdog watchdog("your name");
    // The answering code runs once the popup's window appears, and records what it shows before
    // acting, since an act may close the window.
    AnswerWindow answer("your name", [&](GtkWindow *w) {
      shown = field_text(w);
      buttons = button_labels(w);
      modal = gtk_window_get_modal(w);
      entry = GTK_IS_ENTRY(zdialog_widget(dialog_of(w), "edit"));
      for (const Act &a : c.acts) a.act(w);
    });
    // The call blocks until the popup is answered, which the answering code above does from within
    // the popup's loop.
    char *result = zdialog_text1(nullptr, "your name", c.initial);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(shown, c.initial ? c.initial : "");
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_TRUE(modal);
    EXPECT_TRUE(entry);
    EXPECT_EQ(taken(result), c.result);
  }
}

TEST_F(ChoicePopups, MultiLineEntryShowsAndReturnsEveryLine) {
  struct {
    const char *name;
    const char *initial;
    std::vector<Act> acts;
    std::optional<std::string> result;
  } cases[] = {
      {"two lines kept", "line one\nline two\n", {press("OK")}, "line one\nline two\n"},
      {"a third line typed", "line one\nline two\n",
       {edit(std::vector<guint>{GDK_KEY_End} + typed("three") + std::vector<guint>{GDK_KEY_Return}), press("OK")},
       "line one\nline two\nthree\n"},
      {"OK untouched, no initial text", nullptr, {press("OK")}, std::nullopt},
      {"typed and deleted", nullptr, {edit(typed("abc") + backspace3), press("OK")}, ""},
      {"Cancel", "line one\n", {press("Cancel")}, std::nullopt},
      {"Escape", "line one\n", {escape}, std::nullopt},
      {"window close", "line one\n", {wm_close}, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown;
    bool framed = false;
    DialogWatchdog watchdog("notes");
    AnswerWindow answer("notes", [&](GtkWindow *w) {
      shown = field_text(w);
      GtkWidget *field = zdialog_widget(dialog_of(w), "edit");
      // The field must be a text view that lies inside the frame widget named "fred".
      framed = GTK_IS_TEXT_VIEW(field) && GTK_IS_FRAME(zdialog_widget(dialog_of(w), "fred")) &&
               gtk_widget_is_ancestor(field, zdialog_widget(dialog_of(w), "fred"));
      for (const Act &a : c.acts) a.act(w);
    });
    char *result = zdialog_text(nullptr, "notes", c.initial);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(shown, c.initial ? c.initial : "");
    EXPECT_TRUE(framed) << "the field is not a text view inside the frame";
    EXPECT_EQ(taken(result), c.result);
  }
}

// ---- Choice ----------------------------------------------------------------------

struct ChoiceShown {
  std::string message;
  std::vector<std::string> buttons;
  bool decorated = false, modal = false;
};

ChoiceShown look_at(GtkWindow *w) {
  ChoiceShown s;
  GtkWidget *label = zdialog_widget(dialog_of(w), "labmess");
  s.message = label ? gtk_label_get_text(GTK_LABEL(label)) : "<no label>";
  s.buttons = button_labels(w);
  s.decorated = gtk_window_get_decorated(w);
  s.modal = gtk_window_get_modal(w);
  return s;
}

TEST_F(ChoicePopups, ChooseReturnsTheButtonEscapeOrClosed) {
  struct {
    const char *name;
    std::vector<Act> acts;
    int result;
  } cases[] = {
      {"OK", {press("OK")}, 1},
      {"Cancel", {press("Cancel")}, 2},
      {"Escape", {escape}, zmessage_choose_escape},
      {"window close", {wm_close}, zmessage_choose_closed},
      {"a letter means nothing here", {key("y", GDK_KEY_y), press("Cancel")}, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ChoiceShown shown;
    DialogWatchdog watchdog("choose");
    AnswerWindow answer("choose", [&](GtkWindow *w) {
      shown = look_at(w);
      for (const Act &a : c.acts) a.act(w);
    });
    int result = zmessage_choose(nullptr, "mouse", "Overwrite the map files?", "OK", "Cancel", nullptr);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(shown.message, "Overwrite the map files?");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_FALSE(shown.decorated);
    EXPECT_TRUE(shown.modal);
  }
}

TEST_F(ChoicePopups, ChooseShowsAtMostFiveButtons) {
  ChoiceShown shown;
  DialogWatchdog watchdog("choose");
    AnswerWindow answer("choose", [&](GtkWindow *w) {
    shown = look_at(w);
    press("five").act(w);
  });
  // Only the first five button labels become buttons; "six" is dropped, and pressing the fifth
  // returns 5.
  int result = zmessage_choose(nullptr, "desktop", "pick", "one", "two", "three", "four", "five", "six", nullptr);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
}

TEST_F(ChoicePopups, Choose2AlsoAnswersWithALetterKey) {
  struct {
    Act act;
    int result;
  } cases[] = {
      {press("Yes"), 1},
      {press("No"), 2},
      {key("y", GDK_KEY_y), 121},
      {key("Y", GDK_KEY_Y, GDK_SHIFT_MASK), 89},
      {key("z", GDK_KEY_z), 122},
      {key("A", GDK_KEY_A, GDK_SHIFT_MASK), 65},
      {escape, zmessage_choose_closed},
      {wm_close, zmessage_choose_closed},
      // digits and the signs between Z and a ([ \ ] ^ _ `) are no answer
      {keys("digits, then n", {GDK_KEY_1, GDK_KEY_9, GDK_KEY_n}), 110},
      {keys("signs, then n", {GDK_KEY_bracketleft, GDK_KEY_backslash, GDK_KEY_underscore, GDK_KEY_grave, GDK_KEY_n}),
       110},
      {{"posted escape", [](GtkWindow *w) { zdialog_post_event(dialog_of(w), "escape"); }}, zmessage_choose_escape},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.act.name);
    ChoiceShown shown;
    DialogWatchdog watchdog("choose");
    AnswerWindow answer("choose", [&](GtkWindow *w) {
      shown = look_at(w);
      c.act.act(w);
    });
    int result = zmessage_choose2(nullptr, "mouse", "Keep the old maps?", "Yes", "No", nullptr);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(shown.message, "Keep the old maps?");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_TRUE(shown.decorated);
    EXPECT_TRUE(shown.modal);
    // The popup is already off screen when zmessage_choose2 returns.
    EXPECT_EQ(ui_find_window("choose"), nullptr) << "the popup is still on screen";
  }
}

// ---- Ends of the process ------------------------------------------------------------

TEST(ChoicePopupsFatal, NoButtonsOrAnotherThreadEndTheProcess) {
  ASSERT_TRUE(ui_init()) << "no X display";
  struct {
    const char *message;
    bool from_thread;
    void (*call)();
  } cases[] = {
      {"zdialog_choose(), no buttons", false, [] { zmessage_choose(nullptr, "mouse", "m", nullptr); }},
      {"zdialog_choose(), no buttons", false, [] { zmessage_choose2(nullptr, "mouse", "m", nullptr); }},
      {"zdialog_text() called from thread", true, [] { zdialog_text(nullptr, "t", nullptr); }},
      {"zdialog_text1() called from thread", true, [] { zdialog_text1(nullptr, "t", nullptr); }},
      {"zmessage_choose() called from thread", true, [] { zmessage_choose(nullptr, "mouse", "m", "OK", nullptr); }},
      {"zmessage_choose2() called from thread", true, [] { zmessage_choose2(nullptr, "mouse", "m", "OK", nullptr); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    // Each call runs in a child process so that ending the process does not end the test run; the
    // check is that the child ended through zappcrash with the expected message.
    auto r = crash_in_child([&] {
      if (c.from_thread) {
        // The call is made on a worker thread, and each of these popups ends the process when not
        // called from the main thread.
        std::thread worker(c.call);
        worker.join();
      } else {
        c.call();
      }
    });
    EXPECT_TRUE(ended_through_zappcrash(r, c.message));
  }
}

}  // namespace
