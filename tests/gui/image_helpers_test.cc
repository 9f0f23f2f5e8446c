// Image helpers: rotation against exact quarter turns, the documented
// sizes and fill rule, and a plain reference rotation for random angles;
// alpha removal; thumbnails and cursors from files; text rendered into an
// image; the pointer moved onto a widget.

#include "zapp/images.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "widgets/image_internal.h"
#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/strings.h"

using testing::HasSubstr;

namespace {

// Deleter for the Pixbuf handle, which owns one reference; a null pointer is skipped, so a failed
// call such as rotate_pixbuf returning null can still be wrapped and then checked with
// ASSERT_TRUE.
struct PixbufDeleter {
  void operator()(GdkPixbuf *p) const {
    if (p) g_object_unref(p);
  }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// Read-only address of the first channel of pixel (x, y); rows are stepped by rowstride, not width
// times channels, because rows may be padded, and both offsets are widened to size_t before
// multiplying.
const guchar *at(GdkPixbuf *p, int x, int y) {
  return gdk_pixbuf_read_pixels(p) + size_t(y) * gdk_pixbuf_get_rowstride(p) + size_t(x) * gdk_pixbuf_get_n_channels(p);
}

// An image of random colours from low to high in every channel.
Pixbuf random_image(int w, int h, bool alpha, unsigned seed, int low = 10, int high = 250) {
  // Each channel, alpha included, is drawn from low..high with a fixed seed, so every run sees the
  // same picture; the default 10..250 keeps picture pixels off 0 and 255, so a fill of 255 can
  // only come from the background.
  Pixbuf p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h));
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> d(low, high);
  int nc = gdk_pixbuf_get_n_channels(p.get());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      guchar *q = gdk_pixbuf_get_pixels(p.get()) + y * gdk_pixbuf_get_rowstride(p.get()) + x * nc;
      for (int k = 0; k < nc; k++) q[k] = guchar(d(gen));
    }
  return p;
}

// Images differ if their width, height or channel count differ; otherwise rows are compared for w
// * nc bytes only, so padding bytes at the end of each row never cause a mismatch.
bool same_pixels(GdkPixbuf *a, GdkPixbuf *b) {
  int w = gdk_pixbuf_get_width(a), h = gdk_pixbuf_get_height(a), nc = gdk_pixbuf_get_n_channels(a);
  if (w != gdk_pixbuf_get_width(b) || h != gdk_pixbuf_get_height(b) || nc != gdk_pixbuf_get_n_channels(b))
    return false;
  for (int y = 0; y < h; y++)
    if (memcmp(at(a, 0, y), at(b, 0, y), size_t(w) * nc) != 0) return false;
  return true;
}

// Where each result pixel of a quarter or half turn comes from.
struct Turn {
  // Degrees as passed to rotate_pixbuf.
  float angle;
  // Maps a result pixel (x2, y2) to the source pixel it must equal, given the source width W and
  // height H.
  std::function<std::pair<int, int>(int x2, int y2, int W, int H)> source;
  // Whether the result is expected to be H wide and W high instead of W wide and H high.
  bool swaps;
};

