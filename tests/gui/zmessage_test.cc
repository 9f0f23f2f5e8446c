// Message boxes under a real X server: the OK box and the yes/no question
// answered by real clicks, keys and the window manager's close; the
// fallback to the external message program off the main thread; posted
// notes, their timer rings and the serial test that keeps a timer from
// freeing a newer note.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "answer.h"
#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/popups.h"
#include "dialogs/zmessage_internal.h"

using ::testing::HasSubstr;

namespace {

std::string label_text(GtkWindow *window) {
  zdialog *zd = dialog_of(window);
  GtkWidget *label = zd ? zdialog_widget(zd, "lab1") : nullptr;
  return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// What a user does to a box: press one of its buttons, press Escape, or
// close it through the window manager.
using Reply = user::Act;
using user::escape;
using user::press;
using user::wm_close;

// Answers a modal box from inside its own wait. A box that has not been
// answered and closed within ten seconds is completed with -99, so the
// call under test returns and the test fails instead of hanging.
struct Answer {
  Answer(const char *title, std::function<void(GtkWindow *)> action) : watchdog(title, 10), window(title, action) {}
  bool answered() const { return window.answered(); }
  DialogWatchdog watchdog;
  AnswerWindow window;
};

class MessageBoxes : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(ui_init()) << "no X display"; }
  void TearDown() override {
    ui_run_for(0.05);
    EXPECT_EQ(ui_find_window("ACK"), nullptr);
    EXPECT_EQ(ui_find_window("YN"), nullptr);
  }
};

TEST_F(MessageBoxes, OkBoxShowsLogsAndReturnsAfterEachWayOfClosing) {
  struct {
    Reply reply;
    int result;
  } cases[] = {{press("OK"), 1}, {escape, 1}, {wm_close, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reply.name);
    int before = zdialog_count;
    std::string seen_text;
    std::vector<std::string> seen_buttons;
    bool modal = false;
    Answer answer("ACK", [&](GtkWindow *w) {
      seen_text = label_text(w);
      for (GtkWidget *b : ui_find_all(GTK_WIDGET(w), GTK_TYPE_BUTTON)) seen_buttons.push_back(gtk_button_get_label(GTK_BUTTON(b)));
      modal = gtk_window_get_modal(w);
      c.reply.act(w);
    });
    testing::internal::CaptureStdout();
    int result = zmessage_OK(nullptr, "%s \n %s", "/no/such/file", "No such file or directory");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen_text, "/no/such/file \n No such file or directory");
    EXPECT_EQ(seen_buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(modal);
    EXPECT_THAT(log, HasSubstr("/no/such/file \n No such file or directory \n"));
    EXPECT_EQ(zdialog_count, before) << "the box was not freed";
  }
}

TEST_F(MessageBoxes, YesNoReturnsOneOnlyForYes) {
  struct {
    Reply reply;
    int result;
  } cases[] = {{press("Yes"), 1}, {press("No"), 0}, {escape, 0}, {wm_close, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reply.name);
    int before = zdialog_count;
    std::vector<std::string> seen_buttons;
    std::string seen_text;
    Answer answer("YN", [&](GtkWindow *w) {
      seen_text = label_text(w);
      for (GtkWidget *b : ui_find_all(GTK_WIDGET(w), GTK_TYPE_BUTTON)) seen_buttons.push_back(gtk_button_get_label(GTK_BUTTON(b)));
      c.reply.act(w);
    });
    int result = zmessageYN(nullptr, "Remove %s ?", "Vimbra map files");
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen_text, "Remove Vimbra map files ?");
    EXPECT_EQ(seen_buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(zdialog_count, before);
  }
}

TEST_F(MessageBoxes, LongMessagesAreCutToTheirBuffers) {
  std::string long_text(1500, 'x');
  size_t ok_length = 0, yn_length = 0;
  {
    Answer answer("ACK", [&](GtkWindow *w) {
      ok_length = label_text(w).size();
      ui_key(GTK_WIDGET(w), GDK_KEY_Escape);  // the box is wider than the screen
    });
    zmessage_OK(nullptr, "%s", long_text.c_str());
  }
  {
    Answer answer("YN", [&](GtkWindow *w) {
      yn_length = label_text(w).size();
      ui_key(GTK_WIDGET(w), GDK_KEY_Escape);
    });
    zmessageYN(nullptr, "%s", long_text.c_str());
  }
  EXPECT_EQ(ok_length, 999u);
  EXPECT_EQ(yn_length, 499u);
}

