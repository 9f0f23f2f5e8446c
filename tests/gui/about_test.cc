// The About dialog in-process: its widgets and texts, the release text made
// from the build date, the executable line, freeing on OK and window close,
// and the release query against a local HTTPS server that this test starts
// with its own certificate (wget is told to trust it through WGETRC).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e_driver.h"
#include "harness.h"
#include "https_server.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Returns the first live dialog in the global list whose title is "About vimbra-maps", or null
// when there is none.
zdialog *about_record() {
  for (int i = 0; i < zdialog_count; i++)
    if (strcmp(zdialog_list[i]->title, "About vimbra-maps") == 0) return zdialog_list[i];
  return nullptr;
}

std::string label(zdialog *zd, const char *name) {
  GtkWidget *w = zdialog_widget(zd, name);
  // A missing widget or one that is not a label yields a marker text naming it, so a failed
  // comparison shows which widget was wrong.
  return w && GTK_IS_LABEL(w) ? gtk_label_get_text(GTK_LABEL(w)) : "<no label " + std::string(name) + ">";
}

class About : public testing::Test {
protected:
  // Member initialisers run before SetUp, so these hold the globals' values from before the test,
  // and TearDown puts them back.
  const char *saved_build_date = build_date;
  std::string saved_installed_exe = installed_exe;
  char *saved_exe_path = exe_path;

  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no X display";
    strcpy(app_name, "vimbra-maps");
    strcpy(app_name_release, "vimbra-maps-1.7");
  }

  void TearDown() override {
    while (zdialog *zd = about_record()) zdialog_free(&zd);
    build_date = saved_build_date;
    // snprintf copies the saved path into the fixed buffer, cutting it to the buffer's size.
    snprintf(installed_exe, sizeof installed_exe, "%s", saved_installed_exe.c_str());
    exe_path = saved_exe_path;
    // Running the main loop briefly lets the freed windows be processed before the next test.
    ui_run_for(0.05);
  }

  // Opens the dialog and waits until it is on screen.
  zdialog *open() {
    about_dialog();
    // The new dialog is found by its title in the dialog list, then the test waits until its
    // window is mapped.
    zdialog *zd = about_record();
    EXPECT_NE(zd, nullptr);
    if (!zd) return nullptr;
    bool shown = ui_run_until([&] { return zd->window && gtk_widget_get_mapped(zd->window); });
    EXPECT_TRUE(shown) << "About window not shown";
    return zd;
  }
};

TEST_F(About, ShowsItsWidgetsInOrder) {
  zdialog *zd = open();
  ASSERT_NE(zd, nullptr);
  struct {
    const char *type, *name, *parent;
  } expected[] = {{"hbox", "hbirel", "dialog"},      {"label", "labir1", "hbirel"},
                  {"label", "labir2", "hbirel"},     {"hbox", "hbcrel", "dialog"},
                  {"label", "labcr1", "hbcrel"},     {"button", "query", "hbcrel"},
                  {"label", "labcr2", "hbcrel"},     {"hbox", "hbcontact", "dialog"},
                  {"label", "labcontact", "hbcontact"}, {"label", "contact", "hbcontact"},
                  {"hbox", "hbexe", "dialog"},       {"label", "labexe1", "hbexe"},
                  {"label", "labexe2", "hbexe"}};
  // The checked entries start at index 1, and after the last expected one the list must end with a
  // null type.
  int i = 1;
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(zd->widgets[i].type, nullptr);
    EXPECT_STREQ(zd->widgets[i].type, e.type);
    EXPECT_STREQ(zd->widgets[i].name, e.name);
    EXPECT_STREQ(zd->widgets[i].parent_name, e.parent);
    i++;
  }
  EXPECT_EQ(zd->widgets[i].type, nullptr);
  EXPECT_EQ(label(zd, "labir1"), "installed release:");
  EXPECT_EQ(label(zd, "labcr1"), std::string("latest release (") + release_host + "):");
  // The latest-release text stays empty until Query is pressed.
  EXPECT_EQ(label(zd, "labcr2"), "");
  EXPECT_EQ(label(zd, "labcontact"), "contact:");
  EXPECT_EQ(label(zd, "contact"), contact_address);
  EXPECT_EQ(label(zd, "labexe1"), "executable:");
  EXPECT_NE(ui_find_button(zd->window, "Query"), nullptr);
  EXPECT_NE(ui_find_button(zd->window, "OK"), nullptr);
  // The About dialog is not modal, so several can be open at once.
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(zd->window)));
}

