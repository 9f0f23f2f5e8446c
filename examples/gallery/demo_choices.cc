// Demonstration: the choice and text-entry popups, one after the other,
// with every answer shown on the status bar.

#include <cstring>

#include "gallery.h"

namespace {

// The status-bar text of a choice answer.
void show_choice(const char *which, int answer) {
  // Answers above 5 are taken as the character code of a letter key, for example 'y' gives 121;
  // answers from 1 to 5 are button numbers.
  if (answer == zmessage_choose_escape) gallery_status("%s: Escape", which);
  else if (answer == zmessage_choose_closed) gallery_status("%s: closed (or Escape)", which);
  else if (answer > 5) gallery_status("%s: key '%c'", which, answer);
  else gallery_status("%s: button %d", which, answer);
}

void run_choices() {
  GtkWindow *parent = gallery_window();
  // Four buttons plus the null end marker; the answer is reported by show_choice.
  int answer = zmessage_choose(parent, "mouse", "zmessage_choose: which map set?\n(no title bar: drag it with the mouse)",
                               "Europe", "Americas", "Asia", "Cancel", nullptr);
  show_choice("zmessage_choose", answer);

  // Here the user may answer with a letter key as well as a button, which is the case show_choice
  // reports as a key.
  answer = zmessage_choose2(parent, "mouse", "zmessage_choose2: keep the old maps?\nPress a button or a letter key.",
                            "Yes", "No", nullptr);
  show_choice("zmessage_choose2", answer);

  // name is null after Cancel or empty input, and the status text reports both of these cases the
  // same way.
  char *name = zdialog_text1(parent, "zdialog_text1: your name", nullptr);
  gallery_status("zdialog_text1: %s", name ? name : "(cancelled or nothing typed)");
  zmem_free(name);

  char *notes = zdialog_text(parent, "zdialog_text: notes", "first line\nsecond line\n");
  // strlen is called only when notes is non-null, meaning the dialog was not cancelled.
  if (notes) gallery_status("zdialog_text: %d bytes", static_cast<int>(strlen(notes)));
  else gallery_status("zdialog_text: cancelled");
  zmem_free(notes);
}

}  // namespace

GALLERY_DEMO(choices, "Choice popups", "choices.png",
             "questions with up to five buttons or a letter key, and text entry", run_choices);
