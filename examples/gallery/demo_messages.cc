// Demonstration: the message boxes, one after the other, with the answers
// shown on the status bar.

#include "gallery.h"

namespace {

void run_messages() {
  GtkWindow *parent = gallery_window();
  zmessage_OK(parent, "zmessage_OK: a message with an OK button.\nIt waits until you press OK.");
  int yes = zmessageYN(parent, "zmessageYN: do you like this gallery?");
  gallery_status("Message boxes: zmessageYN answered %s", yes ? "yes" : "no");
  zmessage_post(parent, "mouse", 3, "zmessage_post: a note that goes away\nby itself after 3 seconds");
  zmessage_post_bold(parent, "20/20", 5, "zmessage_post_bold: the same in bold, for 5 seconds");
  gallery_status("Message boxes: two notes posted");
}

}  // namespace

GALLERY_DEMO(messages, "Message boxes", "messages.png",
             "OK box, yes/no question and notes that close themselves", run_messages);