TEST_F(MessageBoxes, BoxesAreCentredOnTheirParentOrTheScreen) {
  GtkWidget *parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(parent), "parent of boxes");
  gtk_window_set_default_size(GTK_WINDOW(parent), 500, 400);
  gtk_window_move(GTK_WINDOW(parent), 60, 60);
  gtk_widget_show_all(parent);
  UI_WAIT_FOR(gtk_widget_get_mapped(parent));
  ui_run_for(0.3);

  auto centre = [](GtkWidget *w) {
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
    return std::pair<int, int>(x + gtk_widget_get_allocated_width(w) / 2, y + gtk_widget_get_allocated_height(w) / 2);
  };
  for (bool with_parent : {true, false}) {
    SCOPED_TRACE(with_parent ? "with parent" : "without parent");
    std::pair<int, int> box{0, 0};
    Answer answer("ACK", [&](GtkWindow *w) {
      box = centre(GTK_WIDGET(w));
      ui_click(ui_find_button(GTK_WIDGET(w), "OK"));
    });
    zmessage_OK(with_parent ? GTK_WINDOW(parent) : nullptr, "where am I");
    auto expected = with_parent ? centre(parent) : std::pair<int, int>(screen_width / 2, screen_height / 2);
    // the window manager's frame shifts a window by a few pixels
    EXPECT_NEAR(box.first, expected.first, 40);
    EXPECT_NEAR(box.second, expected.second, 40);
  }
  gtk_widget_destroy(parent);
}

// ---- Other threads ---------------------------------------------------------------

TEST_F(MessageBoxes, OffTheMainThreadOkAndPostUseTheMessageProgram) {
  StandIns standins;
  int before = zdialog_count;
  size_t windows = ui_windows().size();
  int ok = -1;
  zdialog *note = reinterpret_cast<zdialog *>(1), *bold = reinterpret_cast<zdialog *>(1);
  std::thread worker([&] {
    ok = zmessage_OK(nullptr, "from %s", "a worker");
    note = zmessage_post(nullptr, "mouse", 3, "note from %s", "a worker");
    bold = zmessage_post_bold(nullptr, "mouse", 3, "bold from %s", "a worker");
  });
  worker.join();
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(note, nullptr);
  EXPECT_EQ(bold, nullptr);
  EXPECT_EQ(standins.record(),
            "xmessage [-font] [-*-*-*-*-*--*-200-*-*-*-*-*-*] [-center] [ from a worker ]\n"
            "xmessage [-font] [-*-*-*-*-*--*-200-*-*-*-*-*-*] [-center] [ note from a worker ]\n");
  EXPECT_EQ(zdialog_count, before);
  EXPECT_EQ(ui_windows().size(), windows);
}

TEST_F(MessageBoxes, OkBeforeMainThreadIsSetUsesTheMessageProgram) {
  StandIns standins;
  auto r = run_in_child([] {
    main_thread_set = false;  // as before start-up has recorded the main thread
    zmessage_OK(nullptr, "too early");
  });
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  EXPECT_EQ(standins.record(), "xmessage [-font] [-*-*-*-*-*--*-200-*-*-*-*-*-*] [-center] [ too early ]\n");
}

TEST_F(MessageBoxes, YesNoOffTheMainThreadEndsTheProcess) {
  auto r = crash_in_child([] {
    std::thread worker([] { zmessageYN(nullptr, "really?"); });
    worker.join();
  });
  EXPECT_TRUE(ended_through_zappcrash(r, "zmessageYN() called from thread"));
}

// ---- Posted notes --------------------------------------------------------------

class PostedNotes : public MessageBoxes {};

TEST_F(PostedNotes, NoteWithoutSecondsStaysUntilTheCallerFreesIt) {
  int index = post_timer_index[0];
  zdialog *note = zmessage_post(nullptr, "desktop", 0, "note %d", 1);
  ASSERT_TRUE(zdialog_valid_quiet(note, "post"));
  GtkWindow *window = GTK_WINDOW(note->window);
  UI_WAIT_FOR(gtk_widget_get_mapped(GTK_WIDGET(window)));
  EXPECT_FALSE(gtk_window_get_decorated(window));
  EXPECT_EQ(label_text(window), "note 1");
  EXPECT_TRUE(ui_find_all(GTK_WIDGET(window), GTK_TYPE_BUTTON).empty());
  EXPECT_EQ(post_timer_index[0], index) << "a note without seconds took a timer slot";
  ui_run_for(1.5);
  EXPECT_TRUE(zdialog_valid_quiet(note, "post"));
  EXPECT_EQ(zdialog_free(&note), 1);
}

