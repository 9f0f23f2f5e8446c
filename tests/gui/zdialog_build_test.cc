// Building zdialogs: the record, the button row, the widget types and the
// data each keeps, options, radio groups, lookups, validity checks and the
// window settings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "harness.h"
#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"

using ::testing::HasSubstr;

namespace {

class ZdialogBuild : public ::testing::Test {
 protected:
  // Without a display ui_init fails, and the ASSERT stops the test in SetUp before its body runs.
  void SetUp() override { ASSERT_TRUE(ui_init()) << "no display"; }
  // Frees the fixture's dialog and then lets the main loop run for a short while, so that GTK work
  // left by the freed window is handled before the next test starts.
  void TearDown() override {
    zdialog_free(zd);
    ui_run_for(0.02);
  }
  // Entry 0 of the widget table is the dialog itself, and NewDialogRecord checks that its widget
  // equals zd->window, so this returns the top-level window.
  GtkWidget *window() { return zd->widgets[0].widget; }
  // The reference points into zd->widgets at the index from zdialog_find_widget, which returns 0
  // for an unknown name, so a misspelt name quietly gives the dialog's own entry.
  zwidget &entry(const char *name) { return zd->widgets[zdialog_find_widget(zd, name)]; }
  // Launches with no event function at "desktop" and waits until the window is mapped, so widget
  // positions are measured only once the window is on the screen.
  void show() {
    zdialog_launch(zd, nullptr, "desktop");
    ASSERT_TRUE(ui_run_until([&] { return gtk_widget_get_mapped(window()); })) << "not mapped";
  }
  zdialog *zd = nullptr;
};

// Gives the x offset of w inside its top-level window rather than on the screen; the ordering
// checks only compare these offsets with each other.
int screen_x(GtkWidget *w) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(w, gtk_widget_get_toplevel(w), 0, 0, &x, &y);
  return x;
}

// Runs body while gtest captures stdout and returns what was printed; the engine prints its error
// messages to stdout, so tests match them as text.
std::string captured(const std::function<void()> &body) {
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

}  // namespace

