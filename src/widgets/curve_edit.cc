// Curve editor: spline curves shaped with the mouse in a GtkDrawingArea,
// their 1000-point tables, drawing, and the curve data text format with a
// loader that checks everything before it changes the editor.

#include "zapp/curves.h"

#include <cmath>
#include <cstring>

#include "curve_internal.h"
#include "zapp/files.h"
#include "zapp/process.h"
#include "zapp/popups.h"
#include "zapp/random.h"
#include "zapp/runtime.h"
#include "zapp/shell.h"
#include "zapp/strings.h"
#include "zapp/utf8.h"

float curve_anchor_distance = 5.0;

namespace {

// Interaction state shared by all editors (one pointer, one drag).
int current_curve = 0;
int current_anchor = 0;
bool dragging = false;
bool motion_guard = false;

// A curve data line holds at most 50 anchors of 15 characters; longer
// lines are not curve data.
constexpr int line_capacity = 1000;
constexpr float neighbour_min_dx = 0.01f;  // least x spacing of a moved anchor
constexpr double no_distance = 999999;     // start of the nearest searches

float capture_distance() { return curve_anchor_distance * 0.01f; }

float distance(float u1, float v1, float u2, float v2) { return std::hypot(u1 - u2, v1 - v2); }

// Pointer (px, py) in the coordinates of curve c; W and H are the area's
// allocated size. Floating-point division: positions between pixels
// columns matter at the 0.01 spacing rule.
void map_pointer(const curve_editor *ce, int c, int px, int py, int W, int H, float &u, float &v) {
  if (ce->curve_vertical[c]) {
    u = float(py) / float(H);
    v = float(px) / float(W);
  } else {
    u = float(px) / float(W);
    v = float(H - py) / float(H);
  }
}

// First anchor index of curve c with x >= u, or the anchor count.
int insert_position(const curve_editor *ce, int c, float u) {
  int n = ce->anchor_count[c], k = 0;
  while (k < n && ce->anchor_x[c][k] < u) k++;
  return k;
}

// Whether a new anchor at u (insert position k) keeps distance a in x from
// both neighbours. Equal x values are always refused, so the anchors stay
// strictly increasing even with a capture distance of 0.
bool room_for_anchor(const curve_editor *ce, int c, int k, float u, float a) {
  int n = ce->anchor_count[c];
  if (k < n && (ce->anchor_x[c][k] - u < a || ce->anchor_x[c][k] == u)) return false;
  if (k > 0 && (u - ce->anchor_x[c][k - 1] < a || u == ce->anchor_x[c][k - 1])) return false;
  return true;
}

void insert_anchor(curve_editor *ce, int c, int k, float u, float v) {
  int n = ce->anchor_count[c];
  for (int j = n; j > k; j--) {
    ce->anchor_x[c][j] = ce->anchor_x[c][j - 1];
    ce->anchor_y[c][j] = ce->anchor_y[c][j - 1];
  }
  ce->anchor_x[c][k] = u;
  ce->anchor_y[c][k] = v;
  ce->anchor_count[c] = n + 1;
}

// Anchor k of curve c may move to (u, v): it stays 0.01 in x and distance
// a away from both neighbours, so the anchors keep their order.
bool neighbours_allow(const curve_editor *ce, int c, int k, float u, float v, float a) {
  int n = ce->anchor_count[c];
  if (k + 1 < n) {
    float nx = ce->anchor_x[c][k + 1], ny = ce->anchor_y[c][k + 1];
    if (nx - u < neighbour_min_dx || distance(u, v, nx, ny) < a) return false;
  }
  if (k > 0) {
    float px = ce->anchor_x[c][k - 1], py = ce->anchor_y[c][k - 1];
    if (u - px < neighbour_min_dx || distance(u, v, px, py) < a) return false;
  }
  return true;
}

void changed(curve_editor *ce, int c) {
  curve_tabulate(ce, c);
  if (ce->drawarea) gtk_widget_queue_draw(ce->drawarea);
  if (ce->change_func) ce->change_func(c);
}

void store_anchor(curve_editor *ce, int c, int k, float u, float v, bool motion) {
  if (motion) dragging = true;
  ce->anchor_x[c][k] = u;
  ce->anchor_y[c][k] = v;
  changed(ce, c);
}

// Nearest anchor of the active curves to the pointer: sets c and k and
// returns its distance, or a negative value when no active curve has
// anchors. The first found wins ties.
double nearest_anchor(const curve_editor *ce, int px, int py, int W, int H, int &c, int &k) {
  double best = no_distance * no_distance;
  bool found = false;
  for (int i = 0; i < ce->curve_count && i < curve_max; i++) {
    if (!ce->curve_active[i]) continue;
    float u, v;
    map_pointer(ce, i, px, py, W, H, u, v);
    for (int j = 0; j < ce->anchor_count[i]; j++) {
      double du = u - ce->anchor_x[i][j], dv = v - ce->anchor_y[i][j];
      double d2 = du * du + dv * dv;
      if (d2 < best) {
        best = d2;
        c = i;
        k = j;
        found = true;
      }
    }
  }
  return found ? std::sqrt(best) : -1;
}

// Nearest active curve to the pointer by vertical distance |v - f(u)|:
// sets c and returns the distance, or a negative value when none.
double nearest_curve(curve_editor *ce, int px, int py, int W, int H, int &c) {
  double best = no_distance;
  bool found = false;
  for (int i = 0; i < ce->curve_count && i < curve_max; i++) {
    if (!ce->curve_active[i]) continue;
    float u, v;
    map_pointer(ce, i, px, py, W, H, u, v);
    double d = std::fabs(v - curve_value(ce, i, u));
    if (d < best) {
      best = d;
      c = i;
      found = true;
    }
  }
  return found ? best : -1;
}

void delete_anchor(curve_editor *ce, int c, int k) {
  int n = ce->anchor_count[c];
  for (int j = k; j < n - 1; j++) {
    ce->anchor_x[c][j] = ce->anchor_x[c][j + 1];
    ce->anchor_y[c][j] = ce->anchor_y[c][j + 1];
  }
  ce->anchor_count[c] = n - 1;
  changed(ce, c);
}

// Press or motion away from every anchor: adds an anchor on the nearest
// curve when the pointer is within a of it.
void add_at_pointer(curve_editor *ce, int px, int py, int W, int H, float a, bool motion) {
  int c = 0;
  double d = nearest_curve(ce, px, py, W, H, c);
  if (d < 0 || d > a) return;
  if (ce->anchor_count[c] >= curve_anchor_max) {
    zmessage_OK(main_window, "Exceed 50 anchor points");
    return;
  }
  float u, v;
  map_pointer(ce, c, px, py, W, H, u, v);
  int k = insert_position(ce, c, u);
  if (!room_for_anchor(ce, c, k, u, a)) return;
  insert_anchor(ce, c, k, u, v);
  current_curve = c;
  current_anchor = k;
  store_anchor(ce, c, k, u, v, motion);
}

gboolean curve_editor_on_mouse(GtkWidget *widget, GdkEvent *event, gpointer data) {
  auto *ce = static_cast<curve_editor *>(data);
  bool motion = event->type == GDK_MOTION_NOTIFY;
  int px, py, button = 0;
  if (motion) {
    px = int(event->motion.x);
    py = int(event->motion.y);
  } else {
    px = int(event->button.x);
    py = int(event->button.y);
    button = event->button.button;
  }

  if (motion) {
    // Catch up with the events queued behind this one; motions arriving
    // meanwhile are dropped, so a slow redraw never builds a backlog.
    if (motion_guard) return FALSE;
    motion_guard = true;
    pump_ui_events(0);
    motion_guard = false;
  }

  int W = gtk_widget_get_allocated_width(widget), H = gtk_widget_get_allocated_height(widget);
  if (W < 1 || H < 1) return FALSE;
  px = px < 0 ? 0 : px > W ? W : px;
  py = py < 0 ? 0 : py > H ? H : py;
  float a = capture_distance();

  if (event->type == GDK_BUTTON_PRESS) dragging = false;

  if (dragging) {
    int c = current_curve, k = current_anchor;
    if (c >= ce->curve_count || k >= ce->anchor_count[c]) return FALSE;
    float u, v;
    map_pointer(ce, c, px, py, W, H, u, v);
    if (neighbours_allow(ce, c, k, u, v, a)) store_anchor(ce, c, k, u, v, motion);
    return FALSE;
  }

  int c = 0, k = 0;
  double d = nearest_anchor(ce, px, py, W, H, c, k);
  if (d < 0) return FALSE;
  current_curve = c;
  current_anchor = k;

  if (!motion && event->type == GDK_BUTTON_PRESS && button == 3) {
    if (d > a || ce->anchor_count[c] <= 2) return FALSE;
    delete_anchor(ce, c, k);
    return FALSE;
  }

  if (d < a) {
    float u, v;
    map_pointer(ce, c, px, py, W, H, u, v);
    if (neighbours_allow(ce, c, k, u, v, a)) store_anchor(ce, c, k, u, v, motion);
    return FALSE;
  }
  add_at_pointer(ce, px, py, W, H, a, motion);
  return FALSE;
}

void curve_editor_on_realize(GtkWidget *widget, gpointer) {
  int W = gtk_widget_get_allocated_width(widget), H = gtk_widget_get_allocated_height(widget);
  if (H < W / 2) gtk_widget_set_size_request(widget, W, W / 2);
}

gboolean curve_editor_on_draw(GtkWidget *widget, cairo_t *cr, gpointer data) {
  auto *ce = static_cast<curve_editor *>(data);
  int W = gtk_widget_get_allocated_width(widget), H = gtk_widget_get_allocated_height(widget);
  if (W < 50 || H < 50) return FALSE;

  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
  for (int i = 0; i < ce->grid_count && i < curve_grid_max; i++) {
    cairo_move_to(cr, W * ce->grid_x[0][i], H - H * ce->grid_y[0][i]);
    cairo_line_to(cr, W * ce->grid_x[1][i], H - H * ce->grid_y[1][i]);
  }
  cairo_stroke(cr);

  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int c = 0; c < ce->curve_count && c < curve_max; c++) {
    if (!ce->curve_active[c]) continue;
    if (!ce->curve_vertical[c]) {
      for (int px = 0; px < W; px++) {
        double y = H - H * curve_value(ce, c, float(px) / float(W));
        if (px == 0) cairo_move_to(cr, px, y);
        else cairo_line_to(cr, px, y);
      }
      cairo_stroke(cr);
      for (int k = 0; k < ce->anchor_count[c]; k++)
        cairo_rectangle(cr, W * ce->anchor_x[c][k] - 2, H - H * ce->anchor_y[c][k] - 2, 4, 4);
    } else {
      for (int py = 0; py < H; py++) {
        double x = W * curve_value(ce, c, float(py) / float(H));
        if (py == 0) cairo_move_to(cr, x, py);
        else cairo_line_to(cr, x, py);
      }
      cairo_stroke(cr);
      for (int k = 0; k < ce->anchor_count[c]; k++)
        cairo_rectangle(cr, W * ce->anchor_y[c][k] - 2, H * ce->anchor_x[c][k] - 2, 4, 4);
    }
    cairo_fill(cr);
  }
  return FALSE;
}