// The build day is padded to two digits, so a day of 6 shows as 06, and two blanks separate the
// release name from the date.
TEST_F(About, ReleaseTextIsNameAndBuildDayWithTwoDigitDay) {
  struct {
    const char *date, *shown;
  } cases[] = {{"Jul 16 2022 12:00:00", "vimbra-maps-1.7  Jul 16 2022"},
               {"Jul  6 2022 12:00:00", "vimbra-maps-1.7  Jul 06 2022"},
               {"Dec 31 2030 23:59:59", "vimbra-maps-1.7  Dec 31 2030"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.date);
    build_date = c.date;
    zdialog *zd = open();
    ASSERT_NE(zd, nullptr);
    EXPECT_EQ(label(zd, "labir2"), c.shown);
    zdialog_free(&zd);
  }
}

TEST_F(About, ExecutableIsTheInstalledCopyWhenThereIsOne) {
  static char running[] = "/opt/image/usr/bin/vimbra-maps";
  exe_path = running;
  struct {
    const char *installed, *shown;
  } cases[] = {{"/home/ann/.local/bin/vimbra-maps-1.7-x86_64.AppImage",
                "/home/ann/.local/bin/vimbra-maps-1.7-x86_64.AppImage"},
               {"", "/opt/image/usr/bin/vimbra-maps"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shown);
    snprintf(installed_exe, sizeof installed_exe, "%s", c.installed);
    zdialog *zd = open();
    ASSERT_NE(zd, nullptr);
    EXPECT_EQ(label(zd, "labexe2"), c.shown);
    zdialog_free(&zd);
  }
}

TEST_F(About, OkAndWindowCloseFreeTheDialog) {
  for (bool by_ok : {true, false}) {
    SCOPED_TRACE(by_ok ? "OK" : "window close");
    int before = zdialog_count;
    zdialog *zd = open();
    ASSERT_NE(zd, nullptr);
    if (by_ok)
      ui_click(ui_find_button(zd->window, "OK"));
    else
      ui_wm_close(GTK_WINDOW(zd->window));
    UI_WAIT_FOR(about_record() == nullptr);
    // Both ways of closing free the dialog's record, bringing zdialog_count back to its value
    // before opening.
    EXPECT_EQ(zdialog_count, before);
    EXPECT_EQ(ui_find_window("About vimbra-maps"), nullptr);
  }
}

TEST_F(About, SeveralDialogsLiveOnTheirOwn) {
  zdialog *first = open();
  about_dialog();
  int open_ones = 0;
  for (int i = 0; i < zdialog_count; i++) open_ones += strcmp(zdialog_list[i]->title, "About vimbra-maps") == 0;
  EXPECT_EQ(open_ones, 2);
  ASSERT_NE(first, nullptr);
  ui_click(ui_find_button(first->window, "OK"));
  // zdialog_valid_quiet reports whether the pointer still refers to a live dialog, so this waits
  // until the first one is freed.
  UI_WAIT_FOR(!zdialog_valid_quiet(first));
  EXPECT_NE(about_record(), nullptr) << "closing one About dialog closed the other";
}

// ---- Release query ---------------------------------------------------------------

// A local HTTPS server serving the current-release document of the test;
// release_host points at it for the test's duration.
class ReleaseQuery : public About {
protected:
  LocalHttpsServer server;
  // Captured when the fixture is built, before serve() or nobody_listens() point release_host at
  // this test's server.
  const char *saved_host = release_host;
  std::string host;
  std::string saved_wgetrc;
  bool had_wgetrc = false;

