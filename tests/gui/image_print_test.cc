// Image printing for real: GTK's page setup and print dialogs and the
// "Margins" dialog driven under an X server, printed through GTK's
// print-to-file printer into a PDF that is turned into a picture
// (pdftoppm) to see the image on the page at the computed size and place.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "answer.h"
#include "app_state.h"
#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/printing.h"

using ::testing::HasSubstr;

namespace {

// Waits up to 10 seconds for the button to become sensitive, then clicks it even if the wait ran
// out. The ASSERT returns only from this helper, not from the test.
void click(GtkWindow *window, const char *label) {
  GtkWidget *button = ui_find_button(GTK_WIDGET(window), label);
  ASSERT_NE(button, nullptr) << label;
  ui_run_until([&] { return gtk_widget_is_sensitive(button); }, 10);
  ui_click(button);
}

// Finds an open zdialog by exact title among zdialog_list[0 .. zdialog_count); returns null if
// none matches.
zdialog *live_dialog(const char *title) {
  for (int i = 0; i < zdialog_count; i++)
    if (strcmp(zdialog_list[i]->title, title) == 0) return zdialog_list[i];
  return nullptr;
}

std::string label_of(zdialog *zd, const char *name) {
  int i = zdialog_find_widget(zd, name);
  // Only an index above 0 counts as found; otherwise "?" is returned so a comparison against the
  // expected text fails visibly.
  return i > 0 ? gtk_label_get_text(GTK_LABEL(zd->widgets[i].widget)) : "?";
}

// A solid red image of `width` x `height` pixels saved as PNG.
void write_red_png(const std::string &path, int width, int height) {
  GdkPixbuf *p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  // 0xff0000ff is opaque red; the image has no alpha channel, so the last byte has no effect. A
  // failed save is not reported.
  gdk_pixbuf_fill(p, 0xff0000ff);
  gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(p);
}

class ImagePrint : public testing::Test {
protected:
  // The process-wide print settings and page setup are dropped so each test's image_print reads
  // them again from files. The settings file in the temporary home selects the Print to File
  // printer, writing PDF to out.pdf.
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no X display";
    // fresh process state: each test loads the two files anew
    if (print_settings) g_object_unref(print_settings);
    if (print_page_setup) g_object_unref(print_page_setup);
    print_settings = nullptr;
    print_page_setup = nullptr;
    pdf_ = home_ / "out.pdf";
    write_file(home_ / "printsettings",
               "[Print Settings]\nprinter=Print to File\noutput-file-format=pdf\noutput-uri=file://" + pdf_ + "\n");
  }
  void TearDown() override {
    // Lets pending GTK events run before the next test starts.
    ui_run_for(0.1);
  }
  // Saves a page setup that names only the given paper to the pagesetup file in the temporary
  // home.
  void use_paper(const char *name) {
    GtkPageSetup *setup = gtk_page_setup_new();
    GtkPaperSize *paper = gtk_paper_size_new(name);
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_to_file(setup, (home_ / "pagesetup").c_str(), nullptr);
    g_object_unref(setup);
  }
  TempHomeFolder home_;
  std::string pdf_;
};

// A4 is 21 cm wide. A 3000 x 2000 image at 100% with no margins is 21 x 14 cm; at 50% it is 10.5 x
// 7. With 1 cm margins the width left is 19 cm and the height is 19 * 2 / 3 = 12.667, which fits
// within 29.7 - 2 cm.
TEST_F(ImagePrint, SizeOfA3000x2000ImageOnA4) {
  print_page_setup = gtk_page_setup_new();
  GtkPaperSize *a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(print_page_setup, a4);
  gtk_paper_size_free(a4);
  struct Case {
    double scale, margin, width_cm, height_cm;
  } cases[] = {{100, 0, 21.00, 14.00}, {50, 0, 10.50, 7.00}, {100, 1, 19.00, 12.667}};
  for (const Case &c : cases) {
    print_scale_percent = c.scale;
    print_margin_left_cm = print_margin_right_cm = print_margin_top_cm = print_margin_bottom_cm = c.margin;
    EXPECT_TRUE(image_print_size(3000, 2000));
    EXPECT_NEAR(print_image_width_cm, c.width_cm, 0.005) << c.scale;
    EXPECT_NEAR(print_image_height_cm, c.height_cm, 0.005) << c.scale;
  }
  print_margin_left_cm = print_margin_right_cm = 11;  // 22 cm of 21
  // Margins wider than the paper make image_print_size fail and leave a width of 0.
  EXPECT_FALSE(image_print_size(3000, 2000));
  EXPECT_EQ(print_image_width_cm, 0);
  // Resets the process-wide margins and scale so later tests start from zero margins and 100%.
  print_margin_left_cm = print_margin_right_cm = print_margin_top_cm = print_margin_bottom_cm = 0;
  print_scale_percent = 100;
}

