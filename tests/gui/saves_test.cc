// Every save of the library on a full disk and in a read-only folder: the
// failure is reported as the save's contract says and the old file is
// still there, whole, with no temporary file left beside it. And the
// settings loader, which needs a dialog, refusing special files.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <string>
#include <thread>

#include "harness.h"
#include "message_answerer.h"
#include "ui_driver.h"
#include "zapp/dialog.h"
#include "zapp/popups.h"
#include "zapp/process.h"
#include "zapp/replace.h"
#include "zapp/textwin.h"
#include "zapp/zlist.h"

namespace {

const std::string old_content = "old contents, three sets\n";

// The mount namespace of the calling (main) thread only becomes private:
// the tmpfs mounts below are invisible to the rest of the machine and to
// the other threads of this process, none of which touch these folders.
bool private_mounts() {
  static const bool ok = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return ok;
}

// Fills the file system of `folder` until no byte is left.
void fill_up(const std::string &folder) {
  FILE *f = fopen((folder + "/filler").c_str(), "w");
  if (!f) return;
  std::string block(4096, 'f');
  while (fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0) {
  }
  fclose(f);
}

int entries_in(const std::string &folder) {
  int n = 0;
  DIR *dir = opendir(folder.c_str());
  if (!dir) return -1;
  while (dirent *e = readdir(dir))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) n++;
  closedir(dir);
  return n;
}

// Points home_folder somewhere else while it lives.
class HomeFolder {
public:
  explicit HomeFolder(const std::string &folder) : saved_(home_folder) {
    snprintf(home_folder, sizeof home_folder, "%s", folder.c_str());
  }
  ~HomeFolder() { snprintf(home_folder, sizeof home_folder, "%s", saved_.c_str()); }

private:
  std::string saved_;
};

class Saves : public testing::Test {
protected:
  void SetUp() override {
    if (!ui_init()) GTEST_SKIP() << "no display";
    install_dialog_prompts();
  }
};

struct SaveCase {
  const char *what;
  const char *file;  // below the folder the save writes in
  // Runs the save of `file` in home folder `folder`; true when it reported
  // the failure as its contract says.
  std::function<bool(const std::string &folder, const std::string &file)> fails;
};

enum class Trouble { full_disk, read_only_folder };

