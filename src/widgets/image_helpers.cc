// Image helpers: thumbnails of files and folders.

#include "zapp/images.h"

#include <sys/stat.h>

#include "zapp/app.h"
#include "zapp/strings.h"

GdkPixbuf *file_thumbnail(const char *path, int size) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return nullptr;
  char folder_icon[499] = "";
  const char *image = path;
  if (S_ISDIR(st.st_mode)) {
    strjoin_bounded(folder_icon, sizeof folder_icon, get_image_folder(), "/folder.png", nullptr);
    image = folder_icon;
  }
  return gdk_pixbuf_new_from_file_at_size(image, size, size, nullptr);
}