// Each zdialog_new takes the current value of the global counter as its serial and then increments
// the counter, so the second record gets serial + 1.
TEST_F(ZdialogBuild, NewDialogRecord) {
  int serial = zdialog_serial;
  zd = zdialog_new("record", nullptr, "OK", nullptr);
  EXPECT_EQ(zd->serial, serial);
  EXPECT_EQ(zdialog_serial, serial + 1);
  // With a null title the record's title is an empty string, not null.
  zdialog *second = zdialog_new(nullptr, nullptr, nullptr);
  EXPECT_EQ(second->serial, serial + 1);
  EXPECT_STREQ(second->title, "");
  zdialog_free(second);

  // Only the top 16 bits of the head are a fixed value; the tail must equal the head exactly, and
  // ValidityChecks shows that zdialog_valid tests this.
  EXPECT_EQ(zd->sentinel_head >> 16, 0x9753u);
  EXPECT_EQ(zd->sentinel_tail, zd->sentinel_head);
  EXPECT_EQ(zd->busy, 1);
  EXPECT_EQ(zd->running, 0);
  EXPECT_EQ(zd->zstat, 0);
  EXPECT_EQ(zd->event_func, nullptr);
  EXPECT_STREQ(zd->title, "record");
  EXPECT_STREQ(zd->widgets[0].type, "dialog");
  EXPECT_STREQ(zd->widgets[0].name, "dialog");
  EXPECT_STREQ(zd->widgets[0].data, "record");
  EXPECT_EQ(zd->widgets[0].widget, zd->window);
  // A null type marks the end of the widget table, so a new dialog holds just the entry for the
  // dialog itself.
  EXPECT_EQ(zd->widgets[1].type, nullptr);
  // The window is built hidden and only appears on zdialog_launch.
  EXPECT_FALSE(gtk_widget_get_visible(zd->window));
  EXPECT_STREQ(zd->button_labels[0], "OK");
  EXPECT_EQ(zd->button_labels[1], nullptr);
  int w, h;
  // The default size set by zdialog_new is 10 by 10; zdialog_resize with 200, 0 in WindowSettings
  // replaces only the width.
  gtk_window_get_default_size(GTK_WINDOW(zd->window), &w, &h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
}

TEST_F(ZdialogBuild, CompletionButtonsReadLeftToRightAboveNothing) {
  // The labels follow the parent argument, and the list must end with nullptr because the function
  // reads a variadic list.
  zd = zdialog_new("vimbra-map", nullptr, "install", "uninstall", "help", "about", "quit", nullptr);
  zdialog_add_widget(zd, "label", "labtip", "dialog", "tip");
  show();
  const char *labels[] = {"install", "uninstall", "help", "about", "quit"};
  int last_x = -1;
  for (int i = 0; i < 5; i++) {
    GtkWidget *b = ui_find_button(window(), labels[i]);
    ASSERT_NE(b, nullptr) << labels[i];
    // button_widgets[i] holds the button for button_labels[i], kept in the order the labels were
    // given.
    EXPECT_EQ(b, zd->button_widgets[i]);
    // Each button must sit to the right of the one before it; last_x starts at -1 so that a first
    // button at offset 0 still passes.
    EXPECT_GT(screen_x(b), last_x) << labels[i];
    last_x = screen_x(b);
  }
  EXPECT_EQ(ui_find_all(window(), GTK_TYPE_SEPARATOR).size(), 1u);
  // the label stacks above the separator and the buttons
  int lx, ly, bx, by;
  gtk_widget_translate_coordinates(zdialog_widget(zd, "labtip"), window(), 0, 0, &lx, &ly);
  gtk_widget_translate_coordinates(zd->button_widgets[0], window(), 0, 0, &bx, &by);
  // A smaller y is higher in the window, so the label's top lies above the first button's top.
  EXPECT_LT(ly, by);
}

TEST_F(ZdialogBuild, NoLabelsNoButtonRow) {
  // With no labels zdialog_new builds neither buttons nor a separator, and both arrays start with
  // null.
  zd = zdialog_new("bare", nullptr, nullptr);
  zdialog_add_widget(zd, "label", "l", "dialog", "text");
  EXPECT_TRUE(ui_find_all(window(), GTK_TYPE_BUTTON).empty());
  EXPECT_TRUE(ui_find_all(window(), GTK_TYPE_SEPARATOR).empty());
  EXPECT_EQ(zd->button_labels[0], nullptr);
  EXPECT_EQ(zd->button_widgets[0], nullptr);
}

TEST_F(ZdialogBuild, AtMostTenCompletionButtons) {
  // Eleven labels are passed but only ten buttons are made; slot 10 stays null as the end marker.
  zd = zdialog_new("ten", nullptr, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", nullptr);
  EXPECT_EQ(ui_find_all(window(), GTK_TYPE_BUTTON).size(), 10u);
  EXPECT_STREQ(zd->button_labels[9], "10");
  EXPECT_EQ(zd->button_labels[10], nullptr);
}

// What each type keeps as its value right after creation.
TEST_F(ZdialogBuild, DataKeptPerType) {
  // Each case holds a widget type, the data passed to zdialog_add_widget, what the entry's data
  // holds afterwards, and the GTK class the created widget must belong to.
  struct Case {
    const char *type, *data, *kept;  // kept null: no value
    GType gtype;
  } cases[] = {
      {"hbox", "h", "h", GTK_TYPE_BOX},
      {"vbox", nullptr, nullptr, GTK_TYPE_BOX},
      {"hsep", "s", "s", GTK_TYPE_SEPARATOR},
      {"frame", "Frame", nullptr, GTK_TYPE_FRAME},
      {"scrwin", "x", nullptr, GTK_TYPE_SCROLLED_WINDOW},
      {"label", "text", nullptr, GTK_TYPE_LABEL},
      {"link", "https://example.org/", nullptr, GTK_TYPE_LINK_BUTTON},
      {"entry", "typed", "typed", GTK_TYPE_ENTRY},
      {"entry", nullptr, nullptr, GTK_TYPE_ENTRY},
      {"zentry", "z", "z", GTK_TYPE_TEXT_VIEW},
      {"edit", "two\nlines", "two\nlines", GTK_TYPE_TEXT_VIEW},
      {"text", "shown", "shown", GTK_TYPE_TEXT_VIEW},
      {"button", "press", nullptr, GTK_TYPE_BUTTON},
      {"zbutton", "z", "0", GTK_TYPE_CHECK_BUTTON},
      {"togbutt", "t", "0", GTK_TYPE_TOGGLE_BUTTON},
      {"check", nullptr, "0", GTK_TYPE_CHECK_BUTTON},
      {"radio", "r", "0", GTK_TYPE_RADIO_BUTTON},
      {"imagebutt", "no-such-image.png", nullptr, GTK_TYPE_BUTTON},
      {"colorbutt", nullptr, "0|0|0", GTK_TYPE_COLOR_BUTTON},
      {"combo", "c", "c", GTK_TYPE_COMBO_BOX_TEXT},
      {"spin", "0|10|0.01|0", "0", GTK_TYPE_SPIN_BUTTON},
      {"zspin", "0|10|0.5|2.50", "2.5", GTK_TYPE_TEXT_VIEW},
      {"hscale", "0|100|1|50", "50", GTK_TYPE_SCALE},
      {"vscale", "-5|5|0.5|1.5", "1.5", GTK_TYPE_SCALE},
      {"icon", "no-such-image.png", nullptr, GTK_TYPE_IMAGE},
  };
  // For range types the data is "low|high|step|value" and only the value is kept, rewritten as a
  // number, so "2.50" becomes "2.5"; toggles start at "0" whatever their label, and a colour
  // button with no data starts at "0|0|0".
  zd = zdialog_new("types", nullptr, "OK", nullptr);
  int n = 0;
  for (const Case &c : cases) {
    // Names w0, w1 and so on follow the order of the cases, so w9 is the zentry, w10 the edit, w11
    // the text and w21 the zspin.
    std::string name = std::string("w") + std::to_string(n++);
    // The call returns 0 for every type here, including the image types whose files do not exist.
    EXPECT_EQ(zdialog_add_widget(zd, c.type, name.c_str(), "dialog", c.data), 0);
    const zwidget &w = entry(name.c_str());
    ASSERT_NE(w.widget, nullptr) << c.type;
    // The check also accepts subclasses, so it proves the widget is at least of that class, not
    // exactly of it.
    EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(w.widget, c.gtype)) << c.type;
    if (c.kept)
      EXPECT_STREQ(w.data, c.kept) << c.type;
    else
      EXPECT_EQ(w.data, nullptr) << c.type;
  }
  // text fields sit in frames; the table holds the text view itself
  for (const char *name : {"w9", "w10", "w21"})
    EXPECT_TRUE(GTK_IS_FRAME(gtk_widget_get_parent(entry(name).widget))) << name;
  // A "text" widget is packed without a frame, unlike zentry, edit and zspin.
  EXPECT_FALSE(GTK_IS_FRAME(gtk_widget_get_parent(entry("w11").widget)));
  EXPECT_EQ(entry("w9").widget, zdialog_widget(zd, "w9"));
}

TEST_F(ZdialogBuild, RangeTextsAndColourTexts) {
  zd = zdialog_new("ranges", nullptr, nullptr);
  zdialog_add_widget(zd, "spin", "spin", "dialog", "0|10|0.01|0");
  const zwidget &s = entry("spin");
  // The low and high limits and the step are parsed from the data into numeric fields of the
  // entry.
  EXPECT_EQ(s.low_limit, 0);
  EXPECT_EQ(s.high_limit, 10);
  EXPECT_DOUBLE_EQ(s.step, 0.01);
  double low, high;
  gtk_spin_button_get_range(GTK_SPIN_BUTTON(s.widget), &low, &high);
  EXPECT_EQ(high, 10);

  zdialog_add_widget(zd, "colorbutt", "color", "dialog", "255|128|0");
  GdkRGBA c;
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(entry("color").widget), &c);
  // Each colour part in the data is divided by 256, so 255 gives 255/256 rather than 1, while the
  // data string is kept exactly as given.
  EXPECT_DOUBLE_EQ(c.red, 255 / 256.0);
  EXPECT_DOUBLE_EQ(c.green, 128 / 256.0);
  EXPECT_DOUBLE_EQ(c.blue, 0);
  EXPECT_DOUBLE_EQ(c.alpha, 1);
  EXPECT_STREQ(entry("color").data, "255|128|0");
}

