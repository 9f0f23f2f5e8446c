// Image helpers: thumbnails, cursors from image files, rotation by any
// angle with bilinear interpolation (rows shared among threads for large
// images), alpha removal, text rendered into an image, pointer moves.

#include "zapp/images.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "zapp/process.h"
#include "zapp/runtime.h"
#include "zapp/strings.h"
#include "image_internal.h"

namespace {

constexpr float pi_approx = 3.141593f;       // the angle conversion's pi
constexpr float copy_below_radians = 0.001f; // smaller turns give a plain copy
// Sine or cosine this close to 0 is taken as 0, so that quarter turns map
// pixel centres onto pixel centres despite the rounding of pi.
constexpr float quarter_turn_snap = 1e-6f;
constexpr int rows_per_thread_min = 64;
constexpr unsigned threads_max = 8;

// What every row of a rotation needs; read-only while the rows run.
struct rotation {
  const guchar *src;
  int src_stride, W, H;
  guchar *dst;
  int dst_stride, W2, H2;
  float c, s;
  int fill;
};

// Rows [y_begin, y_end) of the result. NC is the number of channels (3 or
// 4, the fourth being alpha). Each result pixel centre (x2 + 0.5, y2 + 0.5)
// is turned back into source coordinates, where pixel centres sit at whole
// numbers; a centre outside the source picture (more than half a pixel
// beyond the outer pixel centres) is background.
template <int NC>
void rotate_rows(const rotation &r, int y_begin, int y_end) {
  const float half_W2 = r.W2 * 0.5f, half_H2 = r.H2 * 0.5f;
  const float centre_x = r.W * 0.5f - 0.5f, centre_y = r.H * 0.5f - 0.5f;
  const float max_x = float(r.W - 1), max_y = float(r.H - 1);
  const float edge_x = r.W - 0.5f, edge_y = r.H - 0.5f;
  const float fill = float(r.fill);
  const guchar fill_byte = guchar(r.fill);
  const guchar fill_blue = guchar(r.fill == 0 ? 1 : r.fill - 1);

  for (int y2 = y_begin; y2 < y_end; y2++) {
    const float dy = y2 + 0.5f - half_H2;
    const float base_x = dy * r.s + centre_x, base_y = dy * r.c + centre_y;
    guchar *out = r.dst + size_t(y2) * r.dst_stride;
    for (int x2 = 0; x2 < r.W2; x2++, out += NC) {
      const float dx = x2 + 0.5f - half_W2;
      float x1 = dx * r.c + base_x;
      float y1 = -dx * r.s + base_y;
      if (!(x1 >= -0.5f && x1 < edge_x && y1 >= -0.5f && y1 < edge_y)) {
        out[0] = out[1] = out[2] = fill_byte;
        if (NC == 4) out[3] = 0;
        continue;
      }
      // within half a pixel of the border the outer pixels extend
      x1 = std::clamp(x1, 0.0f, max_x);
      y1 = std::clamp(y1, 0.0f, max_y);
      int ix = std::min(int(x1), std::max(r.W - 2, 0));
      int iy = std::min(int(y1), std::max(r.H - 2, 0));
      int ix1 = std::min(ix + 1, r.W - 1), iy1 = std::min(iy + 1, r.H - 1);
      const float fx = x1 - ix, fy = y1 - iy;
      const float w00 = (1 - fx) * (1 - fy), w01 = (1 - fx) * fy, w10 = fx * (1 - fy), w11 = fx * fy;
      const guchar *row0 = r.src + size_t(iy) * r.src_stride, *row1 = r.src + size_t(iy1) * r.src_stride;
      const guchar *p00 = row0 + ix * NC, *p01 = row1 + ix * NC, *p10 = row0 + ix1 * NC, *p11 = row1 + ix1 * NC;
      float v[NC];
      for (int k = 0; k < NC; k++) v[k] = p00[k] * w00 + p01[k] * w01 + p10[k] * w10 + p11[k] * w11;
      const bool like_fill = v[0] == fill && v[1] == fill && v[2] == fill;
      out[0] = guchar(v[0]);
      out[1] = guchar(v[1]);
      out[2] = like_fill ? fill_blue : guchar(v[2]);
      if (NC == 4) out[3] = guchar(v[3]);
    }
  }
}

void rotate_range(const rotation &r, int nc, int y_begin, int y_end) {
  if (nc == 4) rotate_rows<4>(r, y_begin, y_end);
  else rotate_rows<3>(r, y_begin, y_end);
}

// Shares the rows among threads; every row is computed the same way
// whichever thread takes it, so the result does not depend on the count.
void rotate_all(const rotation &r, int nc, unsigned count) {
  if (count == 0) {
    unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    count = std::min({hw, threads_max, unsigned(std::max(1, r.H2 / rows_per_thread_min))});
  }
  if (count <= 1) {
    rotate_range(r, nc, 0, r.H2);
    return;
  }
  std::vector<std::thread> workers;
  int per = (r.H2 + int(count) - 1) / int(count);
  for (unsigned t = 1; t < count; t++) {
    int begin = int(t) * per, end = std::min(r.H2, begin + per);
    if (begin >= end) break;
    workers.emplace_back([&r, nc, begin, end] { rotate_range(r, nc, begin, end); });
  }
  rotate_range(r, nc, 0, std::min(per, r.H2));
  for (std::thread &w : workers) w.join();
}

}  // namespace

