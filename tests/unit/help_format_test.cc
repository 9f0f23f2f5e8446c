// Tests of the help-document reader: line kinds, markup removal and the
// byte positions of marked parts, links and topics, image names, the end
// of a document, the 199-byte pieces and the table limits.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zapp/viewers.h"

namespace {

// Records every window line the reader reports, as "kind|text".
struct RecordingSink : help_doc_sink {
  std::vector<std::string> lines;
  std::vector<int> numbers;
  void topic_line(int line, const char *text) override { add(line, std::string("T|") + text); }
  void text_line(int line, const char *shown) override { add(line, std::string("X|") + shown); }
  void image_line(int line, const std::vector<std::string> &names) override {
    std::string s = "I|";
    for (const std::string &n : names) s += "[" + n + "]";
    add(line, s);
  }
  void add(int line, const std::string &s) {
    numbers.push_back(line);
    lines.push_back(s);
  }
};

// Wraps the text in a read-only stdio stream with fmemopen, so help_doc_read gets the same FILE*
// it would get for a file on disk. The const_cast is needed only because of fmemopen's signature.
// The sink may be null: tests that only inspect the global tables pass none and still get
// help_read_ok.
help_read_status read_doc(const std::string &text, RecordingSink *sink = nullptr) {
  FILE *stream = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  // EXPECT_NE rather than ASSERT_NE, because gtest's ASSERT macros can only be used in functions
  // that return void.
  EXPECT_NE(stream, nullptr);
  help_read_status status = help_doc_read(stream, sink);
  // Only the stream is closed here; the topic, link and markup tables the reader filled are global
  // and outlive this call.
  fclose(stream);
  return status;
}

std::string spans(const std::vector<help_span> &table) {
  std::string s;
  for (const help_span &span : table)
    s += std::to_string(span.line) + ":" + std::to_string(span.position) + "+" + std::to_string(span.length) + " ";
  return s;
}

// Positions count bytes of the shown text, after the markup pairs are removed. "  Press " is 8
// bytes, so the bold "install" starts at 8 with length 7. "  Press install, then see " is 26
// bytes, so the link starts at 26. The EOF line ends the document, so "After the end" yields no
// window line.
TEST(HelpDocRead, ExampleDocument) {
  RecordingSink sink;
  ASSERT_EQ(read_doc("Installing\n"
                     "  Press \\binstall\\b, then see \\>Removing\\>.\n"
                     "  +image:install.png +image:done.png\n"
                     "Removing\n"
                     "EOF\n"
                     "After the end\n",
                     &sink),
            help_read_ok);
  // The image line is reported only by its names; its text is not shown.
  std::vector<std::string> expected = {"T|Installing", "X|  Press install, then see Removing.",
                                       "I|[install.png][done.png]", "T|Removing"};
  EXPECT_EQ(sink.lines, expected);
  // Window lines are numbered from 0 in reading order.
  EXPECT_EQ(sink.numbers, (std::vector<int>{0, 1, 2, 3}));

  ASSERT_EQ(help_topics.size(), 2u);
  EXPECT_EQ(help_topics[0].name, "Installing");
  EXPECT_EQ(help_topics[1].line, 3);
  EXPECT_EQ(spans(help_bolds), "1:8+7 ");
  ASSERT_EQ(help_links.size(), 1u);
  EXPECT_EQ(help_links[0].line, 1);
  EXPECT_EQ(help_links[0].position, 26);
  EXPECT_EQ(help_links[0].length, 8);
  EXPECT_EQ(help_links[0].text, "Removing");
  // Link targets are filled in only by help_resolve_links, which matches the link text to a topic
  // and stores that topic's window line, 3 here.
  help_resolve_links();
  EXPECT_EQ(help_links[0].target, 3);
}

struct MarkupCase {
  const char *line;       // one text line of a document
  const char *shown;      // what the window shows (before the added blank)
  const char *underlines; // spans() of help_underlines
  const char *bolds;      // spans() of help_bolds
  const char *links;      // "position+length=text " per link
};

class HelpMarkup : public testing::TestWithParam<MarkupCase> {};

// Each case is read as a one-line document, with a newline appended. The test checks the shown
// text and all three markup tables for that line.
TEST_P(HelpMarkup, ShownTextAndBytePositions) {
  const MarkupCase &c = GetParam();
  RecordingSink sink;
  ASSERT_EQ(read_doc(std::string(c.line) + "\n", &sink), help_read_ok);
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0], std::string("X|") + c.shown);
  EXPECT_EQ(spans(help_underlines), c.underlines);
  EXPECT_EQ(spans(help_bolds), c.bolds);
  std::string links;
  for (const help_link &l : help_links)
    links += std::to_string(l.position) + "+" + std::to_string(l.length) + "=" + l.text + " ";
  EXPECT_EQ(links, c.links);
}