// Example for 90 degrees on the 200 x 100 source: the result is 100 x 200, and result pixel (0, 0)
// must equal source pixel (0, 99), the bottom-left corner. 270 and -90 share one mapping, and so
// do 180 and -180; 360, 0.03 degrees and -719.99 (0.01 degrees short of two full turns) must leave
// every pixel where it was.
TEST(RotatePixbuf, QuarterAndHalfTurnsMovePixelsExactly) {
  Pixbuf src = random_image(200, 100, false, 1);
  const Turn turns[] = {
      {90, [](int x2, int y2, int, int H) { return std::pair{y2, H - 1 - x2}; }, true},  // clockwise
      {-90, [](int x2, int y2, int W, int) { return std::pair{W - 1 - y2, x2}; }, true},
      {270, [](int x2, int y2, int W, int) { return std::pair{W - 1 - y2, x2}; }, true},
      {180, [](int x2, int y2, int W, int H) { return std::pair{W - 1 - x2, H - 1 - y2}; }, false},
      {-180, [](int x2, int y2, int W, int H) { return std::pair{W - 1 - x2, H - 1 - y2}; }, false},
      {360, [](int x2, int y2, int, int) { return std::pair{x2, y2}; }, false},
      {0.03f, [](int x2, int y2, int, int) { return std::pair{x2, y2}; }, false},  // below 0.001 radians
      {-719.99f, [](int x2, int y2, int, int) { return std::pair{x2, y2}; }, false},
  };
  for (const Turn &t : turns) {
    // Fill 0 is passed here because none of these turns leaves background pixels.
    Pixbuf r(rotate_pixbuf(src.get(), t.angle, 0));
    ASSERT_TRUE(r) << t.angle;
    ASSERT_EQ(gdk_pixbuf_get_width(r.get()), t.swaps ? 100 : 200) << t.angle;
    ASSERT_EQ(gdk_pixbuf_get_height(r.get()), t.swaps ? 200 : 100) << t.angle;
    int mismatches = 0;
    for (int y2 = 0; y2 < gdk_pixbuf_get_height(r.get()); y2++)
      for (int x2 = 0; x2 < gdk_pixbuf_get_width(r.get()); x2++) {
        auto [x, y] = t.source(x2, y2, 200, 100);
        // Only the three colour bytes are compared, since the source has no alpha.
        if (memcmp(at(r.get(), x2, y2), at(src.get(), x, y), 3) != 0) mismatches++;
      }
    EXPECT_EQ(mismatches, 0) << "angle " << t.angle;
  }
}

// A 45-degree turn of a 100 x 100 square needs 100 * cos 45 + 100 * sin 45 = 141.4 pixels each
// way, truncated to 141. The four corners and (20, 20) lie outside the turned square and must be
// pure fill; a picture pixel cannot be 255 in every channel because random_image stops at 250.
TEST(RotatePixbuf, FortyFiveDegreesGrowsTheImageAndFillsTheCorners) {
  Pixbuf src = random_image(100, 100, false, 2);
  Pixbuf r(rotate_pixbuf(src.get(), 45, 255));
  ASSERT_TRUE(r);
  EXPECT_EQ(gdk_pixbuf_get_width(r.get()), 141);
  EXPECT_EQ(gdk_pixbuf_get_height(r.get()), 141);
  for (auto [x, y] : {std::pair{0, 0}, {140, 0}, {0, 140}, {140, 140}, {20, 20}}) {
    const guchar *p = at(r.get(), x, y);
    EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << x << "," << y;
  }
  const guchar *mid = at(r.get(), 70, 70);
  EXPECT_FALSE(mid[0] == 255 && mid[1] == 255 && mid[2] == 255);
  // the top corner of the turned square is picture, one row above it is not
  EXPECT_NE(at(r.get(), 70, 1)[0], 255);
}

// The source is blue-grey 0x102030 except pixel (1, 1), which is set to exactly the fill grey. A
// half turn of 4 x 4 moves (1, 1) to (2, 2), where red and green stay at the fill value but blue
// is nudged one step (0 becomes 1, 200 becomes 199), so no picture pixel equals the fill colour.
TEST(RotatePixbuf, PicturePixelsNeverTakeTheExactFillColour) {
  for (int fill : {0, 200}) {
    Pixbuf src(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4));
    gdk_pixbuf_fill(src.get(), 0x10203000);
    guchar *p = gdk_pixbuf_get_pixels(src.get()) + gdk_pixbuf_get_rowstride(src.get()) + 3;  // pixel (1, 1)
    p[0] = p[1] = p[2] = guchar(fill);
    Pixbuf r(rotate_pixbuf(src.get(), 180, fill));
    ASSERT_TRUE(r);
    const guchar *q = at(r.get(), 2, 2);
    EXPECT_EQ(q[0], fill);
    EXPECT_EQ(q[1], fill);
    EXPECT_EQ(q[2], fill == 0 ? 1 : fill - 1) << "fill " << fill;
    // Pixels that did not match the fill keep their blue of 0x30.
    EXPECT_EQ(at(r.get(), 0, 0)[2], 0x30) << "other pixels keep their blue";
  }
}