GdkPixbuf *file_thumbnail(const char *path, int size) {
  struct stat st {};
  if (!path || stat(path, &st) != 0) return nullptr;
  char folder_image[499] = "";
  const char *file = path;
  if (S_ISDIR(st.st_mode)) {
    strjoin_bounded(folder_image, sizeof folder_image, get_image_folder(), "/folder.png", nullptr);
    file = folder_image;
  }
  return gdk_pixbuf_new_from_file_at_size(file, size, size, nullptr);
}

GdkCursor *cursor_from_image(const char *name) {
  char path[199] = "";
  strjoin_bounded(path, sizeof path, get_image_folder(), "/", name, nullptr);
  GError *error = nullptr;
  GdkPixbuf *image = gdk_pixbuf_new_from_file(path, &error);
  if (!image) {
    zlog(1, "*** %s \n", error ? error->message : path);
    if (error) g_error_free(error);
    return nullptr;
  }
  GdkDisplay *display = gdk_display_get_default();
  GdkCursor *cursor = display ? gdk_cursor_new_from_pixbuf(display, image, 0, 0) : nullptr;
  g_object_unref(image);
  return cursor;
}

GdkPixbuf *rotate_pixbuf(GdkPixbuf *image, float angle, int fill) { return rotate_pixbuf_threads(image, angle, fill, 0); }

GdkPixbuf *rotate_pixbuf_threads(GdkPixbuf *image, float angle, int fill, unsigned threads) {
  if (!image) return nullptr;
  int nc = gdk_pixbuf_get_n_channels(image);
  if (nc < 3 || nc > 4 || gdk_pixbuf_get_bits_per_sample(image) != 8) return nullptr;
  if (!std::isfinite(angle)) return nullptr;
  fill = std::clamp(fill, 0, 255);

  angle = std::fmod(angle, 360.0f);  // the loops below then run at most once
  while (angle < -180) angle += 360;
  while (angle > 180) angle -= 360;
  float radians = angle * pi_approx / 180;
  if (std::fabs(radians) < copy_below_radians) return gdk_pixbuf_copy(image);

  float c = std::cos(radians), s = std::sin(radians);
  if (std::fabs(c) < quarter_turn_snap) {
    c = 0;
    s = s > 0 ? 1 : -1;
  } else if (std::fabs(s) < quarter_turn_snap) {
    s = 0;
    c = c > 0 ? 1 : -1;
  }
  int W = gdk_pixbuf_get_width(image), H = gdk_pixbuf_get_height(image);
  int W2 = std::max(1, int(W * std::fabs(c) + H * std::fabs(s)));
  int H2 = std::max(1, int(W * std::fabs(s) + H * std::fabs(c)));
  GdkPixbuf *result =
      gdk_pixbuf_new(gdk_pixbuf_get_colorspace(image), gdk_pixbuf_get_has_alpha(image), 8, W2, H2);
  if (!result) return nullptr;

  rotation r{gdk_pixbuf_read_pixels(image), gdk_pixbuf_get_rowstride(image), W, H,
             gdk_pixbuf_get_pixels(result),  gdk_pixbuf_get_rowstride(result), W2, H2,
             c, s, fill};
  rotate_all(r, nc, threads);
  return result;
}

