// Widget values of zdialogs: putting texts and numbers by type, reading
// them back in every form, limits, slider rescaling, combo lists, label
// fonts, focus and cursor. Puts never produce events.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ui_driver.h"
#include "zapp/app.h"
#include "zapp/dialog.h"

using ::testing::HasSubstr;

namespace {

// Counts the events of the dialog in SetUp. SetUp resets it to 0 once the window is mapped, and
// TearDown expects it to be 0 again. A test that expects an event checks the count and then sets
// it back to 0.
int events = 0;
// The event function given to zdialog_launch. Events named "focus" are not counted, so moving the
// focus never looks like an event from a put. It always returns 0.
int count_event(zdialog *, const char *event) {
  if (strcmp(event, "focus") != 0) events++;
  return 0;
}

// Reads whether a "check" or "togbutt" widget is on.
bool active(GtkWidget *w) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }

// One dialog with a widget of every type that holds a value, launched with
// an event function that counts events, so each put can show that it
// produces none.
class ZdialogValues : public ::testing::Test {
 protected:
  // All widgets are added before zdialog_launch. The fixture then waits until the window is mapped
  // and clears the counter, so events from launching and mapping are not charged to a test.
  void SetUp() override {
    ASSERT_TRUE(ui_init()) << "no display";
    zd = zdialog_new("values", nullptr, "OK", nullptr);
    zdialog_add_widget(zd, "label", "label", "dialog", "label");
    zdialog_add_widget(zd, "entry", "entry", "dialog");
    zdialog_add_widget(zd, "zentry", "zentry", "dialog");
    zdialog_add_widget(zd, "edit", "edit", "dialog");
    zdialog_add_widget(zd, "text", "text", "dialog");
    zdialog_add_widget(zd, "button", "button", "dialog", "button");
    zdialog_add_widget(zd, "zbutton", "zbutton", "dialog", "zbutton");
    zdialog_add_widget(zd, "check", "check", "dialog", "check");
    zdialog_add_widget(zd, "togbutt", "togbutt", "dialog", "togbutt");
    // The tests read this as low 0, high 10, step 1, start 5. A numeric put of 12 is refused and
    // the value stays "5".
    zdialog_add_widget(zd, "spin", "spin", "dialog", "0|10|1|5");
    // This has the same range but a step of 0.1, so the shown number snaps to tenths: 3.14159
    // shows as 3.1.
    zdialog_add_widget(zd, "zspin", "zspin", "dialog", "0|10|0.1|5");
    zdialog_add_widget(zd, "hscale", "slider", "dialog", "0|100|1|50");
    // Red, green and blue in 0–255. The colour test shows each part divided by 256.
    zdialog_add_widget(zd, "colorbutt", "color", "dialog", "0|0|0");
    zdialog_add_widget(zd, "combo", "combo", "dialog");
    zdialog_launch(zd, count_event, "desktop");
    ui_run_until([&] { return gtk_widget_get_mapped(zd->window); });
    events = 0;
  }
  // Any event a test did not expect and reset makes this check fail.
  void TearDown() override {
    EXPECT_EQ(events, 0) << "a put produced an event";
    zdialog_free(zd);
  }
  GtkWidget *w(const char *name) { return zdialog_widget(zd, name); }
  zdialog *zd = nullptr;
};

}  // namespace

TEST_F(ZdialogValues, TextsShownByType) {
  // The put returns the same widget index that zdialog_find_widget gives. The label shows the text
  // literally: the markup is not parsed.
  EXPECT_EQ(zdialog_put(zd, "label", "<b>plain</b>"), zdialog_find_widget(zd, "label"));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w("label"))), "<b>plain</b>");
  zdialog_put(zd, "entry", "entry text");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("entry"))), "entry text");
  zdialog_put(zd, "zentry", "zentry text");
  EXPECT_EQ(ui_text_view_text(w("zentry")), "zentry text");
  zdialog_put(zd, "edit", "two\nlines");
  EXPECT_EQ(ui_text_view_text(w("edit")), "two\nlines");
  zdialog_put(zd, "text", "shown");
  EXPECT_EQ(ui_text_view_text(w("text")), "shown");
  zdialog_put(zd, "button", "relabelled");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(w("button"))), "relabelled");
  zdialog_put(zd, "zbutton", "z2");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(w("zbutton"))), "z2");
  // A null text clears the entry, and its value reads back as "".
  zdialog_put(zd, "entry", nullptr);
  EXPECT_STREQ(zdialog_get(zd, "entry"), "");
  // The label keeps its own value while the other widgets are changed.
  EXPECT_STREQ(zdialog_get(zd, "label"), "<b>plain</b>");
}

