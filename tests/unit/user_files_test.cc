// Readers of files a user can name refuse what is not a regular file: a
// folder, /dev/zero (which never ends) and a FIFO without a writer (whose
// open would block). Each reader runs in a child with a time limit, so a
// reader that spins or blocks fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "harness.h"
#include "zapp/dialog.h"
#include "zapp/files.h"
#include "zapp/process.h"
#include "zapp/prompts.h"
#include "zapp/replace.h"
#include "zapp/zlist.h"

namespace {

struct Reader {
  const char *what;
  const char *file;  // name the reader looks for in the home folder
  // Reads home_folder/file; true when the reader reported its load failure.
  std::function<bool(const std::string &path)> refuses;
};

TEST(UserFiles, ReadersRefuseWhatIsNotARegularFile) {
  const Reader readers[] = {
      {"zlist_load", "list", [](const std::string &path) { return zlist_load(path.c_str()) == nullptr; }},
      {"readfile", "records",
       [](const std::string &path) {
         char **records = nullptr;
         return readfile(path.c_str(), records) == -1 && !records;
       }},
      {"zdialog_inputs", "zdialog_inputs", [](const std::string &) { return zdialog_inputs("load") == 0; }},
      {"zdialog_geometry", "zdialog_geometry", [](const std::string &) { return zdialog_geometry("load") == 0; }},
      {"file_replace_strings", "text",
       [](const std::string &path) { return file_replace_strings(path.c_str(), "a", "b", nullptr) == replace_unreadable; }},
      {"open_regular_file", "any", [](const std::string &path) { return open_regular_file(path.c_str()) == nullptr; }},
  };
  enum Kind { folder, endless_device, fifo };
  for (Kind kind : {folder, endless_device, fifo}) {
    const char *kind_name = kind == folder ? "a folder" : kind == endless_device ? "/dev/zero" : "a FIFO";
    for (const Reader &reader : readers) {
      SCOPED_TRACE(std::string(reader.what) + " of " + kind_name);
      TempDir home;
      std::string path = home / reader.file;
      int made = kind == folder           ? mkdir(path.c_str(), 0755)
                 : kind == endless_device ? symlink("/dev/zero", path.c_str())
                                          : mkfifo(path.c_str(), 0600);
      ASSERT_EQ(made, 0);
      ChildResult r = run_in_child(
          [&] {
            install_prompt_hooks({[](const char *) {}, nullptr});  // no message program
            snprintf(home_folder, sizeof home_folder, "%s", home.path().c_str());
            _exit(reader.refuses(path) ? 0 : 1);
          },
          20);
      EXPECT_FALSE(r.timed_out) << "the reader hung";
      EXPECT_TRUE(r.exited && r.status == 0) << "not refused: " << r.status << r.output;
    }
  }
}

}  // namespace
