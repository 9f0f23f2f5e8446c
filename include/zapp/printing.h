// Printing one image on one page: GTK's page setup dialog (remembered in
// "printsettings" and "pagesetup" in the home folder), the "Margins"
// dialog with margins in cm or inches, the image scale and the printed
// size, then GTK's print dialog. Main thread only.
#pragma once

#include <gtk/gtk.h>

// Print state kept for the process. The settings and page setup are null
// until the first print, then loaded from (and saved to) the home folder.
extern GtkPrintSettings *print_settings;                    // printer and its options
extern GtkPageSetup *print_page_setup;                      // paper size and orientation
extern double print_margin_top_cm, print_margin_bottom_cm;  // page margins
extern double print_margin_left_cm, print_margin_right_cm;  // page margins
extern double print_scale_percent;                          // 5 to 100
extern double print_image_width_cm, print_image_height_cm;  // printed size

// Prints the image file `file` on one page; `parent` (may be null) owns the
// page setup and margins dialogs. An unreadable image or a failed print
// operation is shown in a message box; a cancelled margins dialog prints
// nothing. Margins that leave no printable area are refused at OK with a
// message, and the dialog stays.
void image_print(GtkWindow *parent, const char *file);

// Computes print_image_width_cm / print_image_height_cm for an image of
// `width` x `height` pixels at 300 dots per inch, fitted into the paper of
// print_page_setup less the margins, times print_scale_percent. Returns
// false (sizes 0) when the margins leave no printable area.
bool image_print_size(int width, int height);