TEST_F(ZdialogValues, TogglesTakeIntegersAboveZero) {
  struct Case {
    const char *text;
    bool on;
  } cases[] = {{"1", true}, {"0", false}, {"7", true}, {"-3", false}, {"word", false}, {"", false}, {"1x", false}};
  for (const Case &c : cases) {
    for (const char *name : {"check", "togbutt"}) {
      // Starting from the opposite state means a put that did nothing would fail the check.
      zdialog_put(zd, name, c.on ? "0" : "1");  // start from the other state
      zdialog_put(zd, name, c.text);
      EXPECT_EQ(active(w(name)), c.on) << name << " " << c.text;
      EXPECT_STREQ(zdialog_get(zd, name), c.text);
    }
  }
}

TEST_F(ZdialogValues, NumericPutsRespectTheStoredLimits) {
  // A numeric put returns 0 and leaves both the widget and the stored text unchanged when the
  // number is outside the stored limits. It returns 1 when the number is stored.
  EXPECT_EQ(zdialog_put(zd, "spin", 12), 0);
  EXPECT_STREQ(zdialog_get(zd, "spin"), "5");
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(w("spin"))), 5);
  EXPECT_EQ(zdialog_put(zd, "spin", 7), 1);
  EXPECT_STREQ(zdialog_get(zd, "spin"), "7");
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(w("spin"))), 7);
  // -0.5 is below the low limit of 0, so it is refused. 2.25 is inside the range, so it is taken
  // even though it is not a multiple of the step 1, and it is stored as "2.25".
  EXPECT_EQ(zdialog_put(zd, "spin", -0.5), 0);
  EXPECT_EQ(zdialog_put(zd, "spin", 2.25), 1);
  EXPECT_STREQ(zdialog_get(zd, "spin"), "2.25");
  // the text form is not checked: the spin button clamps itself
  EXPECT_NE(zdialog_put(zd, "spin", "12"), 0);
  EXPECT_STREQ(zdialog_get(zd, "spin"), "12");
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(w("spin"))), 10);
  // A text that is not a number makes the spin button show 0.
  zdialog_put(zd, "spin", "word");
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(w("spin"))), 0);

  // A formatted put works like printf: 2.54 × 4 with "%.2f" gives "10.16". A label has no limits,
  // so it is stored.
  EXPECT_EQ(zdialog_put(zd, "label", "%.2f", 2.54 * 4), 1);  // unranged widgets take any number
  EXPECT_STREQ(zdialog_get(zd, "label"), "10.16");
  // This is refused because 10.16 is above the zspin's high limit of 10.
  EXPECT_EQ(zdialog_put(zd, "zspin", "%.3f", 10.16), 0);
  // A plain double is written with seven decimals, so 1/3 becomes "0.3333333".
  EXPECT_EQ(zdialog_put(zd, "entry", 1.0 / 3), 1);
  EXPECT_STREQ(zdialog_get(zd, "entry"), "0.3333333");
  // A name that matches no widget returns 0.
  EXPECT_EQ(zdialog_put(zd, "missing", 1), 0);
}

