// A small program on the library: start-up, a dialog built from widget
// descriptions with an event function, remembered inputs, and a message box.
// Build with `make`; run as build/examples/ask_name.

#include <cstdio>
#include <cstring>

#include "zapp/zapp.h"

namespace {

// Counts the name's characters as the user types.
int ask_event(zdialog *zd, const char *event) {
  if (strcmp(event, "name") != 0) return 1;
  char text[100];
  snprintf(text, sizeof text, "%d characters", utf8_length(zdialog_get(zd, "name")));
  zdialog_put(zd, "count", text);
  return 1;
}

}  // namespace

int main(int argc, char *argv[]) {
  app_startup("ask_name-1.0", nullptr, argc, argv);
  zdialog_inputs("load");

  zdialog *zd = zdialog_new("ask name", nullptr, "OK", "Cancel", nullptr);
  zdialog_add_widget(zd, "hbox", "hb", "dialog");
  zdialog_add_widget(zd, "label", "lab", "hb", "your name:", "space=3");
  zdialog_add_widget(zd, "zentry", "name", "hb", "", "expand");
  zdialog_add_widget(zd, "label", "count", "dialog", "0 characters");
  zdialog_add_widget(zd, "zspin", "age", "dialog", "0|120|1|30");
  zdialog_restore_inputs(zd);
  zdialog_launch(zd, ask_event, "mouse");

  if (zdialog_await(zd) == 1) {
    int age = 0;
    zdialog_get(zd, "age", &age);
    zmessage_OK(nullptr, "hello %s, %d years", zdialog_get(zd, "name"), age);
  }
  zdialog_save_inputs(zd);
  zdialog_free(&zd);
  zdialog_inputs("save");
  return 0;
}