// ---- Curve data ---------------------------------------------------------------

// Next line of curve data without its trailing blanks and control
// characters, or null at the end or when the line is longer than curve
// data can be. Blanks are trimmed only after the length test, so a line
// cut by the buffer is seen as cut even when the cut falls among blanks.
char *read_data_line(char *buffer, FILE *file) {
  if (!read_line_trimmed(buffer, line_capacity, file, 0)) return nullptr;
  if (strlen(buffer) >= size_t(line_capacity - 1)) return nullptr;
  strtrim_trailing(buffer);
  return buffer;
}

// Integer field `field` (blank separated) of `line` within [low, high].
bool int_field(const char *line, int field, int low, int high, int &value) {
  const char *text = substring(line, " ", field);
  return text && str_to_int_range(text, &value, low, high) == 0;
}

}  // namespace

bool parse_curve_data(FILE *file, int expected_count, curve_data &out) {
  char line[line_capacity];
  if (!read_data_line(line, file)) return false;
  if (!int_field(line, 1, 1, curve_max, out.count) || out.count != expected_count) return false;
  for (int c = 0; c < out.count; c++) {
    if (!read_data_line(line, file)) return false;
    if (!int_field(line, 1, 0, 1, out.active[c]) || !int_field(line, 2, 0, 1, out.vertical[c]) ||
        !int_field(line, 3, 2, curve_anchor_max, out.anchors[c]))
      return false;
    if (!read_data_line(line, file)) return false;
    for (int k = 0; k < out.anchors[c]; k++) {
      const char *xt = substring(line, "/ ", 2 * k + 1);
      if (!xt || str_to_float_range(xt, &out.x[c][k], nullptr, 0, 1) != 0) return false;
      const char *yt = substring(line, "/ ", 2 * k + 2);
      if (!yt || str_to_float_range(yt, &out.y[c][k], nullptr, 0, 1) != 0) return false;
      // the spline needs strictly increasing x
      if (k > 0 && !(out.x[c][k] > out.x[c][k - 1])) return false;
    }
  }
  return true;
}