TEST_F(ZdialogValues, ZspinShowsTheSnappedNumberAndKeepsTheText) {
  // The zspin shows the number clamped to the range and snapped to its step, while the value read
  // back is the raw text. 99 shows as 10, 0.00001 snaps to 0, and a word leaves the shown number
  // as it was.
  zdialog_put(zd, "zspin", "3.14159");
  EXPECT_EQ(ui_text_view_text(w("zspin")), "3.1");
  EXPECT_STREQ(zdialog_get(zd, "zspin"), "3.14159");
  zdialog_put(zd, "zspin", "word");
  EXPECT_EQ(ui_text_view_text(w("zspin")), "3.1");
  EXPECT_STREQ(zdialog_get(zd, "zspin"), "word");
  zdialog_put(zd, "zspin", "99");
  EXPECT_EQ(ui_text_view_text(w("zspin")), "10");
  zdialog_put(zd, "zspin", "0.00001");
  EXPECT_EQ(ui_text_view_text(w("zspin")), "0");

  // For a zspin, new limits change both the shown clamp (9 shows as 5) and the stored limits. A
  // numeric put of 6 is therefore refused.
  EXPECT_EQ(zdialog_set_limits(zd, "zspin", 1, 5), 1);
  zdialog_put(zd, "zspin", "9");
  EXPECT_EQ(ui_text_view_text(w("zspin")), "5");
  double low, high;
  EXPECT_EQ(zdialog_get_limits(zd, "zspin", &low, &high), 1);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 5);
  EXPECT_EQ(zdialog_put(zd, "zspin", 6), 0);
}

TEST_F(ZdialogValues, SpinAndSliderLimits) {
  // For a spin, the widget's range widens to 20, but zdialog_get_limits still reports the original
  // high of 10. A numeric put of 15 is judged by those stored limits and is refused.
  EXPECT_EQ(zdialog_set_limits(zd, "spin", 0, 20), 1);
  double low, high;
  gtk_spin_button_get_range(GTK_SPIN_BUTTON(w("spin")), &low, &high);
  EXPECT_EQ(high, 20);
  zdialog_get_limits(zd, "spin", &low, &high);  // the stored limits stay
  EXPECT_EQ(high, 10);
  EXPECT_EQ(zdialog_put(zd, "spin", 15), 0);

  // The slider stood at 50. The new range 10–20 clamps it to 20, and that move arrives as one
  // event, unlike a put.
  zdialog_set_limits(zd, "slider", 10, 20);
  // the slider moved into its new range itself: that is the user's value now
  EXPECT_EQ(events, 1);
  EXPECT_STREQ(zdialog_get(zd, "slider"), "20");
  events = 0;
  GtkAdjustment *adj = gtk_range_get_adjustment(GTK_RANGE(w("slider")));
  EXPECT_EQ(gtk_adjustment_get_lower(adj), 10);
  EXPECT_EQ(gtk_adjustment_get_upper(adj), 20);

  // A widget without limits returns 0 and sets both outputs to 0.
  EXPECT_EQ(zdialog_get_limits(zd, "entry", &low, &high), 0);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0);
  // A name that is not found is reported on stdout, with the message text checked below.
  testing::internal::CaptureStdout();
  EXPECT_EQ(zdialog_set_limits(zd, "nothing", 0, 1), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("*** zdialog_set_limits, nothing not found \n"));
}

TEST_F(ZdialogValues, RescaledSliderStandsOnTheSquareRootScale) {
  // After rescaling with 0, 50, 100, a value maps to a position on a square-root curve around the
  // middle. 75 maps to 50 + 50·√0.5 ≈ 85.36 and 25 maps to ≈ 14.64. 0, 50 and 100 stay where they
  // are, and 150 is clamped to 100.
  EXPECT_EQ(zdialog_rescale(zd, "slider", 0, 50, 100), 1);
  struct Case {
    const char *value;
    double position;
  } cases[] = {{"75", 50 + 50 * std::sqrt(0.5)}, {"50", 50}, {"0", 0}, {"100", 100}, {"25", 50 - 50 * std::sqrt(0.5)},
               {"150", 100}};
  for (const Case &c : cases) {
    zdialog_put(zd, "slider", c.value);
    EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(w("slider"))), c.position, 1e-4) << c.value;
  }

  testing::internal::CaptureStdout();
  // A middle value of 120 lies outside 0–100. It is rejected with a message and returns 0.
  EXPECT_EQ(zdialog_rescale(zd, "slider", 0, 120, 100), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("*** zdialog_rescale, bad data: slider \n"));
}

TEST_F(ZdialogValues, LinearSliderAndColour) {
  // Without zdialog_rescale, the slider position equals the value that was put.
  zdialog_put(zd, "slider", "75");
  EXPECT_EQ(gtk_range_get_value(GTK_RANGE(w("slider"))), 75);
  // Each part is divided by 256: 255 gives 0.99609 and 128 gives 0.5. The value reads back as the
  // text that was put.
  zdialog_put(zd, "color", "255|128|0");
  GdkRGBA c;
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(w("color")), &c);
  EXPECT_DOUBLE_EQ(c.red, 255 / 256.0);
  EXPECT_DOUBLE_EQ(c.green, 0.5);
  EXPECT_DOUBLE_EQ(c.blue, 0);
  EXPECT_STREQ(zdialog_get(zd, "color"), "255|128|0");
}

