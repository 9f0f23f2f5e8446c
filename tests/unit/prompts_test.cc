// The prompt hooks: what lower layers get with and without installed
// hooks, and that the dialogs layer keeps an application's own hooks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "zapp/popups.h"
#include "zapp/prompts.h"
#include "zapp/shell.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Shared between the hooks and the tests, so a test that reads one of these must set it or clear
// it first.
std::string last_message, last_question;
int answer = 0;

void record_message(const char *text) { last_message = text; }
// Records the question and returns whatever `answer` holds, so each test chooses the reply the
// hook gives.
int record_question(const char *question) {
  last_question = question;
  return answer;
}

// Leaves the process-wide hooks as each test found them.
class PromptHooks : public testing::Test {
protected:
  // The hooks are process-wide, so they are saved here and put back in TearDown; without that, one
  // test's hooks would carry into the next.
  void SetUp() override { saved_ = installed_prompt_hooks(); }
  void TearDown() override { install_prompt_hooks(saved_); }
  prompt_hooks saved_{};
};

TEST_F(PromptHooks, WithoutHooksMessageGoesToXmessageAndQuestionIsNo) {
  install_prompt_hooks({nullptr, nullptr});
  StandIns standins;
  prompt_message("copy failed: %d", 7);
  EXPECT_THAT(standins.record(), HasSubstr("copy failed: 7"));
  EXPECT_EQ(prompt_yes_no("replace %s ?", "a"), 0);
  EXPECT_THAT(standins.record(), Not(HasSubstr("replace"))) << "a question is not a message";
}

TEST_F(PromptHooks, InstalledHooksGetTheFormattedTextAndGiveTheAnswer) {
  install_prompt_hooks({record_message, record_question});
  prompt_message("%s-%d", "x", 3);
  EXPECT_EQ(last_message, "x-3");
  // Any nonzero hook answer comes back as 1: 5 gives 1, while 0 stays 0.
  struct {
    int hook_answer, expected;
  } cases[] = {{0, 0}, {1, 1}, {5, 1}};
  for (auto c : cases) {
    answer = c.hook_answer;
    EXPECT_EQ(prompt_yes_no("replace %s ?", "f"), c.expected) << c.hook_answer;
    EXPECT_EQ(last_question, "replace f ?");
  }
}

TEST_F(PromptHooks, LongTextsAreCut) {
  install_prompt_hooks({record_message, record_question});
  std::string long_text(3000, 'a');
  prompt_message("%s", long_text.c_str());
  // From 3000 characters the message hook gets 999 and the question hook gets 499.
  EXPECT_EQ(last_message.size(), 999u);
  prompt_yes_no("%s", long_text.c_str());
  EXPECT_EQ(last_question.size(), 499u);
}

TEST_F(PromptHooks, ShellAckGoesThroughTheMessageHook) {
  // Only the message hook is set, because the "ack" option reports the command's failure as a
  // message.
  install_prompt_hooks({record_message, nullptr});
  last_message.clear();
  EXPECT_EQ(zshell("ack", "exit 2"), 2);
  // The expected text is what strerror gives on Linux for 2, the command's exit status.
  EXPECT_EQ(last_message, "No such file or directory");
}

TEST_F(PromptHooks, DialogPromptsKeepAnApplicationsOwnHooks) {
  install_prompt_hooks({record_message, record_question});
  // Hooks that are already set are left as they are.
  install_dialog_prompts();
  prompt_hooks now = installed_prompt_hooks();
  EXPECT_EQ(now.message, record_message);
  EXPECT_EQ(now.yes_no, record_question);

  install_prompt_hooks({nullptr, nullptr});
  // When both hooks are null, both get filled in.
  install_dialog_prompts();
  now = installed_prompt_hooks();
  EXPECT_NE(now.message, nullptr);
  EXPECT_NE(now.yes_no, nullptr);
}

}  // namespace
