// Tests of the log, text-file and web-page viewers: where documents are
// looked for, compressed and plain text files in command popups, the log
// file view, the browser chosen once per process with the address as one
// word, and font metrics of widgets.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/popup_text.h"
#include "zapp/shell.h"
#include "zapp/viewers.h"

namespace {

// Searches the global dialog table in order for an exact title match. It returns null when no open
// dialog has that title, which is how tests show that a popup was never opened.
zdialog *live_dialog(const std::string &title) {
  for (int i = 0; i < zdialog_count; i++)
    if (title == zdialog_list[i]->title) return zdialog_list[i];
  return nullptr;
}

// Copies line n of a popup's text into a std::string and releases the returned buffer with
// zmem_free. "<null>" stands for a line that could not be read, so a failed comparison still
// prints a readable value.
std::string line(zdialog *zd, int n) {
  char *text = popup_text_line_text(zd, n, 1);
  if (!text) return "<null>";
  std::string out = text;
  zmem_free(text);
  return out;
}

// ---- locate_doc_file -----------------------------------------------------------

class LocateDocFile : public testing::Test {
protected:
  // Points the three global folders at a fresh temporary tree. "doc/extras" holds a file that only
  // the "doc" key should reach, and "other" is reachable only through a key that names its
  // absolute path.
  void SetUp() override {
    snprintf(doc_folder, sizeof doc_folder, "%s", (dir_ / "doc").c_str());
    snprintf(data_folder, sizeof data_folder, "%s", (dir_ / "data").c_str());
    snprintf(home_folder, sizeof home_folder, "%s", (dir_ / "home").c_str());
    for (const char *folder : {"doc", "doc/extras", "data", "home", "other"})
      ASSERT_EQ(system(("mkdir -p " + shell_quote(dir_ / folder)).c_str()), 0);
    write_file(dir_ / "doc/in-doc", "x");
    write_file(dir_ / "doc/extras/in-extras", "x");
    write_file(dir_ / "data/in-data", "x");
    write_file(dir_ / "home/in-home", "x");
    write_file(dir_ / "other/in-other", "x");
  }
  TempDir dir_;
};

TEST_F(LocateDocFile, KeysChooseTheFolder) {
  // For example, if the temporary folder is "/tmp/x", the key is "tmp/x/other", and the expected
  // path puts the leading slash back.
  std::string other_key = (dir_ / "other").substr(1);  // an absolute folder named without its "/"
  struct {
    std::string key, name;
    int result;
    std::string path;
  } cases[] = {
      {"doc", "in-doc", 0, dir_ / "doc/in-doc"},
      {"doc", "in-extras", 0, dir_ / "doc/extras/in-extras"},
      {"data", "in-data", 0, dir_ / "data/in-data"},
      {"user", "in-home", 0, dir_ / "home/in-home"},
      {other_key, "in-other", 0, dir_ / "other/in-other"},
      {"data", "in-extras", 1, ""},  // extras only for "doc"
      {"doc", "in-data", 1, ""},
      {"user", "missing", 1, ""},
  };
  // Each case checks the return code (0 found, 1 not found). Only on success does it compare the
  // full path written into the 200-byte buffer.
  for (const auto &c : cases) {
    char path[200] = "";
    EXPECT_EQ(locate_doc_file(c.key.c_str(), c.name.c_str(), path), c.result) << c.key << " " << c.name;
    if (c.result == 0) {
      EXPECT_EQ(std::string(path), c.path);
    }
  }
}

TEST_F(LocateDocFile, PathThatDoesNotFitIsNotLookedFor) {
  // doc folder + "/guide-long-name" needs more than 199 bytes; cut to 199
  // it would name "guide-lo", which exists
  std::string folder = dir_ / "d";
  // Pads the folder name to exactly 190 bytes. Folder plus "/guide-long-name" is then 206 bytes,
  // while folder plus "/guide-lo" is 199, the most a 200-byte buffer holds with its terminator.
  folder += std::string(190 - folder.size(), 'd');
  ASSERT_EQ(system(("mkdir -p " + shell_quote(folder)).c_str()), 0);
  write_file(folder + "/guide-lo", "another file");
  snprintf(doc_folder, sizeof doc_folder, "%s", folder.c_str());
  char path[200] = "";
  EXPECT_EQ(locate_doc_file("doc", "guide-long-name", path), 1) << path;
  EXPECT_EQ(locate_doc_file("doc", "guide-lo", path), 0) << "a path that fits is still found";
}

// ---- show_text_file and show_log_file -------------------------------------------

class TextViewers : public testing::Test {
protected:
  // A display is needed because the viewers open GTK popups. The doc folder's name holds a quote,
  // so every expected command title has to quote it.
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no display";
    snprintf(doc_folder, sizeof doc_folder, "%s", doc_.c_str());
    snprintf(home_folder, sizeof home_folder, "%s", dir_.path().c_str());
    ASSERT_EQ(system(("mkdir -p " + shell_quote(doc_)).c_str()), 0);
  }
  // Walks the dialog table from the last entry down, which works whether or not zdialog_free
  // removes entries from the table. It then runs the event loop briefly so destroyed windows are
  // processed before the next test.
  void TearDown() override {
    for (int i = zdialog_count - 1; i >= 0; i--) {
      zdialog *zd = zdialog_list[i];
      zdialog_free(zd);
    }
    ui_run_for(0.05);
  }