// Every source channel, alpha included, is 200..255, so a centre alpha of at least 200 means the
// zero alpha of the background has not leaked into the picture, while corner (0, 0) of a 30-degree
// turn lies outside the picture and must be fully transparent.
TEST(RotatePixbuf, AlphaIsTurnedAndTheBackgroundIsTransparent) {
  Pixbuf src = random_image(60, 40, true, 3, 200, 255);
  Pixbuf r(rotate_pixbuf(src.get(), 30, 0));
  ASSERT_TRUE(r);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(r.get()));
  EXPECT_EQ(at(r.get(), 0, 0)[3], 0) << "corner outside the picture";
  int cx = gdk_pixbuf_get_width(r.get()) / 2, cy = gdk_pixbuf_get_height(r.get()) / 2;
  EXPECT_GE(at(r.get(), cx, cy)[3], 200);
}

TEST(RotatePixbuf, RefusesWhatItCannotTurn) {
  // one or two channels, or 16 bits per sample: GdkPixbuf itself makes
  // only 8-bit RGB(A), so such images come from raw properties
  for (auto [channels, bits] : {std::pair{1, 8}, {2, 8}, {3, 16}}) {
    // Static, so the buffer handed over through the "pixels" property stays valid for each image
    // the loop makes.
    static guchar pixels[64 * 64 * 8];
    GdkPixbuf *odd = GDK_PIXBUF(g_object_new(GDK_TYPE_PIXBUF, "colorspace", GDK_COLORSPACE_RGB, "n-channels",
                                             channels, "bits-per-sample", bits, "has-alpha", channels == 2 || channels == 4,
                                             "width", 8, "height", 8, "rowstride", 64, "pixels", pixels, nullptr));
    // If GdkPixbuf rejects the properties or makes an image with other channels or bits, that case
    // is skipped rather than failed.
    if (!odd || gdk_pixbuf_get_n_channels(odd) != channels || gdk_pixbuf_get_bits_per_sample(odd) != bits) {
      if (odd) g_object_unref(odd);
      continue;  // this GdkPixbuf will not even make one
    }
    EXPECT_EQ(rotate_pixbuf(odd, 30, 0), nullptr) << channels << " channels, " << bits << " bits";
    g_object_unref(odd);
  }
  Pixbuf src = random_image(10, 10, false, 4);
  // A NaN angle and a null image are both refused.
  EXPECT_EQ(rotate_pixbuf(src.get(), NAN, 0), nullptr);
  EXPECT_EQ(rotate_pixbuf(nullptr, 30, 0), nullptr);
}