TEST_F(Saves, FailedSaveReportsAndKeepsTheOldFile) {
  TempDir source;
  write_file(source / "zdialog_inputs", "zdialog == demo \n1 \nname == value \n\n");
  write_file(source / "zdialog_geometry", "demo dialog || 10.0 20.0 300 200 \n");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  textwin_append(view, 0, "%s", "a text to save\nwith two lines\n");

  const SaveCase cases[] = {
      {"zlist_save", "list",
       [](const std::string &, const std::string &file) {
         zlist *list = zlist_create(0);
         zlist_add_end(list, "a string", 0);
         int rc = zlist_save(list, file.c_str());
         zlist_destroy(list);
         return rc == ENOSPC || rc == EROFS || rc == EACCES;
       }},
      {"zdialog_inputs", "zdialog_inputs",
       [&](const std::string &folder, const std::string &) {
         {
           HomeFolder home(source.path());
           if (zdialog_inputs("load") != 1) return false;
         }
         HomeFolder home(folder);
         return zdialog_inputs("save") == 0;
       }},
      {"zdialog_geometry", "zdialog_geometry",
       [&](const std::string &folder, const std::string &) {
         {
           HomeFolder home(source.path());
           if (zdialog_geometry("load") != 1) return false;
         }
         HomeFolder home(folder);
         return zdialog_geometry("save") == 0;
       }},
      {"zdialog_save_last_used", "settings/last-used",
       [](const std::string &folder, const std::string &) {
         zdialog *zd = zdialog_new("saved settings", nullptr, "OK", nullptr);
         zdialog_add_widget(zd, "zentry", "name", "dialog", "a value");
         HomeFolder home(folder);
         int rc = zdialog_save_last_used(zd, nullptr, "settings");
         zdialog_free(&zd);
         return rc != 0;
       }},
      {"file_replace_strings", "replaced",
       [](const std::string &, const std::string &file) {
         return file_replace_strings(file.c_str(), "old", "new", nullptr) == replace_write_failed;
       }},
      {"textwin_save_file", "text",
       [&](const std::string &, const std::string &file) {
         MessageAnswerer ok;
         textwin_save_file(view, file.c_str());
         return ok.texts.size() == 1 &&
                (ok.texts[0] == "file close error" || ok.texts[0] == "cannot open file " + file);
       }},
  };

  for (Trouble trouble : {Trouble::full_disk, Trouble::read_only_folder}) {
    const char *trouble_name = trouble == Trouble::full_disk ? "full disk" : "read-only folder";
    if (trouble == Trouble::full_disk && !private_mounts()) {
      printf("skipped: a full disk needs root and a private mount namespace\n");
      continue;
    }
    for (const SaveCase &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " on a " + trouble_name);
      TempDir dir;
      chmod(dir.path().c_str(), 0755);
      std::string folder = dir / "home";
      mkdir(folder.c_str(), 0755);
      bool mounted = private_mounts();
      if (mounted) {
        ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k"), 0) << strerror(errno);
      }

      std::string file = folder + "/" + c.file;
      std::string file_folder = file.substr(0, file.rfind('/'));
      mkdir(file_folder.c_str(), 0755);
      write_file(file, old_content);
      if (trouble == Trouble::full_disk) {
        fill_up(file_folder);
      } else if (mounted) {
        ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
      } else {
        chmod(file_folder.c_str(), 0555);
      }
      int entries = entries_in(file_folder);

      EXPECT_TRUE(c.fails(folder, file)) << "the failure was not reported";
      EXPECT_EQ(read_file(file), old_content);
      EXPECT_EQ(entries_in(file_folder), entries) << "a temporary file was left";

      chmod(file_folder.c_str(), 0755);
      if (mounted) umount2(folder.c_str(), MNT_DETACH);
    }
  }
  gtk_widget_destroy(window);
}

// The last-used settings file as a folder, /dev/zero or a FIFO without a
// writer: refused with a message box. Should the open block on the FIFO
// after all, a guard opens it for writing after ten seconds, so the load
// returns and the test fails instead of hanging.
TEST_F(Saves, SettingsLoaderRefusesSpecialFiles) {
  for (const char *kind : {"folder", "/dev/zero", "fifo"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    HomeFolder home(dir.path());
    mkdir((dir / "settings").c_str(), 0755);
    std::string path = dir / "settings/last-used";
    int made = !strcmp(kind, "folder")      ? mkdir(path.c_str(), 0755)
               : !strcmp(kind, "/dev/zero") ? symlink("/dev/zero", path.c_str())
                                            : mkfifo(path.c_str(), 0600);
    ASSERT_EQ(made, 0);
    std::atomic<bool> done{false}, guard_opened{false};
    std::thread guard([&] {
      for (int i = 0; i < 100 && !done; i++) usleep(100000);
      if (done || strcmp(kind, "fifo")) return;
      int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        guard_opened = true;
        close(fd);
      }
    });
    zdialog *zd = zdialog_new("loaded settings", nullptr, "OK", nullptr);
    zdialog_add_widget(zd, "zentry", "name", "dialog", "before");
    int rc;
    {
      MessageAnswerer ok;
      rc = zdialog_load_last_used(zd, nullptr, "settings");
      EXPECT_EQ(ok.texts.size(), 1u);
    }
    done = true;
    guard.join();
    EXPECT_FALSE(guard_opened) << "the open blocked on the FIFO";
    EXPECT_NE(rc, 0);
    EXPECT_STREQ(zdialog_get(zd, "name"), "before");
    zdialog_free(&zd);
  }
}

}  // namespace