// A part left open runs to the end of its line, so "open to the end" gives 2+15, while an open
// link is dropped. A bold inside a link gets the same 2+9 in both tables. In "  été " each é is
// two bytes, so x lands at byte 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpMarkup,
    testing::Values(
        MarkupCase{"  a \\bbold\\b word", "  a bold word", "", "0:4+4 ", ""},
        MarkupCase{"  \\_under\\_ and \\bbold\\b", "  under and bold", "0:2+5 ", "0:12+4 ", ""},
        MarkupCase{"  x\\\\y", "  xy", "", "", ""},                       // doubled backslash
        MarkupCase{"\\not a topic", "ot a topic", "", "", ""},            // "\n" is an unknown pair
        MarkupCase{"  ends with \\", "  ends with ", "", "", ""},          // lone final backslash
        MarkupCase{"  \\_open to the end", "  open to the end", "0:2+15 ", "", ""},
        MarkupCase{"  \\bopen", "  open", "", "0:2+4 ", ""},
        MarkupCase{"  \\>dangling link", "  dangling link", "", "", ""},   // open link dropped
        MarkupCase{"  go \\>Top\\> or \\>Bottom\\>", "  go Top or Bottom", "", "", "5+3=Top 12+6=Bottom "},
        MarkupCase{"  \\>\\bBold link\\b\\>", "  Bold link", "", "0:2+9 ", "2+9=Bold link "},
        MarkupCase{"  \xc3\xa9t\xc3\xa9 \\bx\\b", "  \xc3\xa9t\xc3\xa9 x", "", "0:8+1 ", ""},  // bytes, not characters
        MarkupCase{"  \\\xc3\xa9x", "  x", "", "", ""},                     // pair with a two-byte character
        MarkupCase{"  bad \xff byte", "  bad ? byte", "", "", ""},         // invalid UTF-8 replaced
        MarkupCase{"", "", "", "", ""}));

// The cases show which lines count as topics: a first byte that is a letter or '!' gives a topic.
// A blank, a tab, a backslash, an empty line or a byte above 0x7f gives text. A "+image:" anywhere
// in the line makes it an image line, even when the line would otherwise be a topic.
TEST(HelpDocRead, LineKinds) {
  struct {
    const char *line;
    help_line_kind kind;
  } cases[] = {
      {"Topic", help_line_topic},
      {"!bang", help_line_topic},
      {" text", help_line_text},
      {"", help_line_text},
      {"\tTab", help_line_text},
      {"\\backslash", help_line_text},
      {"\xc3\xa9t\xc3\xa9", help_line_text},  // first byte above 0x7f compares as negative
      {"Topic +image:a.png", help_line_image},
      {"  see +image:a.png", help_line_image},
  };
  for (const auto &c : cases) EXPECT_EQ(help_classify_line(c.line), c.kind) << c.line;
}