// The reference: each result pixel centre turned back into the source in
// double precision, bilinear between the four pixel centres around it.
// Returns false for pixels whose centre falls within a hair of the
// picture's edge, where single and double precision may decide otherwise.
bool reference_pixel(GdkPixbuf *src, double angle, int fill, int W2, int H2, int x2, int y2, double out[4]) {
  // Pi is taken as 3.141593 here; rotate_pixbuf is expected to agree within one step per channel.
  int W = gdk_pixbuf_get_width(src), H = gdk_pixbuf_get_height(src), nc = gdk_pixbuf_get_n_channels(src);
  double a = angle * 3.141593 / 180, c = std::cos(a), s = std::sin(a);
  // Offset of the result pixel's centre from the centre of the result image.
  double dx = x2 + 0.5 - W2 / 2.0, dy = y2 + 0.5 - H2 / 2.0;
  // The offset is turned back by the angle and moved into source coordinates, where pixel i has
  // its centre at i; for example, the result centre maps to (W / 2 - 0.5, H / 2 - 0.5), the source
  // centre.
  double x = dx * c + dy * s + W / 2.0 - 0.5, y = -dx * s + dy * c + H / 2.0 - 0.5;
  // Points within 0.001 of the picture edge at -0.5 or W - 0.5 are left out, because rounding may
  // put them on either side.
  const double hair = 1e-3;
  for (double edge : {x + 0.5, W - 0.5 - x, y + 0.5, H - 0.5 - y})
    if (std::fabs(edge) < hair) return false;
  // Outside the picture's extent the expected pixel is the fill colour with zero alpha.
  if (x < -0.5 || x >= W - 0.5 || y < -0.5 || y >= H - 0.5) {
    out[0] = out[1] = out[2] = fill;
    out[3] = 0;
    return true;
  }
  // The outer half pixel of the picture is clamped onto the edge pixel centres, so it takes the
  // edge colour.
  x = std::clamp(x, 0.0, W - 1.0);
  y = std::clamp(y, 0.0, H - 1.0);
  // Capping at W - 2 and H - 2 keeps ix + 1 and iy + 1 inside the image; at x = W - 1 this gives
  // ix = W - 2 and fx = 1, which is fully the last column. This needs at least 2 x 2 pixels.
  int ix = std::min(int(x), W - 2), iy = std::min(int(y), H - 2);
  double fx = x - ix, fy = y - iy;
  // out[3] is written only for images with alpha.
  for (int k = 0; k < nc; k++)
    out[k] = at(src, ix, iy)[k] * (1 - fx) * (1 - fy) + at(src, ix + 1, iy)[k] * fx * (1 - fy) +
             at(src, ix, iy + 1)[k] * (1 - fx) * fy + at(src, ix + 1, iy + 1)[k] * fx * fy;
  return true;
}

// Angles from -400 to 400 also cover more than one full turn; odd rounds use alpha, and the fill
// steps from 0 to 210.
TEST(RotatePixbuf, AgreesWithAPlainReferenceAtRandomAngles) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> angles(-400, 400);
  for (int round = 0; round < 8; round++) {
    bool alpha = round % 2 == 1;
    Pixbuf src = random_image(61 + round, 47, alpha, 20 + round);
    float angle = angles(gen);
    int fill = round * 30;
    Pixbuf r(rotate_pixbuf(src.get(), angle, fill));
    ASSERT_TRUE(r);
    // The angle is brought into -180..180 degrees, for example 390 becomes 30 and -200 becomes
    // 160, before the expected size and the reference are computed.
    double a = std::fmod(double(angle), 360.0);
    if (a < -180) a += 360;
    if (a > 180) a -= 360;
    double rad = a * 3.141593 / 180;
    int W = 61 + round, H = 47;
    // Expected width: W * |cos| + H * |sin|, truncated; the height is not checked.
    EXPECT_EQ(gdk_pixbuf_get_width(r.get()), int(W * std::fabs(std::cos(rad)) + H * std::fabs(std::sin(rad))))
        << angle;
    int W2 = gdk_pixbuf_get_width(r.get()), H2 = gdk_pixbuf_get_height(r.get());
    // nc is 3 or 4 to match the source, so alpha is compared only when the image has it.
    int nc = alpha ? 4 : 3, off = 0, compared = 0;
    for (int y2 = 0; y2 < H2; y2++)
      for (int x2 = 0; x2 < W2; x2++) {
        double want[4];
        if (!reference_pixel(src.get(), a, fill, W2, H2, x2, y2, want)) continue;
        compared++;
        for (int k = 0; k < nc; k++)
          if (std::fabs(at(r.get(), x2, y2)[k] - std::floor(want[k])) > 1) off++;
      }
    EXPECT_EQ(off, 0) << "angle " << angle << ", " << compared << " pixels compared";
    // At least 90% of the pixels must actually be compared, so the edge skipping cannot empty the
    // test.
    EXPECT_GT(compared, W2 * H2 * 9 / 10);
  }
}