TEST_F(ZdialogValues, ComboEntriesAddedOnceAndSelected) {
  GtkComboBox *combo = GTK_COMBO_BOX(w("combo"));
  // Putting a text already in the list selects it without adding it again, so two puts of "first"
  // leave one entry at index 0.
  zdialog_put(zd, "combo", "first");
  zdialog_put(zd, "combo", "first");
  ASSERT_NE(zd->widgets[zdialog_find_widget(zd, "combo")].combo_list, nullptr);
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(combo), nullptr), 1);
  EXPECT_EQ(gtk_combo_box_get_active(combo), 0);
  // A new text is appended and selected. An existing text is selected again at its old index.
  zdialog_put(zd, "combo", "second");
  EXPECT_EQ(gtk_combo_box_get_active(combo), 1);
  zdialog_put(zd, "combo", "first");
  EXPECT_EQ(gtk_combo_box_get_active(combo), 0);
  // An empty or blank text deselects the combo (index -1), yet it is still stored as the value.
  for (const char *blank : {"", "   "}) {
    zdialog_put(zd, "combo", blank);
    EXPECT_EQ(gtk_combo_box_get_active(combo), -1);
    EXPECT_STREQ(zdialog_get(zd, "combo"), blank);
  }
  // Clearing empties the list, so the next text put becomes entry 0.
  EXPECT_EQ(zdialog_combo_clear(zd, "combo"), 1);
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(combo), nullptr), 0);
  zdialog_put(zd, "combo", "third");
  EXPECT_EQ(gtk_combo_box_get_active(combo), 0);
  EXPECT_EQ(zdialog_combo_clear(zd, "nothing"), 0);
}

TEST_F(ZdialogValues, GetForms) {
  zdialog_put(zd, "entry", "abcdef");
  // This form copies at most size − 1 characters plus the terminator. It returns 1 when the text
  // was cut ("abcdef" into 4 bytes gives "abc") and 0 when the whole text fit.
  char buffer[4];
  EXPECT_EQ(zdialog_get(zd, "entry", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "abc");
  char big[20];
  EXPECT_EQ(zdialog_get(zd, "entry", big, sizeof big), 0);
  EXPECT_STREQ(big, "abcdef");
  // A widget without a value gives an empty string.
  EXPECT_EQ(zdialog_get(zd, "button", big, sizeof big), 0);  // a button has no value
  EXPECT_STREQ(big, "");

  // The numeric forms read the leading number and ignore the rest: "12.5 cm" gives 12.5, and 12 as
  // an int. With no number they return 0 and set the output to 0.
  zdialog_put(zd, "entry", "12.5 cm");
  double d = -1;
  float f = -1;
  int i = -1;
  EXPECT_EQ(zdialog_get(zd, "entry", &d), 1);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(zdialog_get(zd, "entry", &f), 1);
  EXPECT_EQ(f, 12.5f);
  EXPECT_EQ(zdialog_get(zd, "entry", &i), 1);
  EXPECT_EQ(i, 12);
  zdialog_put(zd, "entry", "no number");
  EXPECT_EQ(zdialog_get(zd, "entry", &d), 0);
  EXPECT_EQ(d, 0);
  d = i = -1;
  EXPECT_EQ(zdialog_get(zd, "button", &d), 0);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(zdialog_get(zd, "button", &i), 0);
  EXPECT_EQ(i, 0);
  // An unknown name gives a null pointer, not an empty string.
  EXPECT_EQ(zdialog_get(zd, "nothing"), nullptr);
}

TEST_F(ZdialogValues, InvalidUtf8IsStoredAsAMarker) {
  // Text that is not valid UTF-8 is replaced by the marker in both the stored value and the
  // widget. A valid two-byte "é" is kept unchanged.
  zdialog_put(zd, "entry", "bad \xff byte");
  EXPECT_STREQ(zdialog_get(zd, "entry"), "bad UTF8 data");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("entry"))), "bad UTF8 data");
  zdialog_put(zd, "entry", "caf\xc3\xa9");
  EXPECT_STREQ(zdialog_get(zd, "entry"), "caf\xc3\xa9");
}