// Leading blanks after "+image:" are skipped and a name ends at the next blank. An empty tag still
// yields one empty name. Names are cut to 99 bytes, so 150 'n's come back as 99.
TEST(HelpDocRead, ImageNames) {
  using names = std::vector<std::string>;
  EXPECT_EQ(help_image_names("  see +image: a.png   +image:b.png  "), (names{"a.png", "b.png"}));
  EXPECT_EQ(help_image_names("+image:"), (names{""}));
  EXPECT_EQ(help_image_names("no images"), names{});
  std::string long_name(150, 'n');
  names got = help_image_names(("+image:" + long_name).c_str());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::string(99, 'n'));
}

// Only a line that begins with "EOF" ends the reading, even when more text follows on that line
// ("EOFmore"). Nothing after it becomes a window line or a topic, so the topic table stays empty.
TEST(HelpDocRead, EofLineEndsAtItsLineOnly) {
  std::string doc;
  for (int i = 0; i < 10; i++) doc += "  line " + std::to_string(i) + "\n";
  doc += "EOFmore\nLater topic\n  later text\n";
  RecordingSink sink;
  read_doc(doc, &sink);
  EXPECT_EQ(sink.lines.size(), 10u);
  EXPECT_EQ(sink.lines.back(), "X|  line 9");
  EXPECT_TRUE(help_topics.empty());
}

// A 250-byte line is delivered in a 199-byte piece and a 51-byte piece. Each piece is classified
// on its own, so both pieces are topics. Topic names keep only 49 bytes.
TEST(HelpDocRead, LongLinesContinueAsFurtherLines) {
  std::string doc = std::string(250, 'a') + "\n  next\n";
  RecordingSink sink;
  read_doc(doc, &sink);
  ASSERT_EQ(sink.lines.size(), 3u);
  EXPECT_EQ(sink.lines[0], "T|" + std::string(199, 'a'));
  EXPECT_EQ(sink.lines[1], "T|" + std::string(51, 'a'));
  EXPECT_EQ(sink.lines[2], "X|  next");
  ASSERT_EQ(help_topics.size(), 2u);
  EXPECT_EQ(help_topics[0].name, std::string(49, 'a'));
}

TEST(HelpDocRead, TopicNamesAndLookup) {
  read_doc("Getting started   \n  x\nInstalling\nINSTALLING again\ninstalling\n" +
           std::string(60, 'L') + "\n");
  ASSERT_EQ(help_topics.size(), 5u);
  EXPECT_EQ(help_topics[0].name, "Getting started");
  EXPECT_EQ(help_topics[4].name, std::string(49, 'L'));
  EXPECT_EQ(help_find_topic("installing"), 2);  // the first of the same name wins
  EXPECT_EQ(help_find_topic("GETTING STARTED"), 0);
  EXPECT_EQ(help_find_topic("missing"), -1);
}

TEST(HelpDocRead, LinksResolveIgnoringCaseOrLeadToTheStart) {
  read_doc("  \\>installing\\> \\>nowhere\\>\nIntro\nInstalling\n");
  testing::internal::CaptureStdout();
  help_resolve_links();
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_EQ(help_links.size(), 2u);
  EXPECT_EQ(help_links[0].target, 2);
  EXPECT_EQ(help_links[1].target, 0);
  EXPECT_EQ(log, "link topic not found: nowhere \n");
}

TEST(HelpDocRead, LinkWithInvalidUtf8FindsItsTopic) {
  read_doc("  intro\nCaf\xe9 \xff\n  see \\>caf\xe9 \xff\\>\n");
  testing::internal::CaptureStdout();
  help_resolve_links();
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_EQ(help_links.size(), 1u);
  EXPECT_EQ(help_links[0].target, 1);
  EXPECT_EQ(log, "");
}

// Each read empties all four global tables first; otherwise the topic, link, bold and underline
// from the first document would remain.
TEST(HelpDocRead, ReadingAgainReplacesTheTables) {
  read_doc("A\n  \\>A\\> \\bb\\b \\_u\\_\n");
  read_doc("  plain\n");
  EXPECT_TRUE(help_topics.empty());
  EXPECT_TRUE(help_links.empty());
  EXPECT_TRUE(help_bolds.empty());
  EXPECT_TRUE(help_underlines.empty());
}

