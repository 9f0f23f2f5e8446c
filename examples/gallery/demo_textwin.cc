// Demonstration: the text widget in a popup text window: formatted lines,
// bold and underlined words, an embedded image, and the key and click
// reports of its event function on the status bar.

#include "gallery.h"

#include <string>

namespace {

int text_event(GtkWidget *widget, int line, int position, int key) {
  if (line < 0) {
    gallery_status("Text widget: key %s", gdk_keyval_name(key) ? gdk_keyval_name(key) : "?");
    return 1;
  }
  char end = 0;
  char *word = textwin_word_at(widget, line, position, " \n", end);
  gallery_status("Text widget: click on line %d, character %d, word \"%s\"", line, position, word ? word : "");
  if (word) zmem_free(word);
  return 1;
}

void run_textwin() {
  zdialog *zd = popup_text_open("text widget", gallery_window(), 520, 360, 1, text_event, "Find", "Cancel", nullptr);
  popup_text_header(zd, 1, "click a word or press a key");
  popup_text_append(zd, 1, "The text widget\n");
  popup_text_append(zd, 0, "Lines are appended, inserted, replaced and deleted whole.\n");
  popup_text_append(zd, 0, "Words can be shown bold or underlined, or selected.\n");
  for (int k = 1; k <= 40; k++) popup_text_append(zd, 0, "line %d of a longer text\n", k);
  popup_text_bold_word(zd, 2, 19, 4);
  popup_text_underline_word(zd, 2, 27, 10);
  GdkPixbuf *image = gdk_pixbuf_new_from_file_at_size((std::string(image_folder) + "/textwin.png").c_str(), 32, 32, nullptr);
  if (image) {
    popup_text_insert_image(zd, 0, image);
    g_object_unref(image);
  }
  popup_text_scroll_top(zd, 0);
}

}  // namespace

GALLERY_DEMO(textwin, "Text widget", "textwin.png",
             "formatted lines, bold words, an image, key and click reports", run_textwin);
