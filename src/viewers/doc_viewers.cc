// Small viewers around the popup text window and the web browser: the
// application's log file, installed (possibly compressed) text files,
// web pages, and the character size of a widget's font.

#include "zapp/viewers.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "zapp/process.h"
#include "zapp/popup_text.h"
#include "zapp/popups.h"
#include "zapp/shell.h"
#include "zapp/strings.h"

namespace {

constexpr int path_bytes = 200;  // paths built here keep at most 199 bytes

bool file_exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

}  // namespace

int show_log_file(GtkWindow *parent) {
  fflush(nullptr);  // the log file then holds everything written so far
  // built whole: a command cut to a buffer could name another file
  std::string command = "cat " + shell_quote(std::string(home_folder) + "/logfile");
  return command_popup(command.c_str(), 800, 600, parent, 0);
}

int show_text_file(const char *folder_key, const char *file_name, GtkWindow *parent) {
  char name[40], path[path_bytes];

  strcopy_bounded(name, file_name, 36);
  strcat(name, ".gz");
  const char *reader = "zcat";
  if (locate_doc_file(folder_key, name, path) != 0) {
    strcopy_bounded(name, file_name, 35);
    strcat(name, ".bz2");
    reader = "bzcat";
    if (locate_doc_file(folder_key, name, path) != 0) {
      strcopy_bounded(name, file_name, 36);
      reader = "cat";
      if (locate_doc_file(folder_key, name, path) != 0) {
        zmessage_OK(main_window, "file not found: %s %s", folder_key, file_name);
        return 0;
      }
    }
  }
  std::string command = std::string(reader) + " " + shell_quote(path);
  return command_popup(command.c_str(), 700, 500, parent, 1);
}

int locate_doc_file(const char *folder_key, const char *file_name, char *path) {
  const char *folder = nullptr;
  if (strcmp(folder_key, "doc") == 0) folder = doc_folder;
  else if (strcmp(folder_key, "data") == 0) folder = data_folder;
  else if (strcmp(folder_key, "user") == 0) folder = home_folder;

  // a path that does not fit is not looked for: cut, it could name
  // another file that exists
  int size = folder ? snprintf(path, path_bytes, "%s/%s", folder, file_name)
                    : snprintf(path, path_bytes, "/%s/%s", folder_key, file_name);
  if (size < path_bytes && file_exists(path)) return 0;

  if (strcmp(folder_key, "doc") != 0) return 1;
  size = snprintf(path, path_bytes, "%s/extras/%s", doc_folder, file_name);
  return size < path_bytes && file_exists(path) ? 0 : 1;
}

void open_web_page(const char *address) {
  static bool chosen = false;
  static const char *browser = nullptr;  // command before the address; null: none found

  if (!chosen) {
    chosen = true;
    if (zshell(nullptr, "which firefox") == 0) browser = "firefox";
    else if (zshell(nullptr, "which chromium-browser") == 0) browser = "chromium-browser --new-window";
    else if (zshell(nullptr, "which xdg-open") == 0) browser = "xdg-open";
  }

  if (!browser) {
    zmessage_OK(main_window, "html file reader not found");
    return;
  }
  // no address begins with '-': such a text is a relative file name, which
  // the browser would take for an option
  std::string target = address[0] == '-' ? std::string("./") + address : address;
  zshell("log ack", "%s %s &", browser, shell_quote(target).c_str());
}

int widget_font_metrics(GtkWidget *widget, int &width, int &height) {
  PangoContext *context = gtk_widget_get_pango_context(widget);
  PangoFontDescription *font = context ? pango_context_get_font_description(context) : nullptr;
  PangoFontMetrics *metrics =
      font ? pango_context_get_metrics(context, font, pango_language_get_default()) : nullptr;
  if (!metrics) {
    zlog(1, "widget_font_metrics() failed \n");
    return 1;
  }
  width = pango_font_metrics_get_approximate_char_width(metrics) / PANGO_SCALE;
  height = (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  return 0;
}
