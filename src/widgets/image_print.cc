// Image printing: page setup remembered in the home folder, the "Margins"
// dialog whose cm and inch fields follow each other, and a print operation
// that draws the image scaled into the printable area.

#include "zapp/printing.h"

#include <cstring>
#include <string>

#include "zapp/dialog.h"
#include "zapp/popups.h"
#include "zapp/process.h"

// Both objects start null and are made by image_print_page_setup on first use, then kept between
// prints so each print starts from the last choices.
GtkPrintSettings *print_settings = nullptr;
GtkPageSetup *print_page_setup = nullptr;
// Margins in cm as the Margins dialog holds them; show_size_and_apply hands them to the page setup
// in mm (times 10).
double print_margin_top_cm = 0, print_margin_bottom_cm = 0;
double print_margin_left_cm = 0, print_margin_right_cm = 0;
// Percent of the largest size that fits between the margins; the dialog's "scale" field writes it.
double print_scale_percent = 100;
// Outputs of image_print_size: the printed image size in cm, or both 0 when the margins leave no
// room.
double print_image_width_cm = 0, print_image_height_cm = 0;

namespace {

// zd->zstat values compared against for the dialog's OK and Cancel buttons, in the order they are
// given to zdialog_new.
enum { kOK = 1, kCancel = 2 };
constexpr double kCmPerInch = 2.54;
// Matches the resolution set in image_print_page_setup; in image_print_size it cancels out, so the
// printed size does not depend on it.
constexpr double kDotsPerInch = 300;

// Set by image_print and used as the parent of the page setup and Margins dialogs.
GtkWindow *print_parent = nullptr;
// The image being printed; image_print releases the previous one before storing the next, and the
// last one stays held after printing.
GdkPixbuf *print_image = nullptr;

// Ties a cm spin field and its inch partner to the margin global they both edit.
struct MarginField {
  const char *cm_name, *inch_name;
  double *cm;
  GtkPositionType side;
};
// Drives both the initial read of the fields and the cm/inch syncing in the event handler.
const MarginField margin_fields[] = {
    {"mtopcm", "mtopin", &print_margin_top_cm, GTK_POS_TOP},
    {"mbottcm", "mbottin", &print_margin_bottom_cm, GTK_POS_BOTTOM},
    {"mleftcm", "mleftin", &print_margin_left_cm, GTK_POS_LEFT},
    {"mrightcm", "mrightin", &print_margin_right_cm, GTK_POS_RIGHT},
};

// The result is cut at 199 characters by snprintf when home_folder is long.
std::string home_file(const char *name) {
  char path[200];
  snprintf(path, sizeof path, "%s/%s", home_folder, name);
  return path;
}

void show_error(const char *message) { zmessage_OK(main_window, "%s", message); }

// Both files are read only while the globals are null; both are written back after every run, so
// the saved files always carry the high quality and 300 dpi set below.
int image_print_page_setup() {
  std::string settings_file = home_file("printsettings");
  std::string setup_file = home_file("pagesetup");
  if (!print_settings) {
    print_settings = gtk_print_settings_new_from_file(settings_file.c_str(), nullptr);
    if (!print_settings) print_settings = gtk_print_settings_new();
  }
  if (!print_page_setup) {
    print_page_setup = gtk_page_setup_new_from_file(setup_file.c_str(), nullptr);
    if (!print_page_setup) print_page_setup = gtk_page_setup_new();
  }
  // The dialog returns a new page setup object; the old one is released and replaced.
  GtkPageSetup *chosen = gtk_print_run_page_setup_dialog(print_parent, print_page_setup, print_settings);
  g_object_unref(print_page_setup);
  print_page_setup = chosen;
  gtk_print_settings_set_quality(print_settings, GTK_PRINT_QUALITY_HIGH);
  gtk_print_settings_set_resolution(print_settings, 300);
  gtk_print_settings_to_file(print_settings, settings_file.c_str(), nullptr);
  gtk_page_setup_to_file(print_page_setup, setup_file.c_str(), nullptr);
  return 0;
}

// Puts the printed size into the four labels and hands margins and scale
// to GTK.
void show_size_and_apply(zdialog *zd) {
  // Must run before the labels are filled, since it recomputes the size globals from the current
  // margins and scale.
  image_print_size(gdk_pixbuf_get_width(print_image), gdk_pixbuf_get_height(print_image));
  zdialog_put(zd, "labwcm", "%.2f", print_image_width_cm);
  zdialog_put(zd, "labhcm", "%.2f", print_image_height_cm);
  zdialog_put(zd, "labwin", "%.2f", print_image_width_cm / kCmPerInch);
  zdialog_put(zd, "labhin", "%.2f", print_image_height_cm / kCmPerInch);
  gtk_page_setup_set_top_margin(print_page_setup, 10 * print_margin_top_cm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(print_page_setup, 10 * print_margin_bottom_cm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(print_page_setup, 10 * print_margin_left_cm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(print_page_setup, 10 * print_margin_right_cm, GTK_UNIT_MM);
  gtk_print_settings_set_scale(print_settings, print_scale_percent);
}

// Every event rereads the scale and reapplies everything; a cm edit rewrites the inch field and an
// inch edit the cm field, e.g. 1 inch gives 2.54 cm.
int image_print_margins_event(zdialog *zd, const char *event) {
  if (strcmp(event, "escape") == 0) zd->zstat = -2;
  for (const MarginField &f : margin_fields) {
    if (strcmp(event, f.cm_name) == 0) {
      zdialog_get(zd, f.cm_name, f.cm);
      zdialog_put(zd, f.inch_name, *f.cm / kCmPerInch);
    } else if (strcmp(event, f.inch_name) == 0) {
      double inches = 0;
      zdialog_get(zd, f.inch_name, &inches);
      *f.cm = kCmPerInch * inches;
      zdialog_put(zd, f.cm_name, *f.cm);
    }
  }
  zdialog_get(zd, "scale", &print_scale_percent);
  show_size_and_apply(zd);
  // Clearing zstat takes back the OK press, so the dialog does not end while the image would print
  // at size 0.
  if (zd->zstat == kOK && print_image_width_cm <= 0) {
    // margins wider or taller than the paper would print a blank page
    zd->zstat = 0;
    zmessage_OK(GTK_WINDOW(zd->window), "the margins leave no room on the paper");
  }
  return 1;
}

// Returns 0 only when the dialog ends with OK, else 1.
int image_print_margins_dialog() {
  zdialog *zd = zdialog_new("Margins", print_parent, "OK", "Cancel", nullptr);
  struct Widget {
    const char *type, *name, *parent, *data, *options;
  };
  // Each entry names its parent by an earlier entry's name, so a container must come before the
  // widgets placed in it.
  static const Widget widgets[] = {
      {"hbox", "hbmlab", "dialog", nullptr, nullptr},
      {"vbox", "vbmarg", "hbmlab", nullptr, "homog|space=3"},
      {"vbox", "vbtop", "hbmlab", nullptr, "homog|space=3"},
      {"vbox", "vbbottom", "hbmlab", nullptr, "homog|space=3"},
      {"vbox", "vbleft", "hbmlab", nullptr, "homog|space=3"},
      {"vbox", "vbright", "hbmlab", nullptr, "homog|space=3"},
      {"label", "labmarg", "vbmarg", "Margins", "space=5"},
      {"label", "labcm", "vbmarg", "CM", "space=5"},
      {"label", "labinch", "vbmarg", "Inch", "space=5"},
      {"label", "labtop", "vbtop", "Top", nullptr},
      {"zspin", "mtopcm", "vbtop", "0|10|0.01|0", nullptr},
      {"zspin", "mtopin", "vbtop", "0|4|0.01|0", nullptr},
      {"label", "labbot", "vbbottom", "Bottom", nullptr},
      {"zspin", "mbottcm", "vbbottom", "0|10|0.01|0", nullptr},
      {"zspin", "mbottin", "vbbottom", "0|4|0.01|0", nullptr},
      {"label", "lableft", "vbleft", "Left", nullptr},
      {"zspin", "mleftcm", "vbleft", "0|10|0.01|0", nullptr},
      {"zspin", "mleftin", "vbleft", "0|4|0.01|0", nullptr},
      {"label", "labright", "vbright", "Right", nullptr},
      {"zspin", "mrightcm", "vbright", "0|10|0.01|0", nullptr},
      {"zspin", "mrightin", "vbright", "0|4|0.01|0", nullptr},
      {"hbox", "hbscale", "dialog", nullptr, "space=5"},
      {"label", "labscale", "hbscale", "image scale", "space=5"},
      {"zspin", "scale", "hbscale", "5|100|1|100", nullptr},
      {"label", "labpct", "hbscale", "percent", "space=5"},
      {"hbox", "hbsize", "dialog", nullptr, "space=3"},
      {"vbox", "vbunit", "hbsize", nullptr, "space=5"},
      {"vbox", "vbwidth", "hbsize", nullptr, "space=5"},
      {"vbox", "vbheight", "hbsize", nullptr, "space=5"},
      {"label", "space", "vbunit", "Image", nullptr},
      {"label", "labcm", "vbunit", "CM", nullptr},
      {"label", "labinch", "vbunit", "Inch", nullptr},
      {"label", "labwidth", "vbwidth", "Width", nullptr},
      {"label", "labwcm", "vbwidth", "xx.x", nullptr},
      {"label", "labwin", "vbwidth", "xx.x", nullptr},
      {"label", "labheight", "vbheight", "Height", nullptr},
      {"label", "labhcm", "vbheight", "xx.x", nullptr},
      {"label", "labhin", "vbheight", "xx.x", nullptr},
  };
  for (const Widget &w : widgets) zdialog_add_widget(zd, w.type, w.name, w.parent, w.data, w.options);

  // Reading the restored fields back makes the globals and labels match what is shown before any
  // event arrives.
  zdialog_restore_inputs(zd);
  for (const MarginField &f : margin_fields) zdialog_get(zd, f.cm_name, f.cm);
  zdialog_get(zd, "scale", &print_scale_percent);
  show_size_and_apply(zd);

  // The event handler runs for each edit until zstat is set by a button or Escape.
  zdialog_launch(zd, image_print_margins_event, "parent");
  int status = zdialog_await(zd);
  zdialog_free(&zd);
  return status == kOK ? 0 : 1;
}

// Scales the image uniformly by the smaller of the two ratios so it fits the printable area, drawn
// from its top-left corner; the scale percent reaches GTK only through the print settings.
void image_print_on_draw_page(GtkPrintOperation *, GtkPrintContext *context, gint, gpointer) {
  double sx = gtk_print_context_get_width(context) / gdk_pixbuf_get_width(print_image);
  double sy = gtk_print_context_get_height(context) / gdk_pixbuf_get_height(print_image);
  double s = sx < sy ? sx : sy;
  cairo_t *cr = gtk_print_context_get_cairo_context(context);
  cairo_scale(cr, s, s);
  gdk_cairo_set_source_pixbuf(cr, print_image, 0, 0);
  cairo_paint(cr);
}

}  // namespace

// Needs print_page_setup set. Example: 21 x 29.7 cm paper, 1 cm margins, 3000 x 2000 pixels at
// 100%: room 19 x 27.7, fw 0.748, fh 1.636, so f 0.748, giving 19.0 x 12.67 cm.
bool image_print_size(int width, int height) {
  double paper_w = gtk_page_setup_get_paper_width(print_page_setup, GTK_UNIT_MM) * 0.1;
  double paper_h = gtk_page_setup_get_paper_height(print_page_setup, GTK_UNIT_MM) * 0.1;
  double room_w = paper_w - print_margin_left_cm - print_margin_right_cm;
  double room_h = paper_h - print_margin_top_cm - print_margin_bottom_cm;
  if (room_w <= 0 || room_h <= 0 || width <= 0 || height <= 0) {
    print_image_width_cm = print_image_height_cm = 0;
    return false;
  }
  double fw = room_w / kCmPerInch * kDotsPerInch / width;
  double fh = room_h / kCmPerInch * kDotsPerInch / height;
  double f = (fw < fh ? fw : fh) * 0.01 * print_scale_percent;
  print_image_width_cm = width * f / kDotsPerInch * kCmPerInch;
  print_image_height_cm = height * f / kDotsPerInch * kCmPerInch;
  return true;
}

// Order: load the image, page setup dialog, Margins dialog, then the print dialog; a cancelled
// Margins dialog returns before any print operation is made.
void image_print(GtkWindow *parent, const char *file) {
  print_parent = parent;
  GError *error = nullptr;
  GdkPixbuf *image = gdk_pixbuf_new_from_file(file, &error);
  if (!image) {
    show_error(error ? error->message : "cannot load the image");
    if (error) g_error_free(error);
    return;
  }
  if (print_image) g_object_unref(print_image);
  print_image = image;

  image_print_page_setup();
  if (image_print_margins_dialog() != 0) return;

  GtkPrintOperation *operation = gtk_print_operation_new();
  gtk_print_operation_set_default_page_setup(operation, print_page_setup);
  gtk_print_operation_set_print_settings(operation, print_settings);
  gtk_print_operation_set_n_pages(operation, 1);
  // The callback reads print_image, which stays set until the next image_print.
  g_signal_connect(operation, "draw-page", G_CALLBACK(image_print_on_draw_page), nullptr);
  GtkPrintOperationResult result =
      gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, nullptr, &error);
  // Only an error result is reported; a cancelled print dialog ends silently.
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
    show_error(error ? error->message : "print error");
    if (error) g_error_free(error);
  }
  g_object_unref(operation);
}
