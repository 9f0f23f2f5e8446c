// How code below the dialogs layer asks the user something. The runtime
// cannot build a dialog itself (it sits below the dialog engine), so it
// calls these prompt functions, and the dialogs layer installs the real
// message boxes behind them with install_dialog_prompts() (zapp/popups.h).
// app_startup and the first zdialog_new install them; a program that never
// does either gets the fallbacks stated below.
//
// A new runtime function that must ask something (a question before a file
// utility overwrites a file, say) calls prompt_yes_no; a new kind of
// question gets a member here and its fallback, never an include of a
// higher layer.
//
//   if (!prompt_yes_no("replace %s ?", path)) return 1;   // runtime side
//   install_prompt_hooks({show_ok_box, ask_yes_no});        // dialogs side
#pragma once

#include "zapp/runtime.h"

// The installed answers. Either member may be null (its fallback is used).
// They may be called on any thread; an installer that cannot show a window
// on the calling thread must handle that itself and must not end the
// process (the dialog boxes fall back to xmessage for a message and answer
// a question no, logged).
struct prompt_hooks {
  void (*message)(const char *text);        // shows text, returns once seen
  int (*yes_no)(const char *question);      // 1 for yes, 0 for no
};

// Replaces the installed hooks. Call before other threads prompt (at
// start-up); the hooks are read without a lock.
void install_prompt_hooks(const prompt_hooks &hooks);

// The installed hooks (both null until install_prompt_hooks).
prompt_hooks installed_prompt_hooks();

// Shows the formatted text (cut to 999 bytes) through the message hook and
// returns when the user has seen it. Without a hook the text goes to
// xmessage_popup (logged, then shown without GTK), as a message box would
// do before the main thread is known.
ZAPP_PRINTF(1, 2) void prompt_message(const char *format, ...);

// Asks the formatted question (cut to 499 bytes) through the yes/no hook:
// 1 for yes, 0 for no. Without a hook the question is logged and the answer
// is 0, so nothing is done that the user was not asked about.
ZAPP_PRINTF(1, 2) int prompt_yes_no(const char *format, ...);
