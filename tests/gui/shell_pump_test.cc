// The event pump used while the main thread waits: pump_ui_events' n-th
// call rule, pumping_sleep, zshell keeping windows alive, and the font
// settings derived at start-up.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "ui_driver.h"
#include "zapp/process.h"
#include "zapp/shell.h"
#include "zapp/threads.h"

namespace {

class Pump : public testing::Test {
protected:
  void SetUp() override {
    if (!ui_init()) GTEST_SKIP() << "no display";
    ui_run_for(0.05);
  }
};

gboolean count_once(gpointer data) {
  ++*static_cast<int *>(data);
  return G_SOURCE_REMOVE;
}

// Each of the nine iterations queues one counting idle and calls pump_ui_events(3), so the
// expected vector shows that only every third call runs the loop. For example, calls 1 and 2 leave
// ran at 0, and call 3 dispatches all three queued idles at once, giving 3.
TEST_F(Pump, EveryNthCallProcessesEvents) {
  int ran = 0;
  std::vector<int> seen;
  for (int call = 1; call <= 9; call++) {
    g_idle_add(count_once, &ran);
    pump_ui_events(3);
    seen.push_back(ran);
  }
  // pending idles run on the 3rd, 6th and 9th call, all at once
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 3, 3, 3, 6, 6, 6, 9}));
  // With an argument of 0 the pump runs on this very call: the tenth idle is dispatched at once
  // and ran reaches 10.
  g_idle_add(count_once, &ran);
  pump_ui_events(0);
  EXPECT_EQ(ran, 10);
}

// The idle is queued from the main thread. A pump called on another thread must leave it pending
// (ran stays 0), and only the next main-thread call dispatches it.
TEST_F(Pump, OtherThreadsNeverTouchGtk) {
  int ran = 0;
  g_idle_add(count_once, &ran);
  std::thread([] { pump_ui_events(0); }).join();
  EXPECT_EQ(ran, 0);
  pump_ui_events(0);
  EXPECT_EQ(ran, 1);
}

// Returns G_SOURCE_CONTINUE, so the timeout keeps firing every interval until g_source_remove;
// each firing adds one to the counter.
gboolean tick(gpointer data) {
  ++*static_cast<int *>(data);
  return G_SOURCE_CONTINUE;
}

TEST_F(Pump, LongShellCommandKeepsMainLoopAlive) {
  int ticks = 0;
  // The 20 ms timer could fire about 75 times in the pumped part of the command. Requiring only
  // more than 5 tolerates coarse pumping while still proving the loop ran during zshell.
  guint id = g_timeout_add(20, tick, &ticks);
  EXPECT_EQ(zshell(nullptr, "sleep 2.5"), 0);
  g_source_remove(id);
  // the first second is waited without events, the rest with them
  EXPECT_GT(ticks, 5);

  ticks = 0;
  id = g_timeout_add(20, tick, &ticks);
  // Half a second at 20 ms allows up to 25 ticks; more than 3 is enough to show pumping_sleep
  // dispatches events rather than blocking.
  pumping_sleep(0.5f);
  g_source_remove(id);
  EXPECT_GT(ticks, 3);
}

// In this table the bold font is the first word plus "bold" and the size, and the mono size is one
// less than the given size (11 gives "mono 10"). Sizes 5 and 30 are accepted and 4 and 31 are
// rejected, as are a three-word family and a name without a size.
TEST_F(Pump, FontNamesDeriveTheFourFonts) {
  struct Case {
    const char *name;
    bool accepted;
    const char *bold;
    const char *mono;
    int size;
  } cases[] = {
      {"DejaVu Sans 11", true, "DejaVu bold 11", "mono 10", 11},
      {"Ubuntu 5", true, "Ubuntu bold 5", "mono 4", 5},
      {"Ubuntu 30", true, "Ubuntu bold 30", "mono 29", 30},
      // two words within their limits but longer than 47 bytes together
      {"Abcdefghijklmnopqrstuvwxyzabcdef Ghijklmnopqrstuvwxyzabcdefgh 12", true,
       "Abcdefghijklmnopqrstuvwxyzabcdef bold 12", "mono 11", 12},
      {"Ubuntu 4", false, nullptr, nullptr, 0},
      {"Ubuntu 31", false, nullptr, nullptr, 0},
      {"Noto Sans Mono 10", false, nullptr, nullptr, 0},
      {"nosize", false, nullptr, nullptr, 0},
  };
  for (const auto &c : cases) {
    // Every case starts from "sans 10", so a rejected name can be checked against a known prior
    // font and size 10.
    set_ui_fonts("sans 10");
    // Stdout is captured because a rejected name prints "cannot set font: <name> " with a trailing
    // space and newline, while an accepted one prints nothing.
    testing::internal::CaptureStdout();
    set_ui_fonts(c.name);
    std::string log = testing::internal::GetCapturedStdout();
    if (c.accepted) {
      EXPECT_EQ(log, "") << c.name;
      EXPECT_STREQ(ui_font, c.name);
      EXPECT_STREQ(ui_bold_font, c.bold);
      EXPECT_STREQ(mono_font, c.mono);
      // c.mono + 5 skips the "mono " prefix and leaves only the size, so "mono 10" expects a mono
      // bold font of "mono bold 10".
      EXPECT_EQ(std::string(mono_bold_font), std::string("mono bold ") + (c.mono + 5));
      EXPECT_EQ(ui_font_size, c.size);
      gchar *font = nullptr;
      // The GTK settings object must carry the accepted name too; g_object_get hands back a newly
      // allocated string, which is freed with g_free.
      g_object_get(gtk_settings, "gtk-font-name", &font, nullptr);
      EXPECT_STREQ(font, c.name);
      g_free(font);
    } else {
      EXPECT_EQ(log, std::string("cannot set font: ") + c.name + " \n");
      EXPECT_STREQ(ui_font, "sans 10") << c.name;
      EXPECT_EQ(ui_font_size, 10);
    }
  }
}

TEST_F(Pump, OverlongFontWordsStayInBounds) {
  // The 200-byte single word is far longer than the font arrays. The test only requires that each
  // stored string ends inside its array, so the font is not checked here.
  std::string name = std::string(200, 'W') + " 12";
  set_ui_fonts(name.c_str());
  EXPECT_LT(strlen(ui_bold_font), sizeof ui_bold_font);
  EXPECT_LT(strlen(ui_font), sizeof ui_font);
}

}  // namespace
