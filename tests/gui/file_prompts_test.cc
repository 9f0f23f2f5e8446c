// The file utilities' questions and messages in real message boxes: a
// record file with a line too long, and a folder created after the user
// presses "Yes" (or left alone after "No").

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "harness.h"
#include "message_answerer.h"
#include "ui_driver.h"
#include "zapp/files.h"
#include "zapp/popups.h"

namespace {

class FilePrompts : public testing::Test {
protected:
  void SetUp() override {
    if (!ui_init()) GTEST_SKIP() << "no display";
    install_dialog_prompts();
  }
};

TEST_F(FilePrompts, RecordTooLongIsShownInAMessageBox) {
  TempDir dir;
  std::string path = dir / "records";
  write_file(path, "short\n" + std::string(1200, 'x') + "\n");
  MessageAnswerer ok;
  char **records = nullptr;
  EXPECT_EQ(readfile(path.c_str(), records), -1);
  EXPECT_EQ(records, nullptr);
  ASSERT_EQ(ok.texts.size(), 1u);
  EXPECT_EQ(ok.texts[0], "readfile() record too long " + path);
}

TEST_F(FilePrompts, FolderIsCreatedOnlyAfterYes) {
  TempDir dir;
  std::string folder = dir / "a b/c";
  {
    MessageAnswerer no("YN", "No");
    EXPECT_EQ(check_create_folder(folder.c_str()), 2);
    ASSERT_EQ(no.texts.size(), 1u);
    EXPECT_EQ(no.texts[0], "create folder? \n " + folder);
    EXPECT_FALSE(path_exists(folder));
  }
  MessageAnswerer yes("YN", "Yes");
  EXPECT_EQ(check_create_folder(folder.c_str()), 0);
  EXPECT_EQ(yes.texts.size(), 1u);
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
