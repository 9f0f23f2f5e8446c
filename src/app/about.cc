// The About dialog: installed release and build date, a one-time query of
// the maker's web server for the latest release, the contact address and
// the location of the executable.

#include <cstdio>
#include <cstring>
#include <string>

#include "about_internal.h"
#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/shell.h"

// ZAPP_RELEASE_HOST and ZAPP_RELEASE_URL_SCHEME are build settings (CMake).
const char *release_host = ZAPP_RELEASE_HOST;

std::string release_from_answer(const char *line) {
  std::string text = line ? line : "";
  if (text.size() > 79) text.resize(79);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  if (text.empty()) text = "NO RESPONSE";
  return text;
}

namespace {

// The first line of the current-release document, at most 79 bytes with
// trailing blanks and control characters removed, or "NO RESPONSE".
std::string query_current_release() {
  std::string url = std::string(ZAPP_RELEASE_URL_SCHEME "://") + release_host + "/" + app_name + "/current-release";
  char command[80];
  snprintf(command, sizeof command, "wget -T 5 -q -O - %s", shell_quote(url).c_str());

  int slot = 0;
  char *line = command_output(slot, "%s", command);
  std::string text = release_from_answer(line);
  zmem_free(line);
  command_close(slot);
  return text;
}

// Event function of the About dialog: frees the dialog when it completes
// (OK or window closed); on "query" fetches the current release (see
// query_current_release), logs "current release: %s \n", removes the Query
// button and shows the answer in "labcr2". Returns 1.
int about_event(zdialog *zd, const char *event) {
  if (zd->zstat) {
    zdialog_free(&zd);
    return 1;
  }
  if (strcmp(event, "query") != 0) return 1;

  // The button is removed after the first query; a repeated "query" event
  // (posted by a caller) finds no button and does nothing.
  int query = zdialog_find_widget(zd, "query");
  if (!query || !zd->widgets[query].widget) return 1;

  std::string text = query_current_release();
  zlog(1, "current release: %s \n", text.c_str());

  gtk_widget_destroy(zd->widgets[query].widget);
  zd->widgets[query].widget = nullptr;  // no dangling pointer left in the table
  zdialog_put(zd, "labcr2", text.c_str());
  return 1;
}

}  // namespace

void about_dialog() {
  const char *executable = installed_exe[0] ? installed_exe : (exe_path ? exe_path : "");

  char release[80];
  snprintf(release, sizeof release, "%s  %s", app_name_release, build_date);
  size_t length = strlen(release);
  if (length >= 16 && release[length - 16] == ' ') release[length - 16] = '0';
  if (length >= 9) release[length - 9] = 0;

  char title[40];
  snprintf(title, sizeof title, "About %s", app_name);
  std::string latest = std::string("latest release (") + release_host + "):";

  zdialog *zd = zdialog_new(title, nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "hbox", "hbirel", "dialog");
  zdialog_add_widget(zd, "label", "labir1", "hbirel", "installed release:", "space=3");
  zdialog_add_widget(zd, "label", "labir2", "hbirel", release);
  zdialog_add_widget(zd, "hbox", "hbcrel", "dialog");
  zdialog_add_widget(zd, "label", "labcr1", "hbcrel", latest.c_str(), "space=3");
  zdialog_add_widget(zd, "button", "query", "hbcrel", "Query", "space=6");
  zdialog_add_widget(zd, "label", "labcr2", "hbcrel");
  zdialog_add_widget(zd, "hbox", "hbcontact", "dialog");
  zdialog_add_widget(zd, "label", "labcontact", "hbcontact", "contact:", "space=3");
  zdialog_add_widget(zd, "label", "contact", "hbcontact", contact_address);
  zdialog_add_widget(zd, "hbox", "hbexe", "dialog");
  zdialog_add_widget(zd, "label", "labexe1", "hbexe", "executable:", "space=3");
  zdialog_add_widget(zd, "label", "labexe2", "hbexe", executable);
  zdialog_launch(zd, about_event, "mouse");
}
