// Tests of the help-document audit: exact link checks, link lengths,
// images, lines after "EOF", the line and topic limits, and the shipped
// user guide, which must audit without errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string>

#include "harness.h"
#include "zapp/app.h"
#include "zapp/viewers.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// SetUp points the global data_folder and image_folder at this test's temporary folder, so
// help_doc_audit reads "doc" and its images from there. shown.png is a real 4x4 PNG, so image
// lines naming it load.
class HelpAudit : public testing::Test {
protected:
  void SetUp() override {
    snprintf(data_folder, sizeof data_folder, "%s", dir_.path().c_str());
    snprintf(image_folder, sizeof image_folder, "%s", dir_.path().c_str());
    GdkPixbuf *image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
    gdk_pixbuf_fill(image, 0x336699ff);
    // The PNG is asserted because every image expectation depends on it existing.
    ASSERT_TRUE(gdk_pixbuf_save(image, (dir_ / "shown.png").c_str(), "png", nullptr, nullptr));
    g_object_unref(image);
  }

  // Audits `text` as the document "doc" and returns what the audit printed.
  ChildResult audit(const std::string &text) {
    write_file(dir_ / "doc", text);
    // The audit runs in a child so its printed output is captured, and a fatal exit at a limit
    // does not end the test process.
    return run_in_child([] { help_doc_audit("doc"); });
  }

  TempDir dir_;
};

TEST_F(HelpAudit, CleanDocumentHasNoErrors) {
  // Lines starting with a non-blank are topics and indented lines are text. The image line checks
  // both "+image:name" and "+image: name".
  ChildResult r = audit("Installing\n"
                        "  Press \\binstall\\b, then see \\>Removing\\> and \\>Installing\\>.\n"
                        "  +image:shown.png +image: shown.png \n"
                        "Removing\n"
                        "  back to \\>Installing\\>\n");
  ASSERT_TRUE(r.exited) << r.output;
  // The output is compared in full, so any extra line fails the test.
  EXPECT_EQ(r.output, "\n*** audit docfile doc *** \n 0 errors \n");
}

TEST_F(HelpAudit, LinkInOtherCaseIsAnError) {
  ChildResult r = audit("Installing\n  see \\>installing\\> here\n");
  // Links are matched case-sensitively: "installing" does not name "Installing".
  EXPECT_EQ(r.output, "\n*** audit docfile doc *** \nbad topic, line 1: installing \n 1 errors \n");
}

TEST_F(HelpAudit, LinkOfBadLengthEndsTheLine) {
  std::string long_link(51, 'x');
  ChildResult r = audit("Topic\n"
                        "  \\>T\\> rest \\>nowhere\\>\n"
                        "  \\>" + long_link + "\\> tail\n"
                        "  \\>" + std::string(50, 'y') + "\\>\n");
  // Line numbers start at 0 on the first line. A link of length 1 or 51 is reported from its start
  // to the end of the line, so one bad link hides any later link on that line. A 50-character link
  // is parsed and only reported as missing.
  EXPECT_EQ(r.output, "\n*** audit docfile doc *** \n"
                      "bad topic, line 1: T\\> rest \\>nowhere\\> \n"
                      "bad topic, line 2: " + long_link + "\\> tail \n"
                      "bad topic, line 3: " + std::string(50, 'y') + " \n"
                      " 3 errors \n");
}

TEST_F(HelpAudit, MarkupInsideLinkIsComparedAsWritten) {
  // The \b markup inside the link is compared unconverted, so it does not match "Removing".
  ChildResult r = audit("Removing\n  \\>\\bRemoving\\b\\>\n");
  EXPECT_THAT(r.output, HasSubstr("bad topic, line 1: \\bRemoving\\b \n"));
  EXPECT_THAT(r.output, HasSubstr(" 1 errors \n"));
}

TEST_F(HelpAudit, BackslashLineCountsAsTopic) {
  // A line starting with a backslash is still a topic, and the link must repeat the backslash.
  ChildResult r = audit("\\odd heading\n  see \\>\\odd heading\\>\n");
  EXPECT_THAT(r.output, HasSubstr(" 0 errors \n"));
}

TEST_F(HelpAudit, LinesAfterEofAreAudited) {
  ChildResult r = audit("Topic\n  \\>Topic\\>\nEOF\n  \\>Gone\\>\n");
  EXPECT_THAT(r.output, HasSubstr("bad topic, line 3: Gone \n"));
  EXPECT_THAT(r.output, HasSubstr(" 1 errors \n"));
}

TEST_F(HelpAudit, MissingImagesAreCounted) {
  // Each image that cannot load is one error; the shown one adds none.
  ChildResult r = audit("Pictures\n  +image:shown.png +image: missing.png +image:also-missing.png\n");
  EXPECT_THAT(r.output, HasSubstr("cannot load image file: missing.png \n"));
  EXPECT_THAT(r.output, HasSubstr("cannot load image file: also-missing.png \n"));
  EXPECT_THAT(r.output, HasSubstr(" 2 errors \n"));
}

