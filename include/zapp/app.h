// Application start-up shared by every program on the library: the
// start-up globals, app_startup, AppImage desktop integration and the
// About dialog.
#pragma once

#include <limits.h>
#include <pthread.h>
#include <gtk/gtk.h>

// Start-up globals: written only during app_startup (and set_ui_fonts) on
// the main thread before any other thread exists; read-only afterwards.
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
extern GdkDisplay *gdk_display;
extern GdkScreen *gdk_screen;
extern GdkDevice *pointer_device;
extern GtkSettings *gtk_settings;
extern int screen_width, screen_height;   // primary monitor, pixels
// ui_font holds the whole font name as given (two words of up to 47 bytes
// and a size fit easily); the derived names are short by construction.
extern char ui_font[200], ui_bold_font[48], mono_font[56], mono_bold_font[56];
extern int ui_font_size;

// Desktop-integration globals (empty unless started from an AppImage of
// this application). Sized for the system's path and name limits: a path
// that does not fit makes the integration fail, naming it, instead of
// being cut.
extern char appimage_path[PATH_MAX];       // $APPIMAGE
extern char appimage_file[NAME_MAX + 1];   // file part of appimage_path
extern char appimage_base[NAME_MAX + 1];   // appimage_file cut before its release
extern char installed_exe[PATH_MAX];       // $HOME/.local/bin/<appimage_file>

// True when the calling thread is main_thread (false before it is set).
bool on_main_thread();

// Cuts a "name-release" text before its release hyphen: the first hyphen,
// or the next one when the character after the first is above '9' (signed
// byte compare). A text without a usable hyphen stays whole. In place.
void cut_name_release(char *text);

// Runs the start-up sequence (signals, argument log, process group, name,
// desktop integration, folders, home folder, log file, seeding, GTK,
// fonts, widgets.css). Returns 1. "-v"/"-ver" and "uninstall" arguments
// end the process; fatal conditions end it through zexit.
int app_startup(const char *name_release, const char *home_arg, int argc, char *argv[]);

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

// Makes sure the user's folders hold a complete copy of the AppImage
// ($HOME/.local/bin), its icon ($HOME/.local/share/icons) and its menu
// entry ($HOME/.local/share/applications, Exec, TryExec and Icon pointing
// at the copies, escaped as the desktop-entry format asks). Each file
// appears only when complete (temporary file and rename); missing, stale
// or incomplete files of an earlier start are written again. The opt-out
// (DESKTOPINTEGRATION=0/no/false or ~/.local/share/appimagekit/
// no_desktopintegration) writes nothing. Folders are not created.
// Returns 1 already installed, 2 installed or repaired now, 3 not an
// AppImage of app_name or switched off, 4 failure (logged, naming the
// path or the reason).
int appimage_install_desktop(const char *app_name);

// Removes the menu entry and icon (named after appimage_base, or app_name
// when not started from an image), reporting a failed removal in the log
// and a message box, then refreshes the desktop database. Returns 0 or the
// error number of the last failure.
int appimage_remove_menu_entry();

// Removes the entry, the icon and the installed copy and ends through
// zexit("appimage uninstalled"); logs and returns when there is nothing.
void appimage_uninstall_desktop();

// Runs update-desktop-database quietly on ~/.local/share/applications when
// the tool exists; nothing happens otherwise. Waits for it.
void refresh_desktop_database();

// Build setting: web server asked for the latest release.
extern const char *release_host;

// Shows the non-modal About dialog at the mouse and returns at once.
void about_dialog();

struct zdialog;

// Event function of the About dialog: frees the dialog when it completes
// (OK or window closed); on "query" fetches the first line of
// "/<app_name>/current-release" from release_host with wget (5-second
// time-out), logs "current release: %s \n", removes the Query button and
// shows the answer, or "NO RESPONSE", in "labcr2". Returns 1.
int about_event(zdialog *zd, const char *event);