  void SetUp() override {
    About::SetUp();
    // When About::SetUp failed, for instance with no display, nothing more is set up.
    if (HasFatalFailure()) return;
    ASSERT_EQ(server.error(), "");
    // Any WGETRC already set is kept so TearDown can restore it, and unset otherwise.
    if (const char *w = getenv("WGETRC")) had_wgetrc = true, saved_wgetrc = w;
    setenv("WGETRC", server.wgetrc().c_str(), 1);
  }

  void TearDown() override {
    server.stop();
    release_host = saved_host;
    if (had_wgetrc)
      setenv("WGETRC", saved_wgetrc.c_str(), 1);
    else
      unsetenv("WGETRC");
    About::TearDown();
  }

  // Starts the server with `document` as /vimbra-maps/current-release.
  void serve(const std::string &document) {
    server.put("vimbra-maps/current-release", document);
    ASSERT_TRUE(server.start()) << server.output();
    host = server.address();
    // release_host points into host's buffer, so host must not change while the dialog may still
    // use it; TearDown restores the saved pointer.
    release_host = host.c_str();
  }

  void nobody_listens() {
    // A free loopback port has nobody listening, so the query's connection is refused.
    host = "127.0.0.1:" + std::to_string(free_loopback_port());
    release_host = host.c_str();
  }

  // Presses Query in a new About dialog; returns what labcr2 then shows and
  // the log of the query.
  std::pair<std::string, std::string> query(zdialog **out = nullptr) {
    zdialog *zd = open();
    if (!zd) return {};
    // Stdout is captured around the click so the query's log line can be checked.
    testing::internal::CaptureStdout();
    ui_click(ui_find_button(zd->window, "Query"));
    // Waits up to 30 seconds for labcr2 to show anything, which is the query's answer.
    bool answered = ui_run_until([&] { return !label(zd, "labcr2").empty(); }, 30);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(answered) << log;
    // After answering, the Query button and its "query" widget are both gone.
    EXPECT_EQ(ui_find_button(zd->window, "Query"), nullptr) << "the Query button is still there";
    EXPECT_EQ(zdialog_widget(zd, "query"), nullptr);
    if (out) *out = zd;
    return {label(zd, "labcr2"), log};
  }
};

TEST_F(ReleaseQuery, ShowsTheFirstLineOfTheDocumentTrimmed) {
  struct {
    std::string document, shown;
  } cases[] = {{"vimbra-maps-1.9\n", "vimbra-maps-1.9"},
               {"vimbra-maps-2.0   \t\r\nreleased in spring\n", "vimbra-maps-2.0"},
               {std::string(120, 'a') + "\n", std::string(79, 'a')},
               {std::string(78, 'b') + "  c\n", std::string(78, 'b')}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shown);
    serve(c.document);  // a fresh server each time
    auto [shown, log] = query();
    EXPECT_EQ(shown, c.shown);
    EXPECT_THAT(log, HasSubstr("current release: " + c.shown + " \n"));
    while (zdialog *zd = about_record()) zdialog_free(&zd);
  }
}

TEST_F(ReleaseQuery, NothingListeningGivesNoResponse) {
  nobody_listens();
  auto [shown, log] = query();
  EXPECT_EQ(shown, "NO RESPONSE");
  EXPECT_THAT(log, HasSubstr("current release: NO RESPONSE \n"));
}

TEST_F(ReleaseQuery, EmptyDocumentGivesNoResponse) {
  // An empty document is answered like no connection at all.
  serve("");
  auto [shown, log] = query();
  EXPECT_EQ(shown, "NO RESPONSE");
}

TEST_F(ReleaseQuery, RunsOncePerDialog) {
  serve("vimbra-maps-1.9\n");
  zdialog *zd = nullptr;
  auto first = query(&zd);
  ASSERT_EQ(first.first, "vimbra-maps-1.9");
  // a "query" event posted after the button is gone asks nothing
  testing::internal::CaptureStdout();
  // The posted event arrives after the button is gone, so neither the log nor the label may
  // change.
  zdialog_post_event(zd, "query");
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, Not(HasSubstr("current release")));
  EXPECT_EQ(label(zd, "labcr2"), "vimbra-maps-1.9");
}

}  // namespace
