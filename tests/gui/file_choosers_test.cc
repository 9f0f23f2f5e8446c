// File choosers driven under an X server: one file, several files, a name
// proposed for saving in a folder that does not exist, folders, the hidden
// files button, accepting with nothing selected, Escape, and the misuse of
// the single-path form.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/choosers.h"
#include "zapp/runtime.h"

namespace {

// Plays one step per timer tick on the window titled `title` while it is
// mapped, so that each button press is answered by the chooser's own run
// loop before the next one comes (a chooser runs its loop again after the
// hidden button and after an empty accept).
class Steps {
public:
  using Step = std::function<void(GtkWindow *)>;
  Steps(const char *title, std::vector<Step> steps) : title_(title), steps_(std::move(steps)) {
    deadline_ = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    source_ = g_timeout_add(200, tick, this);
  }
  ~Steps() {
    if (source_) g_source_remove(source_);
  }
  size_t done() const { return next_; }

private:
  static gboolean tick(gpointer data) {
    auto *self = static_cast<Steps *>(data);
    GtkWindow *w = ui_find_window(self->title_);
    if (w && gtk_widget_get_mapped(GTK_WIDGET(w)) && self->next_ < self->steps_.size()) {
      self->steps_[self->next_++](w);
    }
    if (self->next_ == self->steps_.size() || g_get_monotonic_time() > self->deadline_) {
      self->source_ = 0;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }
  const char *title_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  gint64 deadline_;
  guint source_;
};

void click(GtkWindow *w, const char *label) {
  GtkWidget *b = ui_find_button(GTK_WIDGET(w), label);
  ASSERT_NE(b, nullptr) << label;
  ui_click(b);
}

// Selects `paths` in the chooser and waits until GTK reports them selected
// (folders load asynchronously).
void select(GtkWindow *w, const std::vector<std::string> &paths) {
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(w);
  auto selected = [chooser](const std::string &path) {
    GSList *s = gtk_file_chooser_get_filenames(chooser);
    bool found = false;
    for (GSList *n = s; n; n = n->next) found = found || path == static_cast<char *>(n->data);
    g_slist_free_full(s, g_free);
    return found;
  };
  // one at a time: a selection made before the folder has loaded is
  // replaced by the next one
  for (const std::string &p : paths) {
    ui_run_until(
        [&] {
          if (!selected(p)) gtk_file_chooser_select_filename(chooser, p.c_str());
          return selected(p);
        },
        10);
  }
}

// The chooser's current folder once it has been set.
std::string current_folder(GtkWindow *w) {
  GtkFileChooser *c = GTK_FILE_CHOOSER(w);
  ui_run_until(
      [&] {
        char *f = gtk_file_chooser_get_current_folder(c);
        g_free(f);
        return f != nullptr;
      },
      5);
  char *f = gtk_file_chooser_get_current_folder(c);
  std::string folder = f ? f : "";
  g_free(f);
  return folder;
}

// Selects every entry of the chooser's file list as a user does: focus on
// the list, then Ctrl+A; waits until `count` paths are selected.
void select_all(GtkWindow *w, size_t count) {
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(w);
  auto selected = [chooser] {
    GSList *s = gtk_file_chooser_get_filenames(chooser);
    size_t n = g_slist_length(s);
    g_slist_free_full(s, g_free);
    return n;
  };
  GtkWidget *list = nullptr;
  ui_run_until(
      [&] {
        list = ui_find_widget(GTK_WIDGET(w), [](GtkWidget *x) {
          return GTK_IS_TREE_VIEW(x) && gtk_widget_get_mapped(x) &&
                 gtk_tree_view_get_model(GTK_TREE_VIEW(x)) &&
                 gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(x)), nullptr) > 0 &&
                 gtk_tree_view_get_n_columns(GTK_TREE_VIEW(x)) > 1;
        });
        return list != nullptr;
      },
      10);
  ASSERT_NE(list, nullptr) << "no file list";
  gtk_widget_grab_focus(list);
  ui_key(list, GDK_KEY_a, GDK_CONTROL_MASK);
  ui_run_until([&] { return selected() == count; }, 10);
}

std::vector<std::string> take(char **paths) {
  std::vector<std::string> out;
  for (int i = 0; paths && paths[i]; i++) {
    out.push_back(paths[i]);
    zmem_free(paths[i]);
  }
  zmem_free(paths);
  return out;
}

class Choosers : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no X display";
    for (const char *name : {"a.txt", "b.txt", "c.txt", ".secret"}) write_file(dir_ / name, name);
  }
  void TearDown() override {
    ui_run_for(0.1);
    EXPECT_EQ(ui_find_window("pick"), nullptr) << "a chooser was left behind";
  }
  TempDir dir_;
};