TEST_F(HelpAudit, UnreadableDocumentIsLogged) {
  ChildResult r = run_in_child([] { help_doc_audit("absent"); });
  ASSERT_TRUE(r.exited);
  // An unreadable document gives the path and the system's error text, with no trailing newline
  // and no error count.
  EXPECT_EQ(r.output, "\n*** audit docfile absent *** \n" + dir_ / "absent" + " No such file or directory");
}

std::string repeat(const std::string &line, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += line;
  return s;
}

TEST_F(HelpAudit, LineLimit) {
  ChildResult ok = audit(repeat("  text\n", 9999));
  EXPECT_TRUE(ok.exited && ok.status == 0) << ok.output;
  EXPECT_THAT(ok.output, HasSubstr(" 0 errors \n"));

  // 9999 lines pass and 10000 end the audit fatally, printing the limit message but no error
  // count.
  ChildResult fatal = audit(repeat("  text\n", 10000));
  EXPECT_TRUE(fatal.exited && fatal.status == kExitFatal);
  EXPECT_THAT(fatal.output, HasSubstr("exceed LMAX text recs"));
  EXPECT_THAT(fatal.output, Not(HasSubstr("errors")));
}

TEST_F(HelpAudit, TopicLimit) {
  ChildResult ok = audit(repeat("Topic\n", 999));
  EXPECT_THAT(ok.output, HasSubstr(" 0 errors \n"));
  // 999 topics pass; the 1000th is fatal.
  ChildResult fatal = audit(repeat("Topic\n", 1000));
  EXPECT_TRUE(fatal.exited && fatal.status == kExitFatal);
  EXPECT_THAT(fatal.output, HasSubstr("exceed TMAX topics"));
}

// Topics are told by the first byte alone, so image lines starting above a
// blank name topics too: they count toward the limit and links may name them.
TEST_F(HelpAudit, ImageLineStartingAboveABlankNamesATopic) {
  // The link names only the 49 H's, so the topic name also stops before the space. At 49 it stays
  // within the 50-character link limit.
  std::string heading(49, 'H');  // the name is cut before "+image:"
  ChildResult linked = audit(heading + " +image:shown.png\n  see \\>" + heading + "\\>\n");
  EXPECT_THAT(linked.output, HasSubstr(" 0 errors \n"));

  // Lines that hold only an image start with '+', so each one counts as a topic.
  ChildResult fatal = audit(repeat("+image:shown.png\n", 1000));
  EXPECT_TRUE(fatal.exited && fatal.status == kExitFatal);
  EXPECT_THAT(fatal.output, HasSubstr("exceed TMAX topics"));
}

TEST(HelpAuditUserGuide, ShippedGuideHasNoErrors) {
  // The real guide and images are read from the source tree, with no fixture folder.
  snprintf(data_folder, sizeof data_folder, "%s/data/maps", ZAPP_SOURCE_DIR);
  snprintf(image_folder, sizeof image_folder, "%s/data/images", ZAPP_SOURCE_DIR);
  ChildResult r = run_in_child([] { help_doc_audit("userguide"); });
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_THAT(r.output, HasSubstr("\n 0 errors \n"));
  EXPECT_THAT(r.output, Not(HasSubstr("bad topic")));
  EXPECT_THAT(r.output, Not(HasSubstr("cannot load")));
}

// A click on a web address opens the word under it, only a final "." is
// dropped: an address in the guide must not end in other punctuation.
TEST(HelpAuditUserGuide, WebAddressesOpenAsWritten) {
  std::string guide = read_file(std::string(ZAPP_SOURCE_DIR) + "/data/maps/userguide");
  ASSERT_FALSE(guide.empty());
  int addresses = 0;
  size_t start = 0;
  for (size_t end; (end = guide.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = guide.substr(start, end - start);
    for (size_t at = line.find("http"); at != std::string::npos; at = line.find("http", at + 1)) {
      // "http" counts only at the start of a line or after a space, so it must begin a word.
      if (at > 0 && line[at - 1] != ' ') continue;
      // help_word_at gives the word a click at that column would open.
      std::string word = help_word_at(line.c_str(), static_cast<int>(at));
      addresses++;
      ASSERT_FALSE(word.empty()) << line;
      // Any other last character, such as ")" or ",", would become part of the opened address.
      EXPECT_TRUE(g_ascii_isalnum(word.back()) || word.back() == '/') << "opens \"" << word << "\"";
    }
  }
  // This keeps the check from passing when the scan finds no address at all.
  EXPECT_GT(addresses, 0);
}

}  // namespace
