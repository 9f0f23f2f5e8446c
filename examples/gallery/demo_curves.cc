// Demonstration: the curve editor in a dialog, two curves shaped with the
// mouse, saved to and loaded from settings files together with the
// dialog's own inputs.

#include "gallery.h"

namespace {

// Also marks whether the demo is open: run_curves refuses to open a second dialog while this is
// non-null.
curve_editor *editor = nullptr;  // the open demo's editor; one at a time

// c is the index of the changed curve; the status line reads its anchor count and its value at x
// 0.5 from the shared editor.
void on_curve_change(int c) {
  gallery_status("Curve %d changed: %d anchors, value at 0.5 is %.3f", c, editor->anchor_count[c],
                 curve_value(editor, c, 0.5f));
}

int curves_event(zdialog *zd, const char *event) {
  if (strcmp(event, "save") == 0) {
    // Saves the editor's curves together with the dialog's own inputs under the name "gallery"; a
    // result of 0 is reported as success.
    int r = zdialog_save_settings(zd, editor, "gallery", nullptr);
    gallery_status("Curve editor: save settings %s", r == 0 ? "done" : "not done");
  } else if (strcmp(event, "load") == 0) {
    int r = zdialog_load_settings(zd, editor, "gallery", nullptr);
    gallery_status("Curve editor: load settings %s", r == 0 ? "done" : "not done");
  } else if (strcmp(event, "distance") == 0) {
    // The spin value goes straight into the global curve_anchor_distance, which the label shows as
    // a percentage.
    zdialog_get(zd, "distance", &curve_anchor_distance);
    gallery_status("Curve editor: capture distance %.0f %%", curve_anchor_distance);
  } else if (strcmp(event, "zstat") == 0) {
    zdialog_free(zd);  // destroys the drawing area before its record goes
    zmem_free(editor);
    // Clearing the pointer lets the next run_curves build a fresh dialog.
    editor = nullptr;
  }
  return 1;
}

void run_curves() {
  if (editor) return;  // already open
  zdialog *zd = zdialog_new("Curve editor", gallery_window(), "Done", nullptr);
  zdialog_add_widget(zd, "label", "help", "dialog",
                     "Left press near a curve adds an anchor, drag moves it, right press removes it.");
  zdialog_add_widget(zd, "frame", "frame", "dialog", nullptr, "expand");
  zdialog_add_widget(zd, "vbox", "vbcurves", "frame", nullptr, "expand");
  zdialog_add_widget(zd, "hbox", "hbsettings", "dialog");
  zdialog_add_widget(zd, "label", "labdist", "hbsettings", "capture distance %");
  zdialog_add_widget(zd, "zspin", "distance", "hbsettings", "1|20|1|5");
  zdialog_add_widget(zd, "entry", "note", "hbsettings", "a note saved with the curves");
  zdialog_add_widget(zd, "button", "save", "hbsettings", "Save settings");
  zdialog_add_widget(zd, "button", "load", "hbsettings", "Load settings");

  // The editor draws inside the vbcurves box and calls on_curve_change after each mouse edit.
  editor = curve_editor_create(zdialog_widget(zd, "vbcurves"), on_curve_change);
  gtk_widget_set_size_request(editor->drawarea, 500, 250);
  editor->grid_count = 3;
  for (int i = 0; i < 3; i++) {
    float at = 0.25f * (i + 1);
    editor->grid_x[0][i] = at;  // vertical lines at quarter widths
    editor->grid_x[1][i] = at;
    // Each grid line runs from y 0 to y 1 at one x; for example i = 1 gives a line at x 0.5.
    editor->grid_y[0][i] = 0;
    editor->grid_y[1][i] = 1;
  }
  editor->curve_count = 2;
  // Curve 0 rises from 0.1 to 0.9 through 0.5, and curve 1 dips from 0.8 to 0.6 and back.
  const float xs[2][3] = {{0, 0.5f, 1}, {0, 0.5f, 1}}, ys[2][3] = {{0.1f, 0.5f, 0.9f}, {0.8f, 0.6f, 0.8f}};
  for (int c = 0; c < 2; c++) {
    editor->curve_active[c] = 1;
    editor->anchor_count[c] = 3;
    for (int k = 0; k < 3; k++) {
      editor->anchor_x[c][k] = xs[c][k];
      editor->anchor_y[c][k] = ys[c][k];
    }
    // Each curve is tabulated only after all three of its anchors have been filled in.
    curve_tabulate(editor, c);
  }
  zdialog_launch(zd, curves_event, "parent");
  gallery_status("Curve editor opened with two curves");
}

}  // namespace

GALLERY_DEMO(curves, "Curve editor", nullptr, "spline curves shaped with the mouse, saved as settings", run_curves);