TEST_F(ImagePrint, PrintsToPdfAtTheComputedSizeAndMargins) {
  use_paper(GTK_PAPER_NAME_A4);
  std::string image = home_ / "red.png";
  write_red_png(image, 600, 300);
  std::string top_cm, top_in, width_cm, height_in;
  double top_margin_mm = -1;

  // image_print must open Page Setup, then Margins, then Print, in that order; each AnswerWindow
  // answers one of them. The Print answer gets a 20-second wait.
  AnswerWindow setup("Page Setup", [](GtkWindow *w) { click(w, "Apply"); });
  AnswerWindow margins("Margins", [&](GtkWindow *w) {
    zdialog *zd = live_dialog("Margins");
    ASSERT_NE(zd, nullptr);
    // 1 inch top margin through the inch field: the cm field follows
    zdialog_put(zd, "mtopin", 1.0);
    zdialog_post_event(zd, "mtopin");
    zdialog_put(zd, "scale", 50);
    zdialog_post_event(zd, "scale");
    top_cm = zdialog_get(zd, "mtopcm") ? zdialog_get(zd, "mtopcm") : "";
    top_margin_mm = gtk_page_setup_get_top_margin(print_page_setup, GTK_UNIT_MM);
    width_cm = label_of(zd, "labwcm");
    height_in = label_of(zd, "labhin");
    click(w, "OK");
  });
  AnswerWindow print("Print", [](GtkWindow *w) { click(w, "Print"); }, 20);

  image_print(nullptr, image.c_str());
  ASSERT_TRUE(setup.answered() && margins.answered() && print.answered());
  EXPECT_THAT(top_cm, testing::StartsWith("2.54"));
  EXPECT_NEAR(top_margin_mm, 25.4, 0.01);
  // A4 less 2.54 cm at the top: width limits; 21 cm * 50%
  EXPECT_EQ(width_cm, "10.50");
  EXPECT_EQ(height_in, "2.07");  // 5.25 cm

  // The PDF counts as complete once its "%%EOF" trailer has been written; up to 30 seconds are
  // allowed.
  ASSERT_TRUE(ui_run_until([&] { return path_exists(pdf_) && read_file(pdf_).find("%%EOF") != std::string::npos; },
                           30))
      << "no PDF from the print-to-file printer";
  // the page as a picture at 10 pixels per cm (25.4 dpi)
  std::string png_base = home_ / "page";
  // At 25.4 dots per inch, one pixel is one millimetre, so A4 renders as about 210 x 297 pixels.
  ASSERT_EQ(system(("pdftoppm -r 25.4 -png -singlefile '" + pdf_ + "' '" + png_base + "'").c_str()), 0);
  GdkPixbuf *page = gdk_pixbuf_new_from_file((png_base + ".png").c_str(), nullptr);
  ASSERT_NE(page, nullptr);
  int w = gdk_pixbuf_get_width(page), h = gdk_pixbuf_get_height(page);
  EXPECT_NEAR(w, 210, 2);
  EXPECT_NEAR(h, 297, 2);
  // bounding box of the red pixels
  int left = w, right = -1, top = h, bottom = -1;
  int stride = gdk_pixbuf_get_rowstride(page), n = gdk_pixbuf_get_n_channels(page);
  const guchar *pixels = gdk_pixbuf_get_pixels(page);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const guchar *p = pixels + y * stride + x * n;
      // Red is taken loosely, because anti-aliasing and colour conversion may shift the exact
      // values.
      if (p[0] > 200 && p[1] < 80 && p[2] < 80) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  g_object_unref(page);
  ASSERT_GE(right, 0) << "the image is not on the page";
  // drawn from the top-left of the printable area (2.54 cm top margin) and
  // scaled to fit it: 21 cm wide, 10.5 cm high; the 50% reaches GTK only as
  // the print settings' scale
  EXPECT_NEAR(top, 25, 3);
  // A 25-pixel top is the 2.54 cm margin; left 0 means no left margin; and a width-to-height ratio
  // of about 2 matches the 600 x 300 image.
  EXPECT_NEAR(left, 0, 3);
  EXPECT_GT(right - left, 40);
  EXPECT_NEAR(static_cast<double>(right - left) / (bottom - top), 2.0, 0.15) << "proportions kept";
}