TEST_F(PostedNotes, TimedNotesCloseThemselvesFromTheirOwnRing) {
  struct {
    zdialog *(*post)(GtkWindow *, const char *, int, const char *, ...);
    int ring;
    const char *shown;  // what the label holds: the text, or its markup
  } cases[] = {{zmessage_post, 0, "closing soon"},
               {zmessage_post_bold, 1, "<span font=\"bold\" color=\"red\">closing soon</span>"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ring);
    int other = post_timer_index[1 - c.ring];
    int expected_slot = (post_timer_index[c.ring] + 1) % post_timer_slots;
    zdialog *note = c.post(nullptr, "desktop", 1, "closing %s", "soon");
    ASSERT_TRUE(zdialog_valid_quiet(note, "post"));
    EXPECT_EQ(post_timer_index[c.ring], expected_slot);
    EXPECT_EQ(post_timer_index[1 - c.ring], other);
    EXPECT_EQ(post_timers[c.ring][expected_slot].note, note);
    EXPECT_EQ(post_timers[c.ring][expected_slot].serial, note->serial);
    GtkWidget *label = zdialog_widget(note, "lab1");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(gtk_label_get_label(GTK_LABEL(label)), c.shown);
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(label))), "closing soon");
    UI_WAIT_FOR(!zdialog_valid_quiet(note, "post"));
  }
}

TEST_F(PostedNotes, RingIndexWrapsAfterTheLastSlot) {
  post_timer_index[0] = post_timer_slots - 1;
  zdialog *note = zmessage_post(nullptr, "desktop", 1, "wraps");
  EXPECT_EQ(post_timer_index[0], 0);
  EXPECT_EQ(post_timers[0][0].note, note);
  UI_WAIT_FOR(!zdialog_valid_quiet(note, "post"));
}

TEST_F(PostedNotes, TimerLeavesANewerNoteAtTheSameSlotAlone) {
  zdialog *early = zmessage_post(nullptr, "desktop", 1, "freed early");
  int slot = post_timer_index[0];
  zdialog *kept = early;
  ASSERT_EQ(zdialog_free(&kept), 1);  // the caller frees it before its timer
  zdialog *newer = zmessage_post(nullptr, "desktop", 0, "newer note");
  // a newer note at the freed note's address: make that so whatever the
  // allocator did, as the timer would then find it
  post_timers[0][slot].note = newer;
  zdialog *witness = zmessage_post(nullptr, "desktop", 1, "witness");  // its timer runs after the first
  UI_WAIT_FOR(!zdialog_valid_quiet(witness, "post"));
  EXPECT_TRUE(zdialog_valid_quiet(newer, "post")) << "the stale timer freed a newer note";
  EXPECT_EQ(zdialog_free(&newer), 1);
}

TEST_F(PostedNotes, TimerOfANoteFreedByTheCallerDoesNothing) {
  int before = zdialog_count;
  zdialog *note = zmessage_post(nullptr, "desktop", 1, "short lived");
  zdialog *copy = note;
  ASSERT_EQ(zdialog_free(&copy), 1);
  zdialog *witness = zmessage_post(nullptr, "desktop", 1, "witness");
  UI_WAIT_FOR(!zdialog_valid_quiet(witness, "post"));
  EXPECT_EQ(zdialog_count, before);
}

}  // namespace

// ---- Long texts ------------------------------------------------------------------

// A text longer than a box's buffer is cut before the character that does
// not fit whole: the box shows (and the log keeps) valid text, not a text
// ending in half a character that GTK refuses.
TEST_F(MessageBoxes, LongTextsAreCutBetweenCharacters) {
  struct Case {
    const char *what;
    size_t capacity;  // the box's buffer
    std::function<std::string(const std::string &)> show;  // returns the text shown
  } cases[] = {
      {"OK box", 1000,
       [](const std::string &text) {
         std::string seen;
         Answer answer("ACK", [&](GtkWindow *w) {
           seen = label_text(w);
           ui_click(ui_find_button(GTK_WIDGET(w), "OK"));
         });
         zmessage_OK(nullptr, "%s", text.c_str());
         return seen;
       }},
      {"yes/no box", 500,
       [](const std::string &text) {
         std::string seen;
         Answer answer("YN", [&](GtkWindow *w) {
           seen = label_text(w);
           ui_click(ui_find_button(GTK_WIDGET(w), "No"));
         });
         zmessageYN(nullptr, "%s", text.c_str());
         return seen;
       }},
      {"posted note", 1000,
       [](const std::string &text) {
         zdialog *note = zmessage_post(nullptr, "mouse", 0, "%s", text.c_str());
         GtkWidget *label = note ? zdialog_widget(note, "lab1") : nullptr;
         std::string seen = label ? gtk_label_get_text(GTK_LABEL(label)) : "";
         if (note) zdialog_free(note);
         return seen;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // "é" takes the last byte that fits and the first one that does not
    std::string text = std::string(c.capacity - 2, 'a') + "\xc3\xa9" + "tail";
    testing::internal::CaptureStdout();
    std::string seen = c.show(text);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen, std::string(c.capacity - 2, 'a'));
    EXPECT_TRUE(g_utf8_validate(log.data(), static_cast<gssize>(log.size()), nullptr));
    EXPECT_NE(log.find(std::string(c.capacity - 2, 'a') + " \n"), std::string::npos);
  }
}