TEST_F(ZdialogBuild, LabelMarkupAndLinkLabels) {
  zd = zdialog_new("labels", nullptr, nullptr);
  // The plain label shows its tags as literal text, while the second label's span is parsed,
  // leaving "bold", and its size option becomes the label's width in characters.
  zdialog_add_widget(zd, "label", "plain", "dialog", "<b>not markup</b>");
  zdialog_add_widget(zd, "label", "marked", "dialog", "<span weight=\"bold\">bold</span>", "size=12");
  // A link shows its widget name as the button text; the name "nolabel" makes it show the address
  // instead.
  zdialog_add_widget(zd, "link", "home page", "dialog", "https://example.org/");
  zdialog_add_widget(zd, "link", "nolabel", "dialog", "https://example.org/x");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(entry("plain").widget)), "<b>not markup</b>");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(entry("marked").widget)), "bold");
  EXPECT_EQ(gtk_label_get_width_chars(GTK_LABEL(entry("marked").widget)), 12);
  // A label keeps no value in data, even when it has options.
  EXPECT_EQ(entry("marked").data, nullptr);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(entry("home page").widget)), "home page");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(entry("nolabel").widget)), "https://example.org/x");
}

TEST_F(ZdialogBuild, OptionsTextsAndNumbers) {
  // Each case holds an options string and the values expected in the entry's size, homog, expand,
  // space and wrap fields; for example "size=2.7" gives 2 and "size=1e99" gives INT_MAX.
  struct Case {
    const char *options;
    int size, homog, expand, space, wrap;
  } cases[] = {
      {"homog|space=3", 0, 1, 0, 3, 0},
      {"size=20", 20, 0, 0, 0, 0},
      {"size=2.7", 2, 0, 0, 0, 0},
      {"size=-2.7", -2, 0, 0, 0, 0},  // cut toward zero
      {"size=1e99", INT_MAX, 0, 0, 0, 0},  // beyond int: its end
      {"size=-1e99", INT_MIN, 0, 0, 0, 0},
      {"expand|wrap", 0, 0, 1, 0, 1},
      {"homog=0", 0, 1, 0, 0, 0},  // a flag is set by its presence
      {"", 0, 0, 0, 0, 0},
  };
  zd = zdialog_new("options", nullptr, nullptr);
  int n = 0;
  for (const Case &c : cases) {
    std::string name = "b" + std::to_string(n++);
    // The options string is the argument after the data, and every box here gets null data.
    zdialog_add_widget(zd, "hbox", name.c_str(), "dialog", nullptr, c.options);
    const zwidget &w = entry(name.c_str());
    EXPECT_EQ(w.size, c.size) << c.options;
    EXPECT_EQ(w.homog, c.homog) << c.options;
    EXPECT_EQ(w.expand, c.expand) << c.options;
    EXPECT_EQ(w.space, c.space) << c.options;
    EXPECT_EQ(w.wrap, c.wrap) << c.options;
  }
  const zwidget &b0 = entry("b0");
  EXPECT_TRUE(gtk_box_get_homogeneous(GTK_BOX(b0.widget)));
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(b0.widget)), 3);
  gboolean expand, fill;
  guint padding;
  GtkPackType pack;
  // The parent is the dialog's content box; b0 was packed with padding 3 and without expand,
  // because its options did not include "expand".
  gtk_box_query_child_packing(GTK_BOX(gtk_widget_get_parent(b0.widget)), b0.widget, &expand, &fill, &padding, &pack);
  EXPECT_EQ(padding, 3u);
  EXPECT_FALSE(expand);

  // Options can also be passed as numbers after the data; here the last of the five numbers is
  // wrap, so the edit field wraps at words.
  zdialog_add_widget(zd, "edit", "e", "dialog", nullptr, 0, 0, 0, 0, 1);
  EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(entry("e").widget)), GTK_WRAP_WORD);
}

