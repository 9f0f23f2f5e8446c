// file_thumbnail: images fitted with their proportions, folders shown by
// the folder icon of the images folder, missing paths and non-images null.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "harness.h"
#include "zapp/app.h"
#include "zapp/images.h"

namespace {

// Writes an opaque RGB PNG of the given size filled with one colour; a failed save only returns
// from this helper, so the calling test then fails on a null thumbnail.
void write_png(const std::string &path, int width, int height) {
  GdkPixbuf *p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(p, 0x204060ff);
  ASSERT_TRUE(gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(p);
}

// An 800 by 200 image fitted into 256 keeps its 4:1 shape: the longer side becomes 256 and the
// height 200 * 256 / 800 = 64.
TEST(FileThumbnail, FitsTheImageKeepingItsProportions) {
  TempDir dir;
  write_png(dir / "wide.png", 800, 200);
  GdkPixbuf *t = file_thumbnail((dir / "wide.png").c_str(), 256);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(t), 256);
  EXPECT_EQ(gdk_pixbuf_get_height(t), 64);
  g_object_unref(t);
}

// A folder's thumbnail is folder.png from the global image_folder, scaled to the size asked;
// image_folder is emptied at the end so later tests see no folder icon.
TEST(FileThumbnail, FolderShowsTheFolderIcon) {
  TempDir images;
  write_png(images / "folder.png", 64, 64);
  snprintf(image_folder, sizeof image_folder, "%s", images.path().c_str());
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  GdkPixbuf *t = file_thumbnail((dir / "sub").c_str(), 32);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(t), 32);
  g_object_unref(t);
  image_folder[0] = 0;
}

// A missing path and a text file both yield null, and so does a folder while image_folder holds no
// folder.png.
TEST(FileThumbnail, MissingOrUnreadableIsNull) {
  TempDir dir;
  write_file(dir / "notes.txt", "not an image");
  EXPECT_EQ(file_thumbnail((dir / "none.png").c_str(), 64), nullptr);
  EXPECT_EQ(file_thumbnail((dir / "notes.txt").c_str(), 64), nullptr);
  EXPECT_EQ(file_thumbnail(dir.path().c_str(), 64), nullptr) << "no folder icon in an empty images folder";
}

}  // namespace
