// A recording event function for text windows (textwin_set_eventfunc,
// popup_text_open): tests check what the window reported, in order.
#pragma once

#include <gtk/gtk.h>

#include <vector>

// One call of the event function.
struct TextReport {
  GtkWidget *widget;
  int line, position, key;
};

// Every call since the test last cleared it.
extern std::vector<TextReport> text_reports;

// Appends its arguments to text_reports and returns 0.
int record_text_report(GtkWidget *widget, int line, int position, int key);