// Duplicate names: the newest container is the parent; lookups find the
// oldest.
TEST_F(ZdialogBuild, DuplicateNames) {
  zd = zdialog_new("dupes", nullptr, nullptr);
  zdialog_add_widget(zd, "hbox", "hb", "dialog");
  zdialog_add_widget(zd, "vbox", "hb", "dialog");
  // The parent name "hb" here resolves to the vbox, the newest entry with that name, which sits at
  // index 2.
  zdialog_add_widget(zd, "label", "lab", "hb", "in the newer");
  // A lookup by name returns the first match in the table, the hbox at index 1.
  int older = zdialog_find_widget(zd, "hb");
  EXPECT_EQ(older, 1);
  EXPECT_EQ(gtk_widget_get_parent(entry("lab").widget), zd->widgets[2].widget);
  EXPECT_EQ(zdialog_widget(zd, "hb"), zd->widgets[1].widget);
}

TEST_F(ZdialogBuild, LookupsAndTheirMessages) {
  zd = zdialog_new("lookups", nullptr, nullptr);
  zdialog_add_widget(zd, "entry", "e", "dialog");
  // Looking up "dialog" returns 0 without printing anything, while an unknown name below also
  // returns 0 but prints a message, so the return value alone cannot tell the two cases apart.
  std::string out = captured([&] { EXPECT_EQ(zdialog_find_widget(zd, "dialog"), 0); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(zdialog_widget(zd, "dialog"), zd->window);
  EXPECT_EQ(zdialog_find_widget(zd, "e"), 1);
  out = captured([&] {
    EXPECT_EQ(zdialog_find_widget(zd, "missing"), 0);
    EXPECT_EQ(zdialog_widget(zd, "missing"), nullptr);
  });
  EXPECT_THAT(out, HasSubstr("*** zdialog bad widget name missing \n"));
}

TEST_F(ZdialogBuild, UnknownTypeLogsAndKeepsTheNames) {
  zd = zdialog_new("unknown", nullptr, nullptr);
  // An unknown type returns 0 like a success and prints a message; its entry stays in the table
  // with a null widget, so the next widget takes index 2.
  std::string out = captured([&] { EXPECT_EQ(zdialog_add_widget(zd, "slider", "s", "dialog"), 0); });
  EXPECT_THAT(out, HasSubstr("*** zdialog, bad widget type: slider \n"));
  EXPECT_EQ(zdialog_find_widget(zd, "s"), 1);
  EXPECT_EQ(zd->widgets[1].widget, nullptr);
  zdialog_add_widget(zd, "label", "after", "dialog", "after");
  EXPECT_EQ(zdialog_find_widget(zd, "after"), 2);
}

TEST_F(ZdialogBuild, ValidityChecks) {
  zd = zdialog_new("valid", nullptr, nullptr);
  // Without a title only the record is checked; with a title it must also equal the title the
  // dialog was created with.
  EXPECT_EQ(zdialog_valid(zd), 1);
  EXPECT_EQ(zdialog_valid(zd, "valid"), 1);
  std::string out = captured([&] { EXPECT_EQ(zdialog_valid(zd, "other"), 0); });
  EXPECT_THAT(out, HasSubstr("*** zdialog title invalid other \n"));
  out = captured([&] { EXPECT_EQ(zdialog_valid(nullptr, "x"), 0); });
  EXPECT_THAT(out, HasSubstr("*** invalid zdialog x \n"));

  uint32_t head = zd->sentinel_head;
  // Flipping one bit of the tail makes the sentinel check fail; the tail is put back before the
  // record is freed.
  zd->sentinel_tail = head ^ 1;
  out = captured([&] { EXPECT_EQ(zdialog_valid(zd, "t"), 0); });
  EXPECT_THAT(out, HasSubstr("*** zdialog sentinel invalid t \n"));
  zd->sentinel_tail = head;

  // old keeps the address after zdialog_free; both checks return 0, but only zdialog_valid prints,
  // so the captured text holds exactly one line.
  zdialog *old = zd;
  zdialog_free(zd);
  out = captured([&] {
    EXPECT_EQ(zdialog_valid(old, "valid"), 0);
    EXPECT_EQ(zdialog_valid_quiet(old, "valid"), 0);
  });
  EXPECT_EQ(out, "*** zdialog not in valid list valid \n");
}

TEST_F(ZdialogBuild, RadioGroups) {
  zd = zdialog_new("radios", nullptr, nullptr);
  // Radio buttons added to the same container share a group, while those in another container
  // start a group of their own.
  zdialog_add_widget(zd, "hbox", "hb1", "dialog");
  zdialog_add_widget(zd, "radio", "r1", "hb1", "one");
  zdialog_add_widget(zd, "radio", "r2", "hb1", "two");
  zdialog_add_widget(zd, "hbox", "hb2", "dialog");
  zdialog_add_widget(zd, "radio", "r3", "hb2", "three");
  zdialog_add_widget(zd, "radio", "r4", "hb2", "four");
  // Buttons in one group return the same list, so comparing the pointers compares the groups.
  auto group = [&](const char *n) { return gtk_radio_button_get_group(GTK_RADIO_BUTTON(entry(n).widget)); };
  EXPECT_EQ(group("r1"), group("r2"));
  EXPECT_NE(group("r1"), group("r3"));
  EXPECT_EQ(g_slist_length(group("r3")), 2u);

  zdialog_put(zd, "r2", "1");
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(entry("r1").widget)));
  // Turning on r3 affects only its own group, so r2 stays on.
  zdialog_put(zd, "r3", "1");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(entry("r2").widget)));  // other group

  // The null-terminated list of names is joined into one group of four, so turning on r4 then
  // turns r2 off.
  zdialog_set_group(zd, "r1", "r3", "r4", nullptr);
  EXPECT_EQ(g_slist_length(group("r1")), 4u);
  zdialog_put(zd, "r4", "1");
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(entry("r2").widget)));
}