// A 700 x 500 image using the full 0..255 range, turned by 17 degrees, must come out byte for byte
// the same with 1, 2, 3 or 8 threads and with the thread count left to rotate_pixbuf.
TEST(RotatePixbuf, ThreadCountDoesNotChangeOneByte) {
  Pixbuf src = random_image(700, 500, false, 5, 0, 255);
  Pixbuf one(rotate_pixbuf_threads(src.get(), 17, 128, 1));
  for (unsigned threads : {2u, 3u, 8u}) {
    Pixbuf many(rotate_pixbuf_threads(src.get(), 17, 128, threads));
    EXPECT_TRUE(same_pixels(one.get(), many.get())) << threads << " threads";
  }
  Pixbuf automatic(rotate_pixbuf(src.get(), 17, 128));
  EXPECT_TRUE(same_pixels(one.get(), automatic.get()));
}

// An image without alpha gives null; with alpha, each result pixel must keep the first three bytes
// of the source pixel.
TEST(DropAlphaChannel, CopiesColoursAndRefusesImagesWithoutAlpha) {
  Pixbuf rgb = random_image(5, 3, false, 6);
  EXPECT_EQ(drop_alpha_channel(rgb.get()), nullptr);
  Pixbuf rgba = random_image(5, 3, true, 7);
  Pixbuf r(drop_alpha_channel(rgba.get()));
  ASSERT_TRUE(r);
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(r.get()));
  ASSERT_EQ(gdk_pixbuf_get_n_channels(r.get()), 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(memcmp(at(r.get(), x, y), at(rgba.get(), x, y), 3), 0);
}

// Image files in a temporary images folder.
class ImageFiles : public testing::Test {
protected:
  // The global image_folder is saved and pointed at the temporary folder, then restored in
  // TearDown so later tests see the old value. The folder holds a 128 x 128 folder.png, a 200 x
  // 100 photo.png and a text file that is not an image.
  void SetUp() override {
    strcopy_bounded(saved_, image_folder, sizeof saved_);
    strcopy_bounded(image_folder, dir_.path().c_str(), sizeof image_folder);
    Pixbuf folder = random_image(128, 128, true, 8);
    ASSERT_TRUE(gdk_pixbuf_save(folder.get(), (dir_ / "folder.png").c_str(), "png", nullptr, nullptr));
    Pixbuf photo = random_image(200, 100, false, 9);
    ASSERT_TRUE(gdk_pixbuf_save(photo.get(), (dir_ / "photo.png").c_str(), "png", nullptr, nullptr));
    write_file(dir_ / "notes.txt", "not an image\n");
  }
  void TearDown() override { strcopy_bounded(image_folder, saved_, sizeof image_folder); }
  TempDir dir_;
  // Holds image_folder while the test runs; strcopy_bounded is given sizeof saved_, so copies are
  // bounded to 200 bytes.
  char saved_[200];
};

// Proportions are kept for the longer side: photo.png, 200 x 100, becomes 64 x 32 at size 64 and
// 256 x 128 at 256, so it is enlarged too. A folder path gives a 48 x 48 thumbnail from the square
// folder.png. A missing file and a non-image both give null.
TEST_F(ImageFiles, ThumbnailsKeepProportionsAndShowFoldersAsTheFolderImage) {
  struct Case {
    std::string path;
    int size, w, h;
  } cases[] = {{dir_ / "photo.png", 64, 64, 32}, {dir_.path(), 48, 48, 48}, {dir_ / "photo.png", 256, 256, 128}};
  for (const Case &k : cases) {
    Pixbuf t(file_thumbnail(k.path.c_str(), k.size));
    ASSERT_TRUE(t) << k.path;
    EXPECT_EQ(gdk_pixbuf_get_width(t.get()), k.w) << k.path;
    EXPECT_EQ(gdk_pixbuf_get_height(t.get()), k.h) << k.path;
  }
  EXPECT_EQ(file_thumbnail((dir_ / "missing.png").c_str(), 64), nullptr);
  EXPECT_EQ(file_thumbnail((dir_ / "notes.txt").c_str(), 64), nullptr);
}

