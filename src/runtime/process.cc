// Process-wide state: the start-up globals with their initial values, the
// main-thread test, the name and release rule, the folder accessors and the
// derived application fonts.

#include "zapp/process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process_internal.h"
#include "zapp/runtime.h"

char app_name[40] = "undefined";
char app_name_release[40] = "undefined";
const char *build_date = ZAPP_BUILD_DATE;  // build setting (CMake)
char *exe_path = nullptr;
char prefix_folder[200] = "";
char data_folder[200] = "";
char image_folder[200] = "";
char doc_folder[200] = "";
char home_folder[200] = "";
pthread_t main_thread;
bool main_thread_set = false;
GtkWindow *main_window = nullptr;
GdkDisplay *gdk_display = nullptr;
GdkScreen *gdk_screen = nullptr;
GdkDevice *pointer_device = nullptr;
GtkSettings *gtk_settings = nullptr;
int screen_width = 0, screen_height = 0;
char ui_font[200] = "sans 10";
char ui_bold_font[48] = "sans bold 10";
char mono_font[56] = "mono 10";
char mono_bold_font[56] = "mono bold 10";
int ui_font_size = 10;

// Returns false until main_thread_set is true, so calls made before the main thread is stored
// never count as main-thread calls.
bool on_main_thread() { return main_thread_set && pthread_equal(pthread_self(), main_thread); }

void cut_name_release(char *text) {
  char *hyphen = strchr(text, '-');
  // The cut moves to the next '-' when the byte after the first is above '9': "app-2.1" becomes
  // "app" and "my-app-2.1" becomes "my-app"; a byte of 0x80 or more is negative here and so never
  // moves the cut.
  if (hyphen && static_cast<signed char>(hyphen[1]) > '9') hyphen = strchr(hyphen + 1, '-');
  if (hyphen) *hyphen = 0;
}

const char *get_home_folder() { return home_folder; }
const char *get_data_folder() { return data_folder; }
const char *get_doc_folder() { return doc_folder; }
const char *get_image_folder() { return image_folder; }
const char *get_prefix_folder() { return prefix_folder; }

// Accepts "name size" or "name style size": "sans bold 12" fails the first scan at "bold", then
// gives word1 "sans" and size 12. The size must be 5 to 30.
bool parse_font_name(const char *font_name, char (&word1)[48], int &size) {
  char word2[48] = "";
  word1[0] = 0;
  size = 0;
  // word limits keep the buffers safe; longer words are cut by the scan
  bool fits = sscanf(font_name, "%47s %d", word1, &size) == 2;
  if (!fits) fits = sscanf(font_name, "%47s %47s %d", word1, word2, &size) == 3;
  return fits && size >= 5 && size <= 30;
}

void set_ui_fonts(const char *font_name) {
  // Nothing is done before gtk_settings is set.
  if (!gtk_settings) return;
  char word1[48] = "";
  int size = 0;
  if (!parse_font_name(font_name, word1, size)) {
    zlog(1, "cannot set font: %s \n", font_name);
    return;
  }
  char name[200];
  snprintf(name, sizeof name, "%s", font_name);  // font_name may be ui_font itself
  g_object_set(gtk_settings, "gtk-font-name", name, nullptr);
  snprintf(ui_font, sizeof ui_font, "%s", name);
  // The bold font keeps only the first word, so "sans bold 12" gives "sans bold 12"; the mono
  // fonts are one point smaller than size.
  snprintf(ui_bold_font, sizeof ui_bold_font, "%s bold %d", word1, size);
  snprintf(mono_font, sizeof mono_font, "mono %d", size - 1);
  snprintf(mono_bold_font, sizeof mono_bold_font, "mono bold %d", size - 1);
  ui_font_size = size;
}

const char *user_home() {
  const char *home = getenv("HOME");
  // Returns the empty text when HOME is not set.
  return home ? home : "";
}