TEST_F(ZdialogBuild, WindowSettings) {
  zd = zdialog_new("settings", nullptr, "OK", nullptr);
  zdialog_add_widget(zd, "entry", "e", "dialog");
  zdialog_add_widget(zd, "image", "img", "dialog", nullptr);

  // zdialog_resize returns 1 here, and the 0 height leaves the 10 set by zdialog_new.
  EXPECT_EQ(zdialog_resize(zd, 200, 0), 1);
  int w, h;
  gtk_window_get_default_size(GTK_WINDOW(window()), &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 10);

  // Only the window's title changes; zd->title keeps the creation title, which is the one
  // zdialog_valid compares against.
  zdialog_set_title(zd, "new title");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window())), "new title");
  EXPECT_STREQ(zd->title, "settings");

  zdialog_set_modal(zd);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window())));

  // gtk_widget_get_tooltip_text returns a copy for the caller to free
  auto tooltip = [](GtkWidget *widget) {
    gchar *text = gtk_widget_get_tooltip_text(widget);
    std::string copy = text ? text : "(none)";
    g_free(text);
    return copy;
  };
  // A completion button is found by its label and other widgets by their names; an unknown name
  // returns 0.
  EXPECT_EQ(zdialog_set_tooltip(zd, "OK", "accept"), 1);
  EXPECT_EQ(tooltip(zd->button_widgets[0]), "accept");
  EXPECT_EQ(zdialog_set_tooltip(zd, "e", "type here"), 1);
  EXPECT_EQ(tooltip(entry("e").widget), "type here");
  EXPECT_EQ(zdialog_set_tooltip(zd, "nothing", "x"), 0);

  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
  // zdialog_set_image returns 0 on success, 2 for an unknown name and 3 for a widget that is not
  // an image.
  EXPECT_EQ(zdialog_set_image(zd, "img", pixbuf), 0);
  EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(entry("img").widget)), pixbuf);
  EXPECT_EQ(zdialog_set_image(zd, "none", pixbuf), 2);
  EXPECT_EQ(zdialog_set_image(zd, "e", pixbuf), 3);
  g_object_unref(pixbuf);

  // With 0 the window stops accepting focus; 1 turns focus back on before zdialog_set_focus moves
  // it to the entry.
  zdialog_can_focus(zd, 0);
  EXPECT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW(window())));
  zdialog_can_focus(zd, 1);
  zdialog_set_focus(zd, "e");
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window())), entry("e").widget);
}