  // Writes the file in the doc folder and compresses it in place, so name.gz or name.bz2 replaces
  // it. -f lets the program overwrite a compressed file left from earlier.
  void compress(const char *program, const std::string &name, const std::string &content) {
    write_file(doc_ + "/" + name, content);
    ASSERT_EQ(system((std::string(program) + " -f " + shell_quote(doc_ + "/" + name)).c_str()), 0);
  }

  TempDir dir_;
  TempHome home_;
  // Declared after dir_ because members are initialised in declaration order, and this one uses
  // dir_.
  std::string doc_ = dir_ / "it's doc";  // a quote in the folder's name
};

TEST_F(TextViewers, GzipFormWinsOverThePlainFile) {
  // The plain file is written after compressing, so both forms exist side by side. The expected
  // title shows that the .gz form is read through zcat, and that the dialog's title is the command
  // line itself.
  compress("gzip", "notes", "from the gzip file\nsecond\n");
  write_file(doc_ + "/notes", "plain\n");
  EXPECT_EQ(show_text_file("doc", "notes", nullptr), 0);
  std::string title = "zcat " + shell_quote(doc_ + "/notes.gz");
  zdialog *zd = live_dialog(title);
  ASSERT_NE(zd, nullptr) << title;
  EXPECT_EQ(line(zd, 0), "from the gzip file");
  EXPECT_EQ(line(zd, 1), "second");
}

TEST_F(TextViewers, Bzip2AndPlainForms) {
  compress("bzip2", "packed", "from bzip2\n");
  EXPECT_EQ(show_text_file("doc", "packed", nullptr), 0);
  zdialog *zd = live_dialog("bzcat " + shell_quote(doc_ + "/packed.bz2"));
  ASSERT_NE(zd, nullptr);
  EXPECT_EQ(line(zd, 0), "from bzip2");

  std::string name(35, 'n');
  write_file(doc_ + "/" + name, "long name\n");
  // The 35-byte name plus a suffix still opens the 35-byte file, which shows that only the first
  // 35 bytes of the name are used.
  EXPECT_EQ(show_text_file("doc", (name + "-cut-off").c_str(), nullptr), 0);  // its first 35 bytes
  zd = live_dialog("cat " + shell_quote(doc_ + "/" + name));
  ASSERT_NE(zd, nullptr);
  EXPECT_EQ(line(zd, 0), "long name");
}