curve_editor *curve_editor_create(GtkWidget *container, curve_change_func *change_func) {
  auto *ce = static_cast<curve_editor *>(zmem_alloc(sizeof(curve_editor)));
  ce->drawarea = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(container), ce->drawarea);
  ce->change_func = change_func;
  gtk_widget_add_events(ce->drawarea, GDK_BUTTON_PRESS_MASK);
  gtk_widget_add_events(ce->drawarea, GDK_BUTTON_RELEASE_MASK);
  gtk_widget_add_events(ce->drawarea, GDK_BUTTON1_MOTION_MASK);
  g_signal_connect(ce->drawarea, "motion-notify-event", G_CALLBACK(curve_editor_on_mouse), ce);
  g_signal_connect(ce->drawarea, "button-press-event", G_CALLBACK(curve_editor_on_mouse), ce);
  g_signal_connect(ce->drawarea, "realize", G_CALLBACK(curve_editor_on_realize), ce);
  g_signal_connect(ce->drawarea, "draw", G_CALLBACK(curve_editor_on_draw), ce);
  return ce;
}

int curve_add_anchor(curve_editor *ce, int c, float x, float y) {
  if (ce->anchor_count[c] >= curve_anchor_max) return 0;
  int k = insert_position(ce, c, x);
  if (!room_for_anchor(ce, c, k, x, capture_distance())) return 0;
  insert_anchor(ce, c, k, x, y);
  return 1;
}