TEST_F(ZdialogBuild, ImagePassedAsData) {
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 6, 6);
  zd = zdialog_new("image", nullptr, nullptr);
  // For the "image" type the data argument carries a GdkPixbuf pointer cast to a string; the image
  // shows that pixbuf and the entry's data stays null.
  zdialog_add_widget(zd, "image", "img", "dialog", reinterpret_cast<const char *>(pixbuf));
  EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(entry("img").widget)), pixbuf);
  EXPECT_EQ(entry("img").data, nullptr);
  g_object_unref(pixbuf);
}

TEST_F(ZdialogBuild, ImageFilesLoadAtTheirSize) {
  TempDir images;
  GdkPixbuf *big = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 32);
  gdk_pixbuf_fill(big, 0xff0000ff);
  ASSERT_TRUE(gdk_pixbuf_save(big, (images / "wide.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(big);
  char saved[200];
  // image_folder is a global folder where image files are looked up; it points at the temporary
  // folder only while the three widgets are built and is restored before any assertion can end the
  // test.
  strcpy(saved, image_folder);
  snprintf(image_folder, sizeof image_folder, "%s", images.path().c_str());

  zd = zdialog_new("icons", nullptr, nullptr);
  // The 64 by 32 file with size=16 is scaled to a width of 16 with its height halved to match,
  // giving 16 by 8; the image button with size=32 gets a width of 32.
  zdialog_add_widget(zd, "icon", "icon", "dialog", "wide.png", "size=16");
  zdialog_add_widget(zd, "imagebutt", "ib", "dialog", "wide.png", "size=32");
  zdialog_add_widget(zd, "icon", "missing", "dialog", "nothing.png", "size=16");
  strcpy(image_folder, saved);

  GdkPixbuf *shown = gtk_image_get_pixbuf(GTK_IMAGE(entry("icon").widget));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(shown), 16);  // aspect ratio kept
  EXPECT_EQ(gdk_pixbuf_get_height(shown), 8);
  GtkWidget *image = gtk_button_get_image(GTK_BUTTON(entry("ib").widget));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(image))), 32);
  // A file that cannot be loaded leaves the image showing a named icon instead of a pixbuf.
  EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(entry("missing").widget)), GTK_IMAGE_ICON_NAME);
}