TEST_F(TextViewers, LongTextIsShownFromTheTop) {
  std::string text;
  for (int i = 0; i < 300; i++) text += "line " + std::to_string(i) + "\n";
  write_file(doc_ + "/long", text);
  show_text_file("doc", "long", nullptr);
  zdialog *zd = live_dialog("cat " + shell_quote(doc_ + "/long"));
  ASSERT_NE(zd, nullptr);
  int top = -1, bottom = -1;
  // The comma expression refreshes top and bottom before testing top, and UI_WAIT_FOR retries it
  // while the event loop runs.
  UI_WAIT_FOR((popup_text_visible_lines(zd, top, bottom), top == 0));
}

TEST_F(TextViewers, MissingFileShowsAMessage) {
  std::string shown;
  // Static because the timer callback is a captureless lambda converted to a C function pointer,
  // so it cannot capture shown.
  static std::string *seen;
  seen = &shown;
  // Every 20 ms the timer looks for a mapped "ACK" box, which appears while show_text_file is
  // still running. Returning TRUE keeps polling; once it finds the box it records the label's
  // text, presses OK and returns FALSE so the timer is removed.
  guint timer = g_timeout_add(20, [](gpointer) -> gboolean {
    GtkWindow *box = ui_find_window("ACK");
    if (!box || !gtk_widget_get_mapped(GTK_WIDGET(box))) return TRUE;
    GtkWidget *label = ui_find_label(GTK_WIDGET(box), "file not found", true);
    *seen = label ? gtk_label_get_text(GTK_LABEL(label)) : "?";
    gtk_button_clicked(GTK_BUTTON(ui_find_button(GTK_WIDGET(box), "OK")));
    return FALSE;
  }, nullptr);
  EXPECT_EQ(show_text_file("doc", "nothing", nullptr), 0);
  // If the box never appeared, the timer is still installed; removing it here stops it firing
  // during a later test.
  if (shown.empty()) g_source_remove(timer);
  EXPECT_EQ(shown, "file not found: doc nothing");
  EXPECT_EQ(live_dialog("cat " + shell_quote(doc_ + "/nothing")), nullptr);
}

TEST_F(TextViewers, LogFileShowsEverythingWrittenSoFarAtItsEnd) {
  std::string logfile = dir_ / "logfile";
  FILE *log = fopen(logfile.c_str(), "a");
  ASSERT_NE(log, nullptr);
  for (int i = 0; i < 200; i++) fprintf(log, "log line %d\n", i);  // still in the stream's buffer
  EXPECT_EQ(show_log_file(nullptr), 0);
  fclose(log);
  zdialog *zd = live_dialog("cat " + shell_quote(logfile));
  ASSERT_NE(zd, nullptr);
  EXPECT_EQ(line(zd, 199), "log line 199");
  int top = -1, bottom = -1;
  // The view must reach the last line, and top above 0 shows it is scrolled to the end rather than
  // fitting everything.
  UI_WAIT_FOR((popup_text_visible_lines(zd, top, bottom), bottom >= 199));
  EXPECT_GT(top, 0);
}