int curve_tabulate(curve_editor *ce, int c) {
  spline1(ce->anchor_count[c], ce->anchor_x[c], ce->anchor_y[c]);
  for (int i = 0; i < curve_table_size; i++) {
    float v = spline_value(0.001f * i);
    ce->curve_values[c][i] = v < 0 ? 0 : v;
  }
  ce->curve_modified[c] = 1;
  return 0;
}

float curve_value(curve_editor *ce, int c, float x) {
  const float *v = ce->curve_values[c];
  if (x <= 0) return v[0];
  if (x >= 0.999f) return v[curve_table_size - 1];
  float pos = 1000 * x;
  int k = int(pos);
  if (k >= curve_table_size - 1) return v[curve_table_size - 1];
  return v[k] + (pos - k) * (v[k + 1] - v[k]);
}

int curve_save(curve_editor *ce, FILE *file) {
  fprintf(file, "%d \n", ce->curve_count);
  for (int c = 0; c < ce->curve_count && c < curve_max; c++) {
    fprintf(file, "%d %d %d \n", ce->curve_active[c], ce->curve_vertical[c], ce->anchor_count[c]);
    for (int k = 0; k < ce->anchor_count[c] && k < curve_anchor_max; k++)
      fprintf(file, "%.4f/%.4f  ", ce->anchor_x[c][k], ce->anchor_y[c][k]);
    fprintf(file, "\n");
  }
  return ferror(file) ? 1 : 0;
}

int curve_load(curve_editor *ce, FILE *file) {
  auto *data = static_cast<curve_data *>(zmem_alloc(sizeof(curve_data)));
  if (!parse_curve_data(file, ce->curve_count, *data)) {
    zmem_free(data);
    zmessage_OK(main_window, "curve file is invalid");
    return 1;
  }
  ce->curve_count = data->count;
  for (int c = 0; c < data->count; c++) {
    ce->curve_active[c] = data->active[c];
    ce->curve_vertical[c] = data->vertical[c];
    ce->anchor_count[c] = data->anchors[c];
    for (int k = 0; k < data->anchors[c]; k++) {
      ce->anchor_x[c][k] = data->x[c][k];
      ce->anchor_y[c][k] = data->y[c][k];
    }
    curve_tabulate(ce, c);
  }
  zmem_free(data);
  if (ce->drawarea) gtk_widget_queue_draw(ce->drawarea);
  return 0;
}
