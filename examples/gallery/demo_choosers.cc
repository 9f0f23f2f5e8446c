// Demonstration: the file choosers (several files with the hidden-files
// button and a preview, a name to save, a plain folder chooser).

#include <string>

#include "gallery.h"

namespace {

void run_choosers() {
  char **files = zgetfiles("choose some files", gallery_window(), "files", get_home_folder(), 1);
  int count = 0;
  std::string first;
  for (int i = 0; files && files[i]; i++, count++) {
    if (i == 0) first = files[i];
    zmem_free(files[i]);
  }
  zmem_free(files);
  gallery_status("File choosers: %d chosen%s%s", count, count ? ", first " : "", first.c_str());

  char *save = zgetfile("save as", gallery_window(), "save", "/tmp/new-folder/untitled.txt", 0);
  gallery_status("File choosers: save to %s", save ? save : "(cancelled)");
  zmem_free(save);

  char *folder = select_folder_dialog("pick a folder", gallery_window(), get_home_folder());
  gallery_status("File choosers: folder %s", folder ? folder : "(cancelled)");
  zmem_free(folder);
}

}  // namespace

GALLERY_DEMO(choosers, "File choosers", "demo.png", "choose files, a name to save, a folder", run_choosers);