// Words are split at blanks. A click on the blank just before a word selects that word (position
// 5). A blank at the start of the line or after another blank gives "". One trailing "." is
// dropped, and "x .." at position 3 keeps a single ".". A 199-byte word is returned, but a
// 200-byte word gives "".
TEST(HelpWordAt, WordsAroundAClick) {
  const char *line = "  see https://www.vimbra.org/a?b=1&c=2. or  mail";
  struct {
    int position;
    const char *word;
  } cases[] = {
      {10, "https://www.vimbra.org/a?b=1&c=2"},  // inside; the final "." is dropped
      {6, "https://www.vimbra.org/a?b=1&c=2"},   // first byte of the word
      {5, "https://www.vimbra.org/a?b=1&c=2"},   // the blank before it
      {3, "see"},
      {0, ""},                                   // a blank at the line's start
      {42, ""},                                  // between two blanks
      {47, "mail"},
      {48, "mail"},                              // just after the line's end
      {49, ""},                                  // beyond it
      {-1, ""},
  };
  for (const auto &c : cases) EXPECT_EQ(help_word_at(line, c.position), c.word) << c.position;
  EXPECT_EQ(help_word_at("first word", 2), "first");
  EXPECT_EQ(help_word_at("x ..", 3), ".");
  std::string long_word = "  " + std::string(199, 'h');
  EXPECT_EQ(help_word_at(long_word.c_str(), 5), std::string(199, 'h'));
  long_word += "h";
  EXPECT_EQ(help_word_at(long_word.c_str(), 5), "");
}

std::string repeat(const std::string &line, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += line;
  return s;
}

// help_topics stops at 1000 entries. A document with exactly 1000 topics would fill it, and the
// next topic line makes the read fail with help_read_too_many_topics, leaving 1000 entries stored.
TEST(HelpDocRead, TopicLimit) {
  EXPECT_EQ(read_doc(repeat("Topic\n", 999)), help_read_ok);
  EXPECT_EQ(help_topics.size(), 999u);
  EXPECT_EQ(read_doc(repeat("Topic\n", 1000) + repeat("More\n", 5)), help_read_too_many_topics);
  EXPECT_EQ(help_topics.size(), 1000u);
}

// Bold, underline and link parts each have their own table and limit. 999 parts that are closed by
// their pairs pass, while 1000 fail. The mixed document holds 2997 parts in total and still
// passes, so the limit is not shared across kinds.
TEST(HelpDocRead, MarkupLimitPerKind) {
  for (const char *part : {"  \\bb\\b\n", "  \\_u\\_\n", "  \\>l\\>\n"}) {
    EXPECT_EQ(read_doc(repeat(part, 999)), help_read_ok) << part;
    EXPECT_EQ(read_doc(repeat(part, 1000)), help_read_too_many_markups) << part;
  }
  // 999 parts of each kind together are within the limits
  EXPECT_EQ(read_doc(repeat("  \\bb\\b \\_u\\_ \\>l\\>\n", 999)), help_read_ok);
}

TEST(HelpDocRead, PartOpenAtLineEndIsCountedUpToTheLimit) {
  // the 1000th bold part ends with its line and is stored; the next pair of
  // any kind then reaches the limit
  std::string doc = repeat("  \\bb\\b\n", 999) + "  \\bopen\n";
  // The 1000th part is closed by the end of its line rather than by a pair, so it is stored
  // without failing.
  EXPECT_EQ(read_doc(doc), help_read_ok);
  EXPECT_EQ(help_bolds.size(), 1000u);
  EXPECT_EQ(read_doc(doc + "  \\_x\n"), help_read_too_many_markups);
}

}  // namespace
