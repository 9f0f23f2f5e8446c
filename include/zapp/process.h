// Process-wide state of an application on the library: its name and
// release, installed folders, home folder, main thread, GTK display objects
// and fonts. Every layer may read these; app_startup (zapp/app.h) writes
// them.
//
// Written only during app_startup (and set_ui_fonts) on the main thread
// before any other thread exists; read-only afterwards.
#pragma once

#include <pthread.h>
#include <gtk/gtk.h>

extern char app_name[40];           // name without release, e.g. "vimbra-maps"
extern char app_name_release[40];   // e.g. "vimbra-maps-1.7"
extern const char *build_date;      // build setting, "Mon DD YYYY HH:MM:SS"
extern char *exe_path;              // /proc/self/exe, owned; null before start-up
extern char prefix_folder[200];     // exe_path cut before "/bin/", or "/usr"
extern char data_folder[200];       // prefix/share/<app_name>/data
extern char image_folder[200];      // prefix/share/<app_name>/images
extern char doc_folder[200];        // prefix/share/doc/<app_name>
extern char home_folder[200];       // writable folder of the application
extern pthread_t main_thread;       // valid only when main_thread_set is true
extern bool main_thread_set;        // false until app_startup records the thread
extern GtkWindow *main_window;      // parent of library popups; null in the installer
extern GdkDisplay *gdk_display;     // default display; null before GTK starts
extern GdkScreen *gdk_screen;       // default screen; null before GTK starts
extern GdkDevice *pointer_device;   // pointer of the default seat
extern GtkSettings *gtk_settings;   // settings of gdk_screen (font name)
extern int screen_width, screen_height;   // primary monitor, pixels
// ui_font holds the whole font name as given (two words of up to 47 bytes
// and a size fit easily); the derived names are short by construction.
extern char ui_font[200], ui_bold_font[48], mono_font[56], mono_bold_font[56];
extern int ui_font_size;   // point size of ui_font (10 at first)

// True when the calling thread is main_thread (false before it is set).
bool on_main_thread();

// Cuts a "name-release" text before its release hyphen: the first hyphen,
// or the next one when the character after the first is above '9' (signed
// byte compare). A text without a usable hyphen stays whole. In place.
void cut_name_release(char *text);

// Folder accessors: the global's text, empty before start-up, never null.
const char *get_home_folder();
const char *get_data_folder();
const char *get_doc_folder();
const char *get_image_folder();
const char *get_prefix_folder();

// Derives the four application fonts from "family size" or
// "word word size" (size 5..30). Does nothing without gtk_settings; an
// unusable name is logged as "cannot set font: %s \n".
void set_ui_fonts(const char *font_name);

// The user's home folder: $HOME, or "" when HOME is unset (so that paths
// built on it become absolute ones from "/"). The one reader of HOME.
const char *user_home();
