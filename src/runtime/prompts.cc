// The prompt hooks: questions and messages from the lower layers, answered
// by whatever the dialogs layer installed, or by the runtime's fallbacks
// (xmessage for a message, a logged "no" for a question).

#include "zapp/prompts.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<void (*)(const char *)> message_hook{nullptr};
std::atomic<int (*)(const char *)> yes_no_hook{nullptr};

}  // namespace

void install_prompt_hooks(const prompt_hooks &hooks) {
  message_hook.store(hooks.message);
  yes_no_hook.store(hooks.yes_no);
}

prompt_hooks installed_prompt_hooks() { return {message_hook.load(), yes_no_hook.load()}; }

void prompt_message(const char *format, ...) {
  char text[1000];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (auto hook = message_hook.load()) return hook(text);
  xmessage_popup(text);
}

int prompt_yes_no(const char *format, ...) {
  char question[500];
  va_list args;
  va_start(args, format);
  vsnprintf(question, sizeof question, format, args);
  va_end(args);
  if (auto hook = yes_no_hook.load()) return hook(question) ? 1 : 0;
  zlog(1, "%s \n", question);
  return 0;
}
