// The installer layer: the start-up sequence of an application on the
// library, AppImage desktop integration and the About dialog. The state
// that start-up fills (names, folders, main thread, display, fonts) lives
// in zapp/process.h, which every layer may read; only programs include
// this header.
#pragma once

#include <limits.h>

#include "zapp/process.h"

// Desktop-integration globals (empty unless started from an AppImage of
// this application). Sized for the system's path and name limits: a path
// that does not fit makes the integration fail, naming it, instead of
// being cut.
extern char appimage_path[PATH_MAX];       // $APPIMAGE
extern char appimage_file[NAME_MAX + 1];   // file part of appimage_path
extern char appimage_base[NAME_MAX + 1];   // appimage_file cut before its release
extern char installed_exe[PATH_MAX];       // $HOME/.local/bin/<appimage_file>

// Runs the start-up sequence (signals, argument log, process group, name,
// desktop integration, folders, home folder, log file, seeding, GTK,
// fonts, widgets.css) and puts the message boxes behind the prompt hooks.
// Returns 1. "-v"/"-ver" and "uninstall" arguments end the process; fatal
// conditions end it through zexit.
int app_startup(const char *name_release, const char *home_arg, int argc, char *argv[]);

// Results of appimage_install_desktop.
enum desktop_result {
  kDesktopAlreadyInstalled = 1,  // the copy in ~/.local/bin is this image
  kDesktopInstalled = 2,         // copied and menu entry written now
  kDesktopNotOurImage = 3,       // no $APPIMAGE, or not one of app_name
  kDesktopFailed = 4,            // a step failed (logged)
};

// Makes sure the user's folders hold a complete copy of the AppImage
// ($HOME/.local/bin), its icon ($HOME/.local/share/icons) and its menu
// entry ($HOME/.local/share/applications, Exec, TryExec and Icon pointing
// at the copies, escaped as the desktop-entry format asks). Each file
// appears only when complete (temporary file and rename); missing, stale
// or incomplete files of an earlier start are written again. The opt-out
// (DESKTOPINTEGRATION=0/no/false or ~/.local/share/appimagekit/
// no_desktopintegration) writes nothing. Folders are not created.
// Returns a desktop_result: already installed, installed or repaired now,
// not an AppImage of app_name (or switched off), failed (logged, naming
// the path or the reason).
int appimage_install_desktop(const char *app_name);

// Removes the menu entry and icon (named after appimage_base, or app_name
// when not started from an image), reporting a failed removal in the log
// and a message box, then refreshes the desktop database. Returns 0 or the
// error number of the last failure.
int appimage_remove_menu_entry();

// Removes the entry, the icon and the installed copy and ends through
// zexit_status(kExitOrderly, "appimage uninstalled"); logs and returns when
// there is nothing.
void appimage_uninstall_desktop();

// Runs update-desktop-database quietly on ~/.local/share/applications when
// the tool exists; nothing happens otherwise. Waits for it.
void refresh_desktop_database();

// Build setting: web server asked for the latest release.
extern const char *release_host;

// Shows the non-modal About dialog at the mouse and returns at once. The
// dialog frees itself when it completes; its Query button fetches the
// first line of "/<app_name>/current-release" from release_host.
void about_dialog();