// Folders whose names a careless command line would split, expand or run,
// and one long enough that the quoted command passes 199 bytes: the popup
// shows the file's own text and nothing else runs ("pwned" would appear in
// the working folder).
TEST_F(TextViewers, AwkwardFolderNamesShowTheRightFile) {
  // 190 bytes of folder: "/guide" still fits a 199-byte path
  const std::string long_name = "it's " + std::string(190 - 5 - (dir_ / "").size(), 'l');
  // Names a shell would treat as command substitution, a command separator, a line break or an
  // option. long_name is sized so the whole folder path is 190 bytes, leaving room for "/guide"
  // (196 bytes in all).
  const std::string names[] = {"$(touch pwned)", "`touch pwned`", "a; touch pwned", "line\nend", "-rf", long_name};
  TempDir work;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // Runs inside a fresh working folder, so a "pwned" file created by any command would be caught
  // by the check at the end.
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  for (const std::string &name : names) {
    std::string folder = dir_ / name, why = "folder \"" + name + "\"";
    // "--" stops mkdir from reading "-rf" as options.
    ASSERT_EQ(system(("mkdir -p -- " + shell_quote(folder)).c_str()), 0) << why;
    write_file(folder + "/guide", "the guide\n");
    write_file(folder + "/logfile", "the log\n");
    snprintf(doc_folder, sizeof doc_folder, "%s", folder.c_str());
    snprintf(home_folder, sizeof home_folder, "%s", folder.c_str());
    // Confirms the folder name was stored in doc_folder in full and within 190 bytes before the
    // viewers are exercised.
    ASSERT_EQ(std::string(doc_folder), folder) << why;
    ASSERT_LE(folder.size(), 190u) << why;

    EXPECT_EQ(show_text_file("doc", "guide", nullptr), 0) << why;
    zdialog *zd = live_dialog("cat " + shell_quote(folder + "/guide"));
    ASSERT_NE(zd, nullptr) << why;
    EXPECT_EQ(line(zd, 0), "the guide") << why;

    EXPECT_EQ(show_log_file(nullptr), 0) << why;
    zd = live_dialog("cat " + shell_quote(folder + "/logfile"));
    ASSERT_NE(zd, nullptr) << why;
    EXPECT_EQ(line(zd, 0), "the log") << why;
  }
  EXPECT_FALSE(path_exists(work / "pwned"));
  ASSERT_EQ(chdir(here), 0);
}

// ---- open_web_page -----------------------------------------------------------------

// A PATH of one private folder holding a recording "which", the stand-in
// message program and the browsers named in `browsers`; each open_web_page
// run happens in a child process, since the browser is chosen once per
// process.
class WebPage : public testing::Test {
protected:
  void SetUp() override {
    record_ = dir_ / "record";
    // The record file sits in the same private folder. Each lookup and each program run appends
    // one line to it, in the order they happen.
    write_file(record_, "");
    char *which = g_find_program_in_path("which");
    char *base = g_find_program_in_path("basename");
    ASSERT_TRUE(which && base);
    // The wrapper appends "which [name]" to the file named by STANDIN_RECORD, then runs the real
    // which with the same arguments, so lookups still succeed or fail as usual.
    write_file(bin_ + "/which", std::string("#!/bin/sh\nprintf 'which [%s]\\n' \"$1\" >> \"$STANDIN_RECORD\"\nexec ") +
                                    which + " \"$@\"\n");
    ASSERT_EQ(chmod((bin_ + "/which").c_str(), 0755), 0);
    ASSERT_EQ(symlink(base, (bin_ + "/basename").c_str()), 0);
    g_free(which);
    g_free(base);
    add("xmessage");
  }

  void add(const char *program) {
    // Links the program of that name from ZAPP_TEST_STANDINS into the private PATH. The expected
    // records show each one writes its name followed by its bracketed arguments.
    ASSERT_EQ(symlink((std::string(ZAPP_TEST_STANDINS) + "/" + program).c_str(), (bin_ + "/" + program).c_str()), 0);
  }

  // Runs `body` in a child with the private PATH; returns the record once
  // `expected_lines` lines are in it (the browser starts in the background).
  std::string run(const std::function<void()> &body, size_t expected_lines) {
    std::string bin = bin_, record = record_;
    ChildResult r = run_in_child([&] {
      main_thread_set = false;  // no GTK here: message boxes use the message program
      setenv("PATH", bin.c_str(), 1);
      setenv("STANDIN_RECORD", record.c_str(), 1);
      body();
    });
    // The child must exit normally with status 0; its output is printed if it does not.
    EXPECT_TRUE(r.exited && r.status == 0) << r.output;
    std::string text;
    // Polls up to 500 times, 10 ms apart (about five seconds), until the record has expected_lines
    // lines, since the browser writes its line from the background.
    for (int i = 0; i < 500; i++) {
      text = read_file(record_);
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= expected_lines) break;
      usleep(10000);
    }
    return text;
  }

  TempDir dir_;
  std::string bin_ = dir_.path();
  std::string record_;
};

