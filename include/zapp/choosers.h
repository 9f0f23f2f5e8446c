// File and folder choosers: one modal call opens GTK's file chooser for an
// action keyword, waits for the user and returns the chosen paths as new
// strings. Main thread only (they run a nested GTK loop).
#pragma once

#include <gtk/gtk.h>

// Response code of the optional button that shows or hides hidden files.
constexpr int kChooserHiddenResponse = 103;

// Opens a chooser titled `title` for `action`:
//   "file"           one existing file        ("choose file")
//   "files"          several files            ("choose files")
//   "save"           a file name to save to   ("Save", asks before overwriting)
//   "folder"         one folder               ("choose folder")
//   "folders"        several folders          ("choose folders")
//   "create folder"  a new folder             ("create folder")
// `initial` (may be null): an existing file is selected, an existing folder
// opened; a path that does not exist opens its folder and, for "save" and
// "create folder", proposes its last part as the name. With `hidden`
// non-zero a "hidden" button toggles the showing of hidden files. Accepting
// with nothing selected keeps the dialog open; Cancel, Escape or closing the
// window return null. The result is a null-ended array of paths; the caller
// frees each path and the array with zmem_free. An unknown action ends the
// process: zappcrash("zgetfiles() call error: <action>").
//
//   char **paths = zgetfiles("Open images", parent, "files", nullptr, 1);
//   for (int i = 0; paths && paths[i]; i++) { open_image(paths[i]); zmem_free(paths[i]); }
//   zmem_free(paths);
char **zgetfiles(const char *title, GtkWindow *parent, const char *action, const char *initial, int hidden);

// zgetfiles for a single path: action "file", "save", "folder" or "create
// folder" (any other ends the process: "zgetfile() call error: <action>").
// Returns the chosen path (caller frees with zmem_free) or null.
char *zgetfile(const char *title, GtkWindow *parent, const char *action, const char *initial, int hidden);

// A plain folder chooser ("Cancel", "Open") opened at `initial` (may be
// null). Returns the chosen folder (caller frees with zmem_free) or null.
char *select_folder_dialog(const char *title, GtkWindow *parent, const char *initial);