TEST_F(Choosers, OneFileFromTheInitialPath) {
  Steps steps("pick", {[&](GtkWindow *w) {
                EXPECT_NE(ui_find_button(GTK_WIDGET(w), "Cancel"), nullptr);
                EXPECT_EQ(ui_find_button(GTK_WIDGET(w), "hidden"), nullptr) << "no hidden button unasked";
                select(w, {dir_ / "b.txt"});
                click(w, "choose file");
              }});
  char *path = zgetfile("pick", nullptr, "file", (dir_ / "b.txt").c_str(), 0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), dir_ / "b.txt");
  zmem_free(path);
}

TEST_F(Choosers, ThreeFilesEndWithANullEntry) {
  Steps steps("pick", {[&](GtkWindow *w) {
                select_all(w, 3);  // the hidden file is not listed
                click(w, "choose files");
              }});
  std::vector<std::string> paths = take(zgetfiles("pick", nullptr, "files", dir_.path().c_str(), 0));
  EXPECT_EQ(paths, (std::vector<std::string>{dir_ / "a.txt", dir_ / "b.txt", dir_ / "c.txt"}));
}

TEST_F(Choosers, SaveProposesTheNameOfAMissingFile) {
  std::string proposed, folder;
  Steps steps("pick", {[&](GtkWindow *w) {
                GtkFileChooser *c = GTK_FILE_CHOOSER(w);
                char *name = gtk_file_chooser_get_current_name(c);
                proposed = name ? name : "";
                g_free(name);
                folder = current_folder(w);
                click(w, "Save");
              }});
  char *path = zgetfile("pick", nullptr, "save", (dir_ / "new.txt").c_str(), 0);
  EXPECT_EQ(proposed, "new.txt");
  EXPECT_EQ(folder, dir_.path());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), dir_ / "new.txt");
  zmem_free(path);

  // in a folder that does not exist the name is still proposed
  Steps again("pick", {[&](GtkWindow *w) {
                char *name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(w));
                proposed = name ? name : "";
                g_free(name);
                click(w, "Cancel");
              }});
  EXPECT_EQ(zgetfile("pick", nullptr, "save", (dir_ / "missing/sub/out.png").c_str(), 0), nullptr);
  EXPECT_EQ(proposed, "out.png");
}

TEST_F(Choosers, ExistingFolderIsOpenedAndFoldersChosen) {
  TempDir parent;
  ASSERT_EQ(mkdir((parent / "one").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((parent / "two").c_str(), 0755), 0);
  std::string folder;
  Steps steps("pick", {[&](GtkWindow *w) {
                folder = current_folder(w);
                select_all(w, 2);
                click(w, "choose folders");
              }});
  std::vector<std::string> paths = take(zgetfiles("pick", nullptr, "folders", parent.path().c_str(), 0));
  EXPECT_EQ(folder, parent.path());
  EXPECT_EQ(paths, (std::vector<std::string>{parent / "one", parent / "two"}));
}

TEST_F(Choosers, HiddenButtonTogglesAndEmptyAcceptKeepsTheDialog) {
  std::vector<bool> shown;
  auto record = [&](GtkWindow *w) { shown.push_back(gtk_file_chooser_get_show_hidden(GTK_FILE_CHOOSER(w))); };
  Steps steps("pick", {
                          [&](GtkWindow *w) {
                            record(w);
                            click(w, "hidden");
                          },
                          [&](GtkWindow *w) {
                            record(w);
                            click(w, "hidden");
                          },
                          [&](GtkWindow *w) {
                            record(w);
                            gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(w));
                            click(w, "choose file");  // nothing selected: the dialog stays
                          },
                          [&](GtkWindow *w) { click(w, "Cancel"); },
                      });
  EXPECT_EQ(zgetfiles("pick", nullptr, "file", dir_.path().c_str(), 1), nullptr);
  EXPECT_EQ(steps.done(), 4u) << "the dialog must stay for every step";
  EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));
}

TEST_F(Choosers, EscapeReturnsNullAndLeavesNoDialog) {
  Steps steps("pick", {[&](GtkWindow *w) { ui_key(GTK_WIDGET(w), GDK_KEY_Escape); }});
  EXPECT_EQ(zgetfiles("pick", nullptr, "files", dir_.path().c_str(), 1), nullptr);
  EXPECT_EQ(steps.done(), 1u);
}

TEST_F(Choosers, SelectFolderDialog) {
  Steps steps("pick", {[&](GtkWindow *w) {
                select(w, {dir_.path()});
                click(w, "Open");
              }});
  char *folder = select_folder_dialog("pick", nullptr, dir_.path().c_str());
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(std::string(folder), dir_.path());
  zmem_free(folder);
}

TEST(ChooserMisuse, UnknownActionsEndTheProcess) {
  struct Case {
    std::function<void()> call;
    const char *message;
  } cases[] = {
      {[] { zgetfile("t", nullptr, "files", nullptr, 0); }, "zgetfile() call error: files"},
      {[] { zgetfiles("t", nullptr, "pictures", nullptr, 0); }, "zgetfiles() call error: pictures"},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(ended_through_zappcrash(crash_in_child(c.call), c.message));
  }
}

}  // namespace
