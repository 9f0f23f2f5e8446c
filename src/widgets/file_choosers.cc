// File choosers over GtkFileChooserDialog: the action table, the initial
// path rules, the hidden-files button, the thumbnail preview and Escape.

#include "zapp/choosers.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "zapp/dialog.h"
#include "zapp/images.h"
#include "zapp/runtime.h"

namespace {

// Edge length in pixels of the preview thumbnail.
constexpr int kPreviewSize = 256;

// One chooser mode: the keyword callers pass, the GTK action, the accept button label and whether
// several items may be chosen.
struct ChooserAction {
  const char *keyword;
  GtkFileChooserAction gtk_action;
  const char *accept_label;
  bool multiple;
};

const ChooserAction chooser_actions[] = {
    {"file", GTK_FILE_CHOOSER_ACTION_OPEN, "choose file", false},
    {"files", GTK_FILE_CHOOSER_ACTION_OPEN, "choose files", true},
    {"save", GTK_FILE_CHOOSER_ACTION_SAVE, "Save", false},
    {"folder", GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "choose folder", false},
    {"folders", GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "choose folders", true},
    {"create folder", GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER, "create folder", false},
};

// A null or unknown keyword gives null, which zgetfiles turns into a crash report.
const ChooserAction *find_action(const char *keyword) {
  for (const ChooserAction &a : chooser_actions)
    if (keyword && strcmp(a.keyword, keyword) == 0) return &a;
  return nullptr;
}

// Shows the thumbnail of `path` in the preview, or turns the preview off.
void show_preview(GtkFileChooser *chooser, GtkImage *image, const char *path) {
  // A null path or a file with no thumbnail hides the preview instead of showing a stale image.
  GdkPixbuf *thumbnail = path ? file_thumbnail(path, kPreviewSize) : nullptr;
  if (!thumbnail) {
    gtk_file_chooser_set_preview_widget_active(chooser, FALSE);
    return;
  }
  gtk_image_set_from_pixbuf(image, thumbnail);
  g_object_unref(thumbnail);
  gtk_file_chooser_set_preview_widget_active(chooser, TRUE);
}

void zgetfiles_on_preview(GtkFileChooser *chooser, gpointer image) {
  char *path = gtk_file_chooser_get_preview_filename(chooser);
  show_preview(chooser, GTK_IMAGE(image), path);
  g_free(path);
}

// F1 goes to the application's key handler. Escape destroys the dialog itself and sets the
// caller's flag, so zgetfiles neither runs nor destroys a dialog that is gone.
gboolean zgetfiles_on_key(GtkWidget *dialog, GdkEventKey *event, gpointer destroyed) {
  if (event->keyval == GDK_KEY_F1) {
    app_key_handler(event);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Escape) {
    *static_cast<bool *>(destroyed) = true;
    gtk_widget_destroy(dialog);
    return TRUE;
  }
  return FALSE;
}

// An existing directory becomes the current folder, and an existing file is selected. For a path
// that does not exist, such as "/home/u/new.txt", the folder is set to "/home/u", and "new.txt" is
// offered as the name only for save and create folder. When the only slash is the first character,
// no folder is set and the whole string is the name.
void apply_initial_path(GtkFileChooser *chooser, GtkImage *image, const char *action, const char *initial) {
  struct stat st;
  if (stat(initial, &st) == 0) {
    if (S_ISDIR(st.st_mode)) gtk_file_chooser_set_current_folder(chooser, initial);
    else gtk_file_chooser_set_filename(chooser, initial);
  } else {
    bool proposes_name = strcmp(action, "save") == 0 || strcmp(action, "create folder") == 0;
    const char *slash = strrchr(initial, '/');
    const char *name = initial;
    if (slash && slash > initial) {
      std::string folder(initial, slash - initial);
      gtk_file_chooser_set_current_folder(chooser, folder.c_str());
      name = slash + 1;
    }
    if (proposes_name) gtk_file_chooser_set_current_name(chooser, name);
  }
  show_preview(chooser, image, initial);
}

// The chosen paths as a new null-ended array, or null when none.
char **selected_paths(GtkFileChooser *chooser) {
  // Each name from GTK is copied with zstrdup, and the list is freed with its strings, so the
  // caller frees the result with zmem_free.
  GSList *names = gtk_file_chooser_get_filenames(chooser);
  int count = static_cast<int>(g_slist_length(names));
  if (count == 0) return nullptr;
  char **paths = static_cast<char **>(zmem_alloc((count + 1) * sizeof(char *)));
  int i = 0;
  for (GSList *n = names; n; n = n->next) paths[i++] = zstrdup(static_cast<char *>(n->data));
  g_slist_free_full(names, g_free);
  return paths;
}

}  // namespace