// The cursor is looked up by file name in image_folder. The failure path is checked through
// stdout: one line starting with "*** " that names the file.
TEST_F(ImageFiles, CursorsComeFromImagesInTheImagesFolder) {
  if (!ui_init()) GTEST_SKIP() << "no display";
  GdkCursor *cursor = cursor_from_image("photo.png");
  ASSERT_NE(cursor, nullptr);
  g_object_unref(cursor);
  testing::internal::CaptureStdout();
  EXPECT_EQ(cursor_from_image("missing.png"), nullptr);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, testing::StartsWith("*** "));
  EXPECT_THAT(log, HasSubstr("missing.png"));
}

// The expected size is measured with a layout from the same label and the font "sans 10": the
// image must be that text size plus 4 pixels wide and 3 high. It must also have no alpha, be grey
// only, hold some pixel brighter than 150, and have a black bottom-right corner. Three texts are
// tried: short, narrow and long.
TEST(RenderTextImage, TextAppearsLightOnBlackWithTheDocumentedMargins) {
  if (!ui_init()) GTEST_SKIP() << "no display";
  GtkWidget *label = gtk_label_new("");
  for (const char *text : {"Hello, world", "i", "Mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"}) {
    Pixbuf image(render_text_image(text, "sans", 10, label));
    ASSERT_TRUE(image) << text;
    PangoLayout *layout = gtk_widget_create_pango_layout(label, text);
    PangoFontDescription *fd = pango_font_description_from_string("sans 10");
    pango_layout_set_font_description(layout, fd);
    int w, h;
    pango_layout_get_pixel_size(layout, &w, &h);
    pango_font_description_free(fd);
    g_object_unref(layout);
    EXPECT_EQ(gdk_pixbuf_get_width(image.get()), w + 4) << text;
    EXPECT_EQ(gdk_pixbuf_get_height(image.get()), h + 3) << text;
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(image.get()));

    int brightest = 0, W = gdk_pixbuf_get_width(image.get()), H = gdk_pixbuf_get_height(image.get());
    bool gray = true;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const guchar *p = at(image.get(), x, y);
        brightest = std::max<int>(brightest, p[0]);
        gray = gray && p[0] == p[1] && p[1] == p[2];
      }
    EXPECT_GT(brightest, 150) << "the text is drawn: " << text;
    EXPECT_TRUE(gray);
    EXPECT_EQ(at(image.get(), W - 1, H - 1)[0], 0) << "margin stays black";
  }
  // A null font name and a null widget must still give an image.
  Pixbuf plain(render_text_image("x", nullptr, 12, nullptr));
  EXPECT_TRUE(plain) << "default font, no widget";
  // The label was never placed in a container, so its floating reference is sunk first; the unref
  // then frees it.
  g_object_ref_sink(label);
  g_object_unref(label);
}

// warp_pointer_to_widget must return 1, and the pointer position read relative to the window must
// reach the asked point within 5 seconds.
TEST(WarpPointer, MovesThePointerOntoTheWidget) {
  if (!ui_init()) GTEST_SKIP() << "no display";
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
  gtk_widget_show_all(window);
  UI_WAIT_FOR(gtk_widget_get_mapped(window));
  // A short settle after mapping before the pointer is moved.
  ui_run_for(0.2);
  for (auto [x, y] : {std::pair{10, 20}, {150, 100}}) {
    EXPECT_EQ(warp_pointer_to_widget(window, x, y), 1);
    int px = -1, py = -1;
    ASSERT_TRUE(ui_run_until([&] {
      gdk_window_get_device_position(gtk_widget_get_window(window), pointer_device, &px, &py, nullptr);
      return px == x && py == y;
    }, 5)) << "pointer at " << px << "," << py << " instead of " << x << "," << y;
  }
  gtk_widget_destroy(window);
}

}  // namespace
