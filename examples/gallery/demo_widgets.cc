// Demonstration: every widget type of the dialog engine in one dialog; each
// event it produces is shown on the status bar with the widget's value.

#include "gallery.h"

#include <cstring>

namespace {

// Holds the open dialog, so run_widgets can bring it forward instead of building a second one.
zdialog *widgets_dialog = nullptr;

int widgets_event(zdialog *zd, const char *event) {
  // A nonzero zstat means the dialog was closed by a button or by its window; the stored dialog is
  // freed instead of zd, and both refer to the same object.
  if (zd->zstat) {
    gallery_status("Dialog widgets: closed with %d (%s)", zd->zstat, zd->button_pressed);
    zdialog_free(&widgets_dialog);
    return 1;
  }
  // This event names no widget, so there is no value to read for it.
  if (strcmp(event, "focus") == 0) return 1;  // the window took the focus: no widget
  // Each event name is the name of the widget that produced it, so its value is read under the
  // same name.
  const char *value = zdialog_get(zd, event);
  gallery_status("Dialog widgets: event \"%s\" value \"%s\"", event, value ? value : "");
  // Only the clear button changes another widget; all other events are only reported.
  if (strcmp(event, "clear") == 0) zdialog_put(zd, "entry", "");
  return 1;
}

void run_widgets() {
  // Checks the stored pointer quietly, because after a close it no longer refers to a live dialog.
  if (zdialog_valid_quiet(widgets_dialog)) {
    zdialog_present(widgets_dialog);
    return;
  }
  zdialog *zd = zdialog_new("dialog widgets", gallery_window(), "OK", "Cancel", nullptr);
  // Stored at once, so later calls and the event function can find this dialog.
  widgets_dialog = zd;
  // Two columns, left and right, separated by the vsep; every later widget is placed inside one of
  // these.
  zdialog_add_widget(zd, "hbox", "columns", "dialog", nullptr, "space=5");
  zdialog_add_widget(zd, "vbox", "left", "columns", nullptr, "space=3");
  zdialog_add_widget(zd, "vsep", "vsep", "columns");
  zdialog_add_widget(zd, "vbox", "right", "columns", nullptr, "space=3|expand");

  // text widgets
  zdialog_add_widget(zd, "frame", "texts", "left", "texts");
  zdialog_add_widget(zd, "vbox", "vbtexts", "texts", nullptr, "space=3");
  zdialog_add_widget(zd, "label", "label", "vbtexts", "a label; <span foreground=\"blue\">markup</span> too");
  zdialog_add_widget(zd, "hbox", "hbentry", "vbtexts");
  zdialog_add_widget(zd, "entry", "entry", "hbentry", "entry", "size=12");
  zdialog_add_widget(zd, "button", "clear", "hbentry", "clear");
  zdialog_add_widget(zd, "zentry", "zentry", "vbtexts", "zentry", "size=15");
  zdialog_add_widget(zd, "edit", "edit", "vbtexts", "edit: several\nlines, wrapped", "size=15|wrap");
  zdialog_add_widget(zd, "scrwin", "scroll", "vbtexts");
  zdialog_add_widget(zd, "text", "text", "scroll", "a read-only text\nin a scrolled window", "wrap");
  // A widget name may contain a space; this one is shown with the address as its text.
  zdialog_add_widget(zd, "link", "library link", "vbtexts", "https://www.gtk.org");

  // buttons
  zdialog_add_widget(zd, "frame", "buttons", "left", "buttons");
  zdialog_add_widget(zd, "hbox", "hbbuttons", "buttons", nullptr, "space=3");
  zdialog_add_widget(zd, "button", "button", "hbbuttons", "button");
  zdialog_add_widget(zd, "togbutt", "togbutt", "hbbuttons", "toggle");
  zdialog_add_widget(zd, "zbutton", "zbutton", "hbbuttons", "zbutton");
  zdialog_add_widget(zd, "check", "check", "hbbuttons", "check");
  zdialog_add_widget(zd, "imagebutt", "imagebutt", "hbbuttons", "widgets.png", "size=24");
  zdialog_add_widget(zd, "colorbutt", "colorbutt", "hbbuttons", "40|120|200");
  zdialog_add_widget(zd, "hsep", "hsep", "left");
  zdialog_add_widget(zd, "hbox", "hbradio", "left", nullptr, "space=3");
  // The three radios become mutually exclusive only through zdialog_set_group, which is called
  // further down.
  zdialog_add_widget(zd, "radio", "radio1", "hbradio", "small");
  zdialog_add_widget(zd, "radio", "radio2", "hbradio", "medium");
  zdialog_add_widget(zd, "radio", "radio3", "hbradio", "large");

  // numbers and choices
  zdialog_add_widget(zd, "frame", "numbers", "right", "numbers");
  zdialog_add_widget(zd, "vbox", "vbnumbers", "numbers", nullptr, "space=3");
  zdialog_add_widget(zd, "hbox", "hbspin", "vbnumbers", nullptr, "space=3");
  // The pattern is min|max|step|initial: this spin runs from 0 to 100 in steps of 1 and starts at
  // 50, and the zspin below runs from 0 to 10 in steps of 0.5 and starts at 2.5.
  zdialog_add_widget(zd, "spin", "spin", "hbspin", "0|100|1|50");
  zdialog_add_widget(zd, "zspin", "zspin", "hbspin", "0|10|0.5|2.5");
  zdialog_add_widget(zd, "combo", "combo", "vbnumbers");
  zdialog_add_widget(zd, "hscale", "hscale", "vbnumbers", "0|100|1|30", "expand");
  zdialog_add_widget(zd, "hbox", "hbpictures", "right", nullptr, "space=3|expand");
  zdialog_add_widget(zd, "vscale", "vscale", "hbpictures", "0|10|1|3");
  zdialog_add_widget(zd, "icon", "icon", "hbpictures", "messages.png", "size=32");
  // A 48 x 32 RGB pixbuf without alpha, filled with one colour so the image widget has something
  // to show.
  GdkPixbuf *picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 48, 32);
  gdk_pixbuf_fill(picture, 0xe0a020ff);
  zdialog_add_widget(zd, "image", "image", "hbpictures", reinterpret_cast<const char *>(picture));
  g_object_unref(picture);  // the image widget keeps its own reference

  // The combo is added empty; each put adds one choice to it.
  for (const char *choice : {"red", "green", "blue"}) zdialog_put(zd, "combo", choice);
  zdialog_set_group(zd, "radio1", "radio2", "radio3", nullptr);
  // Selects the middle radio before launch, which the group then keeps as the only selected one.
  zdialog_put(zd, "radio2", 1);
  // Launched last, once every widget exists and holds its starting value.
  zdialog_launch(zd, widgets_event, "parent");
}

}  // namespace

// The icon file named here is also the one the imagebutt widget shows.
GALLERY_DEMO(widgets, "Dialog widgets", "widgets.png",
             "every widget type of zdialog; events appear on the status bar", run_widgets);