// Modal chooser. A hidden value other than 0 adds a button that toggles hidden files while the
// dialog stays open.
char **zgetfiles(const char *title, GtkWindow *parent, const char *action, const char *initial, int hidden) {
  const ChooserAction *a = find_action(action);
  if (!a) {
    zappcrash("zgetfiles() call error: %s", action ? action : "(null)");
    return nullptr;
  }
  GtkWidget *dialog = gtk_file_chooser_dialog_new(title, parent, a->gtk_action, a->accept_label,
                                                  GTK_RESPONSE_ACCEPT, "Cancel", GTK_RESPONSE_CANCEL, nullptr);
  if (hidden) gtk_dialog_add_button(GTK_DIALOG(dialog), "hidden", kChooserHiddenResponse);
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);

  GtkWidget *preview = gtk_image_new();
  gtk_file_chooser_set_preview_widget(chooser, preview);
  g_signal_connect(chooser, "update-preview", G_CALLBACK(zgetfiles_on_preview), preview);
  bool destroyed = false;
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(zgetfiles_on_key), &destroyed);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  gtk_file_chooser_set_show_hidden(chooser, FALSE);
  // Only save mode asks before overwriting an existing file.
  if (strcmp(a->keyword, "save") == 0) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, a->multiple);
  if (initial) apply_initial_path(chooser, GTK_IMAGE(preview), a->keyword, initial);

  gtk_widget_show_all(dialog);
  char **result = nullptr;
  // each pass is one answer of the user; the loop ends on accept with a
  // selection or on anything but the hidden button
  for (;;) {
    // gtk_dialog_run also returns when Escape has destroyed the dialog, so the flag is checked
    // before the dialog is touched again.
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (destroyed) break;
    if (response == kChooserHiddenResponse) {
      gtk_file_chooser_set_show_hidden(chooser, !gtk_file_chooser_get_show_hidden(chooser));
      continue;
    }
    if (response != GTK_RESPONSE_ACCEPT) break;
    result = selected_paths(chooser);
    // Accept with nothing selected returns no paths, so the dialog runs again rather than closing
    // empty.
    if (result) break;
  }
  if (!destroyed) gtk_widget_destroy(dialog);
  return result;
}

// Only the single-choice keywords are allowed. The caller owns the first path; the other paths and
// the array are freed here.
char *zgetfile(const char *title, GtkWindow *parent, const char *action, const char *initial, int hidden) {
  static const char *const single[] = {"file", "save", "folder", "create folder"};
  bool allowed = false;
  for (const char *keyword : single)
    if (action && strcmp(action, keyword) == 0) allowed = true;
  if (!allowed) {
    zappcrash("zgetfile() call error: %s", action ? action : "(null)");
    return nullptr;
  }
  char **paths = zgetfiles(title, parent, action, initial, hidden);
  if (!paths) return nullptr;
  char *first = paths[0];
  for (int i = 1; paths[i]; i++) zmem_free(paths[i]);
  zmem_free(paths);
  return first;
}

// A plain folder picker without the preview, hidden button or Escape handling. The GTK string is
// copied with zstrdup, so the caller frees the result like the one from zgetfile.
char *select_folder_dialog(const char *title, GtkWindow *parent, const char *initial) {
  GtkWidget *dialog = gtk_file_chooser_dialog_new(title, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Cancel",
                                                  GTK_RESPONSE_CANCEL, "Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
  if (initial) gtk_file_chooser_set_filename(chooser, initial);
  char *result = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    char *chosen = gtk_file_chooser_get_filename(chooser);
    if (chosen) result = zstrdup(chosen);
    g_free(chosen);
  }
  gtk_widget_destroy(dialog);
  return result;
}