TEST_F(WebPage, FirstBrowserFoundGetsTheWholeAddress) {
  add("firefox");
  add("xdg-open");
  // The address holds "?", "&" and a quote, yet arrives as one unchanged argument. Once firefox is
  // found, no later program is looked up.
  std::string record = run([] { open_web_page("https://www.vimbra.org/a?b=1&c=it's"); }, 2);
  EXPECT_EQ(record, "which [firefox]\nfirefox [https://www.vimbra.org/a?b=1&c=it's]\n");
}

TEST_F(WebPage, ChromiumOpensANewWindow) {
  add("chromium-browser");
  // With only chromium-browser installed, the lookups follow the fixed order. The path with a
  // space stays a single argument after --new-window.
  std::string record = run([] { open_web_page("/usr/share/doc/x y/index.html"); }, 3);
  EXPECT_EQ(record, "which [firefox]\nwhich [chromium-browser]\n"
                    "chromium-browser [--new-window] [/usr/share/doc/x y/index.html]\n");
}

TEST_F(WebPage, BrowserIsChosenOncePerProcess) {
  std::string bin = bin_;
  std::string record = run([&] {
    open_web_page("https://first");
    // a browser installed now is not looked for again
    std::string firefox = bin + "/firefox";
    // _exit ends the child with a nonzero status that run reports, without running exit handlers
    // or test teardown inside the child.
    if (symlink((std::string(ZAPP_TEST_STANDINS) + "/firefox").c_str(), firefox.c_str()) != 0) _exit(5);
    open_web_page("https://second");
  }, 5);
  // Three lookups happen only for the first call. Each call then shows one message, so the firefox
  // linked in between is never found.
  EXPECT_EQ(record, "which [firefox]\nwhich [chromium-browser]\nwhich [xdg-open]\n"
                    "xmessage [-font] [-*-*-*-*-*--*-200-*-*-*-*-*-*] [-center] [ html file reader not found ]\n"
                    "xmessage [-font] [-*-*-*-*-*--*-200-*-*-*-*-*-*] [-center] [ html file reader not found ]\n");
}

// ---- widget_font_metrics ---------------------------------------------------------

TEST(WidgetFontMetrics, FollowsTheWidgetsFont) {
  ASSERT_TRUE(ui_init()) << "no display";
  GtkCssProvider *css = gtk_css_provider_new();
  // Label classes with 10px and 30px fonts, added at user priority so they take precedence over
  // the theme.
  gtk_css_provider_load_from_data(css, "label.small { font: 10px Sans; } label.big { font: 30px Sans; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_USER);
  GtkWidget *small = gtk_label_new("x"), *big = gtk_label_new("x");
  gtk_style_context_add_class(gtk_widget_get_style_context(small), "small");
  gtk_style_context_add_class(gtk_widget_get_style_context(big), "big");
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(box), small);
  gtk_container_add(GTK_CONTAINER(box), big);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  // Gives the window time to be realised and styled before its metrics are read.
  ui_run_for(0.1);

  int sw = 0, sh = 0, bw = 0, bh = 0;
  ASSERT_EQ(widget_font_metrics(small, sw, sh), 0);
  ASSERT_EQ(widget_font_metrics(big, bw, bh), 0);
  EXPECT_GT(sw, 0);
  EXPECT_GT(sh, sw);
  // The big font is three times the small one; the 2x to 4x+4 bounds allow for rounding and line
  // spacing.
  EXPECT_GE(bh, 2 * sh);  // three times the font size, about three times the height
  EXPECT_GE(bw, 2 * sw);
  EXPECT_LE(bh, 4 * sh + 4);
  gtk_widget_destroy(window);
  // Removes the provider from the screen so later tests see the default styles.
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css));
  g_object_unref(css);
}

}  // namespace
