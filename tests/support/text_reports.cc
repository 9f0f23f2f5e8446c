// The recording event function for text windows.

#include "text_reports.h"

std::vector<TextReport> text_reports;

int record_text_report(GtkWidget *widget, int line, int position, int key) {
  text_reports.push_back({widget, line, position, key});
  return 0;
}