// On A6, 10.5 cm wide, left and right margins of 6 cm each leave no room. OK must bring up a
// message containing "no room", the Margins dialog must stay open until Cancel, and no PDF must
// appear.
TEST_F(ImagePrint, MarginsWithoutRoomAreRefusedAtOk) {
  use_paper("iso_a6");  // 10.5 cm wide
  std::string image = home_ / "red.png";
  write_red_png(image, 100, 100);
  bool refused = false;
  AnswerWindow setup("Page Setup", [](GtkWindow *w) { click(w, "Apply"); });
  AnswerWindow margins("Margins", [&](GtkWindow *w) {
    zdialog *zd = live_dialog("Margins");
    zdialog_put(zd, "mleftcm", 6.0);
    zdialog_post_event(zd, "mleftcm");
    zdialog_put(zd, "mrightcm", 6.0);
    zdialog_post_event(zd, "mrightcm");
    AnswerWindow message("ACK", [&](GtkWindow *box) {
      refused = ui_find_label(GTK_WIDGET(box), "no room", true) != nullptr;
      click(box, "OK");
    });
    click(w, "OK");
    // Waits until the message box has been answered and has closed before checking the dialog.
    ui_run_until([&] { return message.answered() && !ui_find_window("ACK"); }, 10);
    EXPECT_NE(live_dialog("Margins"), nullptr) << "the dialog stays after the refusal";
    click(w, "Cancel");
  });
  image_print(nullptr, image.c_str());
  EXPECT_TRUE(refused);
  EXPECT_FALSE(path_exists(pdf_)) << "nothing printed";
}

// A file that is not an image must produce one message naming it, and image_print must stop before
// the Page Setup dialog.
TEST_F(ImagePrint, UnreadableImageIsReported) {
  write_file(home_ / "bad.png", "not an image");
  std::string shown;
  AnswerWindow message("ACK", [&](GtkWindow *box) {
    GtkWidget *l = ui_find_label(GTK_WIDGET(box), "bad.png", true);
    if (l) shown = gtk_label_get_text(GTK_LABEL(l));
    click(box, "OK");
  });
  image_print(nullptr, (home_ / "bad.png").c_str());
  EXPECT_TRUE(message.answered());
  EXPECT_FALSE(shown.empty()) << "the loader's message names the file";
  EXPECT_EQ(ui_find_window("Page Setup"), nullptr);
}

// The first print saves A6 to the pagesetup file. The file is then overwritten with A4, but the
// second print must keep the A6 page setup that the process already holds: 105 mm wide.
TEST_F(ImagePrint, SecondPrintKeepsThePageSetupOfTheFirst) {
  use_paper("iso_a6");
  std::string image = home_ / "red.png";
  write_red_png(image, 100, 100);
  auto cancel_margins = [](GtkWindow *w) { click(w, "Cancel"); };
  {
    AnswerWindow setup("Page Setup", [](GtkWindow *w) { click(w, "Apply"); });
    AnswerWindow margins("Margins", cancel_margins);
    image_print(nullptr, image.c_str());
    ASSERT_TRUE(margins.answered());
  }
  EXPECT_THAT(read_file(home_ / "pagesetup"), HasSubstr("A6")) << "saved after the dialog";
  use_paper(GTK_PAPER_NAME_A4);  // the file changes; the process keeps its own
  {
    AnswerWindow setup("Page Setup", [](GtkWindow *w) { click(w, "Apply"); });
    AnswerWindow margins("Margins", cancel_margins);
    image_print(nullptr, image.c_str());
    ASSERT_TRUE(margins.answered());
  }
  EXPECT_NEAR(gtk_page_setup_get_paper_width(print_page_setup, GTK_UNIT_MM), 105, 0.5);
}

}  // namespace