// An undecorated dialog follows the mouse while button 1 is held on it.
TEST_F(ZdialogBuild, UndecoratedWindowIsDraggedWithTheMouse) {
  zd = zdialog_new("drag", nullptr, nullptr);
  zdialog_add_widget(zd, "label", "l", "dialog", "drag me by this text", "size=30");
  zdialog_set_decorated(zd, 0);
  zdialog_launch(zd, nullptr, "30/30");
  ASSERT_TRUE(ui_run_until([&] { return gtk_widget_get_mapped(window()); }));
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(window())));
  int x0 = -1, y0 = -1;
  // Waits up to 3 seconds for the window to settle; x0 and y0 keep the last position read either
  // way, and the drag is checked relative to them.
  ui_run_until([&] {
    gtk_window_get_position(GTK_WINDOW(window()), &x0, &y0);
    return x0 == 384 && y0 == 307;
  }, 3);
  // The drag holds button 1 on the label and moves 60 right and 40 down, so the window should move
  // by the same amounts.
  ui_drag(zdialog_widget(zd, "l"), 60, 40);
  int x1 = -1, y1 = -1;
  ui_run_until([&] {
    gtk_window_get_position(GTK_WINDOW(window()), &x1, &y1);
    return x1 == x0 + 60 && y1 == y0 + 40;
  }, 3);
  EXPECT_EQ(x1, x0 + 60);
  EXPECT_EQ(y1, y0 + 40);
}

TEST_F(ZdialogBuild, WidgetsAddedAfterLaunchAreShown) {
  zd = zdialog_new("late", nullptr, "OK", nullptr);
  show();
  // The label is added after launch and must become mapped without another call to show it.
  zdialog_add_widget(zd, "label", "late", "dialog", "late label");
  UI_WAIT_FOR(gtk_widget_get_mapped(zdialog_widget(zd, "late")));
}

TEST_F(ZdialogBuild, DestroyedWindowIsForgotten) {
  zd = zdialog_new("destroyed", nullptr, nullptr);
  zdialog_add_widget(zd, "entry", "e", "dialog", "value");
  GtkWidget *window = zd->window;
  // The window is destroyed behind the engine's back, so the dialog's lookup of "dialog" now gives
  // null.
  gtk_widget_destroy(window);
  EXPECT_EQ(zdialog_widget(zd, "dialog"), nullptr);
  EXPECT_EQ(zd->window, window);  // kept for the record's life
  // Widget values live in the table, so put returns 1 and get reads back the new value with no
  // window present.
  EXPECT_EQ(zdialog_put(zd, "e", "still"), 1);
  EXPECT_STREQ(zdialog_get(zd, "e"), "still");
}