GdkPixbuf *drop_alpha_channel(GdkPixbuf *image) {
  if (!image || !gdk_pixbuf_get_has_alpha(image)) return nullptr;
  int W = gdk_pixbuf_get_width(image), H = gdk_pixbuf_get_height(image);
  int nc = gdk_pixbuf_get_n_channels(image);
  GdkPixbuf *result = gdk_pixbuf_new(gdk_pixbuf_get_colorspace(image), FALSE, 8, W, H);
  if (!result) return nullptr;
  const guchar *src = gdk_pixbuf_read_pixels(image);
  guchar *dst = gdk_pixbuf_get_pixels(result);
  int src_stride = gdk_pixbuf_get_rowstride(image), dst_stride = gdk_pixbuf_get_rowstride(result);
  for (int y = 0; y < H; y++) {
    const guchar *in = src + size_t(y) * src_stride;
    guchar *out = dst + size_t(y) * dst_stride;
    for (int x = 0; x < W; x++, in += nc, out += nc - 1) memcpy(out, in, size_t(nc - 1));
  }
  return result;
}

GdkPixbuf *render_text_image(const char *text, const char *font, int size, GtkWidget *widget) {
  char description[60];
  snprintf(description, sizeof description, "%s %d", font ? font : ui_font, size);
  PangoFontDescription *fd = pango_font_description_from_string(description);
  PangoLayout *layout;
  if (widget) {
    layout = gtk_widget_create_pango_layout(widget, nullptr);
  } else {
    PangoContext *context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    layout = pango_layout_new(context);
    g_object_unref(context);
  }
  pango_layout_set_font_description(layout, fd);
  pango_layout_set_text(layout, text ? text : "", -1);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  int iw = int(w + 0.2 * size + 2), ih = int(h + 0.1 * size + 2);

  GdkPixbuf *result = nullptr;
  // Coverage is the alpha of an ARGB surface: the most significant byte of
  // each native 32-bit pixel word. Rows are `stride` bytes apart.
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(iw, 1), std::max(ih, 1));
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t *cr = cairo_create(surface);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    result = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, std::max(iw, 1), std::max(ih, 1));
  }
  if (result) {
    const unsigned char *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    guchar *pixels = gdk_pixbuf_get_pixels(result);
    int out_stride = gdk_pixbuf_get_rowstride(result);
    int width = gdk_pixbuf_get_width(result), height = gdk_pixbuf_get_height(result);
    for (int y = 0; y < height; y++) {
      const unsigned char *in = data + size_t(y) * stride;
      guchar *out = pixels + size_t(y) * out_stride;
      for (int x = 0; x < width; x++, out += 3) {
        uint32_t word;
        memcpy(&word, in + 4 * x, 4);
        out[0] = out[1] = out[2] = guchar(word >> 24);
      }
    }
  }
  cairo_surface_destroy(surface);
  g_object_unref(layout);
  pango_font_description_free(fd);
  return result;
}

int warp_pointer_to_widget(GtkWidget *widget, int x, int y) {
  GdkWindow *window = gtk_widget_get_window(widget);
  GdkDevice *pointer = pointer_device;
  if (!pointer) {
    GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
    pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  }
  if (!window || !pointer) return 1;
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  gdk_device_warp(pointer, gdk_screen ? gdk_screen : gdk_screen_get_default(), ox + x, oy + y);
  return 1;
}
