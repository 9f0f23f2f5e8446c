// The help viewer's fatal paths, each in a child process that starts GTK
// itself: a missing document, 1000 topics, 1000 underlined, bold or link
// parts. The documents just below the limits still open.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/viewers.h"
#include "viewers/help_viewer_internal.h"

namespace {

std::string repeat(const std::string &line, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += line;
  return s;
}

class HelpLimits : public testing::Test {
protected:
  // Shows `text` as the document "doc" in a child process; the child ends
  // with status 3 when the window opened without ending the process.
  ChildResult show(const std::string &text) {
    write_file(dir_ / "doc", text);
    std::string folder = dir_.path();
    return run_in_child([folder] {
      snprintf(data_folder, sizeof data_folder, "%s", folder.c_str());
      snprintf(image_folder, sizeof image_folder, "%s", folder.c_str());
      if (!ui_init()) _exit(2);
      show_help_doc(nullptr, "doc", nullptr);
      _exit(zdialog_valid_quiet(help_window, "doc") ? 3 : 4);
    });
  }

  TempDir dir_;
  TempHome home_;
};

TEST_F(HelpLimits, MissingDocumentEndsTheProcess) {
  ChildResult r = run_in_child([] {
    snprintf(data_folder, sizeof data_folder, "%s", "/nonexistent-folder");
    show_help_doc(nullptr, "userguide", nullptr);
    _exit(3);
  });
  EXPECT_TRUE(ended_through_zexit(r, "/nonexistent-folder/userguide No such file or directory "));
}

TEST_F(HelpLimits, TopicLimit) {
  ChildResult ok = show(repeat("Topic\n", 999));
  EXPECT_TRUE(ok.exited && ok.status == 3) << ok.output;
  ChildResult fatal = show(repeat("Topic\n", 1000));
  EXPECT_TRUE(ended_through_zexit(fatal, "exceed 1000 topics "));
}

TEST_F(HelpLimits, MarkupLimitOfEachKind) {
  for (const char *part : {"  \\bbold\\b\n", "  \\_under\\_\n", "  \\>link\\>\n"}) {
    ChildResult ok = show("link\n" + repeat(part, 999));
    EXPECT_TRUE(ok.exited && ok.status == 3) << part << ok.output;
    ChildResult fatal = show(repeat(part, 1000));
    EXPECT_TRUE(ended_through_zexit(fatal, "exceed 1000 markups ")) << part;
  }
}

}  // namespace
