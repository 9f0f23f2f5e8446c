// The curve editor: a drawing area in which the user shapes up to ten
// smooth curves (natural cubic splines through 2 to 50 anchors) with the
// mouse, each tabulated at 1000 points for fast reading, and the text
// format in which an editor's curves are saved and loaded.
//
// Coordinates are normalised, 0 to 1 across the area. A horizontal curve
// has x left to right and y upward (y = f(x)); a vertical curve has x top
// to bottom and y left to right.
//
// Mouse (capture distance a = curve_anchor_distance percent of the area):
//   left press or drag near an anchor: moves it (never closer than 0.01 in
//     x or a in distance to a neighbour); near a curve elsewhere: adds an
//     anchor there (at most 50, not within a in x of another);
//   right press near an anchor: removes it (at least 2 stay).
//
//   curve_editor *ce = curve_editor_create(vbox, on_change);
//   ce->curve_count = 1; ce->curve_active[0] = 1; ce->anchor_count[0] = 2;
//   ce->anchor_x[0][0] = 0; ce->anchor_y[0][0] = 0;
//   ce->anchor_x[0][1] = 1; ce->anchor_y[0][1] = 1;
//   curve_tabulate(ce, 0);
//   float gain = curve_value(ce, 0, brightness);
//
// Main thread only. The dragging state (current curve and anchor) is
// shared by all editors of the process.
#pragma once

#include <gtk/gtk.h>

#include <cstdio>

constexpr int curve_max = 10;          // curves per editor
constexpr int curve_anchor_max = 50;   // anchors per curve
constexpr int curve_table_size = 1000; // tabulated values per curve
constexpr int curve_grid_max = 10;     // grid lines per editor

// Called after every change of a curve by the mouse, with the curve index.
typedef void curve_change_func(int curve);

// One editor. Allocated zero-filled by curve_editor_create; the caller
// fills the curve fields (count, flags, anchors; then curve_tabulate)
// before the area is shown. The record is owned by the caller and must
// outlive the drawing area, whose signal handlers use it; release it with
// zmem_free after the area is destroyed.
struct curve_editor {
  GtkWidget *drawarea;                  // the GtkDrawingArea
  curve_change_func *change_func;       // may be null
  int grid_count;                       // grid lines drawn, 0 to 10
  float grid_x[2][curve_grid_max];      // start x [0] and end x [1] of each grid line
  float grid_y[2][curve_grid_max];      // start y [0] and end y [1] (y upward)
  int curve_count;                      // 1 to 10
  int curve_active[curve_max];          // 0: neither drawn nor editable
  int curve_vertical[curve_max];        // 1: x runs top to bottom
  int curve_modified[curve_max];        // set by curve_tabulate; cleared by the caller
  int anchor_count[curve_max];          // 2 to 50
  float anchor_x[curve_max][curve_anchor_max];  // strictly increasing along a curve
  float anchor_y[curve_max][curve_anchor_max];
  float curve_values[curve_max][curve_table_size];  // value at x = i / 1000
};

// Capture and spacing distance of the mouse, percent of the area's width
// or height (default 5). Shared by all editors.
extern float curve_anchor_distance;

// Creates an editor whose drawing area is added to `container` (the area
// asks for a height of half its width when realised smaller). Connects the
// mouse and drawing handlers. `change_func` may be null. Main thread only.
curve_editor *curve_editor_create(GtkWidget *container, curve_change_func *change_func);

// Inserts anchor (x, y) into curve c at its place in x order, for programs
// building curves (no redraw, no tabulation). Returns 1 when inserted, 0
// when refused: the curve already has 50 anchors, or an anchor lies within
// curve_anchor_distance (in x) of x.
int curve_add_anchor(curve_editor *editor, int c, float x, float y);

// Recomputes the 1000-entry table of curve c from its anchors (negative
// spline values stored as 0) and sets curve_modified[c]. Returns 0. The
// anchors must be strictly increasing in x (else the spline ends the
// process through zappcrash).
int curve_tabulate(curve_editor *editor, int c);

// Value of curve c at x (0 to 1) by linear interpolation in its table;
// x <= 0 gives the first entry, x >= 0.999 the last.
float curve_value(curve_editor *editor, int c, float x);

// Writes the editor's curves at the stream's position (the stream stays
// open): "%d \n" curve count; per curve "%d %d %d \n" active, vertical,
// anchor count, then one line of "%.4f/%.4f  " per anchor (x/y) and "\n".
// Returns 0, or 1 when the stream reports a write error.
int curve_save(curve_editor *editor, FILE *file);

// Reads curve data as written by curve_save from the stream's position
// (the stream stays open). Everything is checked before the editor is
// touched: a curve count equal to the editor's, flags 0 or 1, 2 to 50
// anchors with x and y from 0 to 1 and x strictly increasing. On success
// the curves are replaced, tabulated and redrawn, and 0 is returned; on
// any failure "curve file is invalid" is shown (zmessage_OK), the editor is
// unchanged and 1 is returned.
int curve_load(curve_editor *editor, FILE *file);