TEST_F(ZdialogValues, LabelFontKeepsTheValue) {
  // zdialog_label_font changes only what the label shows; zdialog_get still returns the value that
  // was put. A null font uses ui_font inside span markup.
  zdialog_put(zd, "label", "value");
  EXPECT_EQ(zdialog_label_font(zd, "label", nullptr, "shown"), 1);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w("label"))), "shown");
  EXPECT_STREQ(zdialog_get(zd, "label"), "value");
  EXPECT_EQ(std::string(gtk_label_get_label(GTK_LABEL(w("label")))),
            std::string("<span font=\"") + ui_font + "\" >shown</span>");
  zdialog_label_font(zd, "label", "mono bold 14", "mono");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w("label"))), "mono");
}

TEST_F(ZdialogValues, FocusAndCursor) {
  // This returns 1 and moves the window's focus to the widget. An unknown name returns 0.
  EXPECT_EQ(zdialog_grab_focus(zd, "zentry"), 1);
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(zd->window)), w("zentry"));
  EXPECT_EQ(zdialog_grab_focus(zd, "nothing"), 0);
  GdkCursor *cursor = gdk_cursor_new_for_display(gdk_display_get_default(), GDK_WATCH);
  // The cursor is set on the dialog's GdkWindow, and a null cursor clears it again.
  zdialog_set_cursor(zd, cursor);
  EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(zd->window)), cursor);
  zdialog_set_cursor(zd, nullptr);
  EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(zd->window)), nullptr);
  g_object_unref(cursor);
}

// zdialog_combo_popup opens the list on the screen; choosing an entry in
// it is the user's change and produces the combo's event.
TEST_F(ZdialogValues, ComboPopupOpensTheList) {
  // These puts leave the list as apple (0) and pear (1), with apple selected.
  zdialog_put(zd, "combo", "apple");
  zdialog_put(zd, "combo", "pear");
  zdialog_put(zd, "combo", "apple");
  GtkComboBox *combo = GTK_COMBO_BOX(w("combo"));
  // Reads the combo's "popup-shown" property.
  auto shown = [&] {
    gboolean on = FALSE;
    g_object_get(combo, "popup-shown", &on, nullptr);
    return on != FALSE;
  };
  EXPECT_FALSE(shown());
  EXPECT_EQ(zdialog_combo_popup(zd, "combo"), 1);
  UI_WAIT_FOR(shown());

  // the list is a menu in a popup window of its own
  GtkWidget *pear = nullptr;
  // This looks through the mapped windows for the menu item whose cell view shows row 1, "pear".
  // It tries again until the item is found or ui_run_until gives up.
  ASSERT_TRUE(ui_run_until([&] {
    for (GtkWindow *win : ui_windows()) {
      if (!gtk_widget_get_mapped(GTK_WIDGET(win))) continue;
      pear = ui_find_widget(GTK_WIDGET(win), [](GtkWidget *x) {
        if (!GTK_IS_MENU_ITEM(x)) return false;
        GtkWidget *view = gtk_bin_get_child(GTK_BIN(x));
        if (!GTK_IS_CELL_VIEW(view)) return false;
        GtkTreePath *path = gtk_cell_view_get_displayed_row(GTK_CELL_VIEW(view));
        if (!path) return false;
        bool second = gtk_tree_path_get_indices(path)[0] == 1;
        gtk_tree_path_free(path);
        return second;
      });
      if (pear) return true;
    }
    return false;
  }, 5)) << "no menu item for the second entry";
  // The click is a user's change, so it produces exactly one event. The test counts it and then
  // resets the counter so TearDown passes.
  ui_click(pear);
  UI_WAIT_FOR(!shown());
  EXPECT_EQ(gtk_combo_box_get_active(combo), 1);
  EXPECT_STREQ(zdialog_get(zd, "combo"), "pear");
  EXPECT_EQ(events, 1);
  events = 0;

  // An unknown name returns 0.
  EXPECT_EQ(zdialog_combo_popup(zd, "nothing"), 0);
}
