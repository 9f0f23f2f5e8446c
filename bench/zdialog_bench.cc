// A dialog of 200 widgets of mixed types built, launched, awaited and freed
// through zdialog, against the same window built with plain GTK calls
// (same widgets, settings and signal connections, shown, events processed,
// destroyed). Needs an X display; the ratio (zdialog / GTK) follows the table.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/shell.h"

#include "bench_gtk.h"
#include "ratio_reporter.h"

namespace {

constexpr int boxes = 20;  // hboxes, each holding one widget of every kind
constexpr const char *kinds[] = {"label", "entry", "check", "button", "spin", "hscale", "zentry", "combo", "togbutt"};
constexpr int kind_count = sizeof kinds / sizeof kinds[0];  // 20 + 20 x 9 = 200 widgets

// Names made once, so both sides spend nothing on them.
struct Names {
  // The box names run from hb0 to hb19.
  std::string box[boxes];
  // Each widget name is the kind plus the box number, such as entry3 for the entry in box 3.
  std::string widget[boxes][kind_count];
  Names() {
    for (int b = 0; b < boxes; b++) {
      box[b] = "hb" + std::to_string(b);
      for (int k = 0; k < kind_count; k++) widget[b][k] = std::string(kinds[k]) + std::to_string(b);
    }
  }
};
// Built at static initialisation, before main and before any benchmark runs.
const Names names;

void run_zdialog() {
  // Creates OK and Cancel buttons, matching the two buttons the plain version packs at the bottom.
  zdialog *zd = zdialog_new("bench", nullptr, "OK", "Cancel", nullptr);
  for (int b = 0; b < boxes; b++) {
    const char *box = names.box[b].c_str();
    // Each hbox is added to the dialog with space=2, while the plain version packs each row with
    // padding 2.
    zdialog_add_widget(zd, "hbox", box, "dialog", nullptr, "space=2");
    for (int k = 0; k < kind_count; k++) {
      const char *name = names.widget[b][k].c_str();
      const char *data = nullptr;
      // The data string for each kind matches the text or range the plain version sets. The combo
      // (k = 7) gets none, just as the plain version adds no items to it.
      switch (k) {
        case 0: data = "text"; break;
        case 1: data = "entry"; break;
        case 2: data = "check"; break;
        case 3: data = "button"; break;
        case 4: data = "0|100|1|50"; break;
        case 5: data = "0|100|1|50"; break;
        case 6: data = "zentry"; break;
        case 8: data = "toggle"; break;
        default: break;
      }
      zdialog_add_widget(zd, kinds[k], name, box, data);
    }
  }
  zdialog_launch(zd, nullptr, "desktop");
  zd->zstat = 1;  // as if OK were pressed: await returns after one pass over the events
  benchmark::DoNotOptimize(zdialog_await(zd));
  // Freeing the dialog is part of every timed run, as destroying the window is on the GTK side.
  zdialog_free(zd);
}

// A handler that does nothing, so the plain side pays for connecting signals without doing any
// work in them.
void nothing(GtkWidget *, gpointer) {}

void run_gtk() {
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bench");
  GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
  gtk_container_add(GTK_CONTAINER(window), vbox);
  // A 10 x 10 default size lets the window take the size its content requests.
  gtk_window_set_default_size(GTK_WINDOW(window), 10, 10);
  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  // The button row is packed at the end first and the separator after it, so both sit below the 20
  // rows packed from the start.
  gtk_box_pack_end(GTK_BOX(vbox), row, FALSE, FALSE, 2);
  gtk_box_pack_end(GTK_BOX(vbox), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 5);
  // With pack_end, Cancel goes to the right end and OK to its left.
  for (const char *label : {"Cancel", "OK"}) {
    GtkWidget *button = gtk_button_new_with_label(label);
    gtk_box_pack_end(GTK_BOX(row), button, FALSE, FALSE, 2);
    g_signal_connect(button, "clicked", G_CALLBACK(nothing), nullptr);
  }
  for (int b = 0; b < boxes; b++) {
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_box_pack_start(GTK_BOX(vbox), box, FALSE, FALSE, 2);
    for (int k = 0; k < kind_count; k++) {
      GtkWidget *w = nullptr, *pack = nullptr;
      switch (k) {
        case 0: w = gtk_label_new("text"); break;
        case 1:
          w = gtk_entry_new();
          gtk_entry_set_text(GTK_ENTRY(w), "entry");
          g_signal_connect(w, "changed", G_CALLBACK(nothing), nullptr);
          break;
        case 2:
          w = gtk_check_button_new_with_label("check");
          g_signal_connect(w, "toggled", G_CALLBACK(nothing), nullptr);
          break;
        case 3:
          w = gtk_button_new_with_label("button");
          g_signal_connect(w, "clicked", G_CALLBACK(nothing), nullptr);
          break;
        case 4:
          w = gtk_spin_button_new_with_range(0, 100, 1);
          gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), 50);
          g_signal_connect(w, "value-changed", G_CALLBACK(nothing), nullptr);
          break;
        case 5:
          w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
          gtk_range_set_value(GTK_RANGE(w), 50);
          gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
          g_signal_connect(w, "value-changed", G_CALLBACK(nothing), nullptr);
          break;
        // The counterpart of zentry is a text view with margins and a fixed size request, inside a
        // frame with an inset shadow. Setting pack makes the frame, not the view, go into the row.
        case 6: {
          w = gtk_text_view_new();
          gtk_text_view_set_top_margin(GTK_TEXT_VIEW(w), 2);
          gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(w), 2);
          gtk_text_view_set_left_margin(GTK_TEXT_VIEW(w), 5);
          gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), "zentry", -1);
          gtk_widget_set_size_request(w, 100, 20);
          gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(w), FALSE);
          // The changed signal is connected on the view's buffer rather than on the view.
          g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), "changed", G_CALLBACK(nothing), nullptr);
          pack = gtk_frame_new(nullptr);
          gtk_frame_set_shadow_type(GTK_FRAME(pack), GTK_SHADOW_IN);
          gtk_container_add(GTK_CONTAINER(pack), w);
          break;
        }
        case 7:
          w = gtk_combo_box_text_new();
          gtk_widget_set_size_request(w, 100, 20);
          g_signal_connect(w, "changed", G_CALLBACK(nothing), nullptr);
          break;
        default:
          w = gtk_toggle_button_new_with_label("toggle");
          g_signal_connect(w, "toggled", G_CALLBACK(nothing), nullptr);
          break;
      }
      gtk_box_pack_start(GTK_BOX(box), pack ? pack : w, FALSE, FALSE, 0);
    }
  }
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // Showing the window and then draining pending events on the next line is the counterpart of
  // launching and awaiting the dialog.
  gtk_widget_show_all(window);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  // Destroying the window is timed, matching zdialog_free on the other side.
  gtk_widget_destroy(window);
}

void BM_zdialog_200_widgets(benchmark::State &state) {
  if (!have_display(state)) return;
  int level = zlog_level;
  zlog_level = 0;  // "dialog started" lines are not part of the work measured
  for (auto _ : state) run_zdialog();
  // Restoring the saved level leaves later benchmarks logging as before.
  zlog_level = level;
}

void BM_gtk_200_widgets(benchmark::State &state) {
  if (!have_display(state)) return;
  for (auto _ : state) run_gtk();
}

// Both sides in turn within one loop, so that a load change on the shared
// machine or a slowly growing X server hits both alike: the fair ratio.
double interleaved_ratio = 0, interleaved_gtk_ms = 0, interleaved_zdialog_ms = 0;

void BM_interleaved_200_widgets(benchmark::State &state) {
  if (!have_display(state)) return;
  int level = zlog_level;
  zlog_level = 0;
  // Each side's time is summed separately across passes.
  double gtk_seconds = 0, zdialog_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // GTK runs first and zdialog second in every pass, so both see the machine within milliseconds
    // of each other.
    run_gtk();
    auto t1 = std::chrono::steady_clock::now();
    run_zdialog();
    auto t2 = std::chrono::steady_clock::now();
    gtk_seconds += std::chrono::duration<double>(t1 - t0).count();
    zdialog_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  zlog_level = level;
  // Per-pass averages in ms, plus a ratio from the totals. For example, 1.5 s of GTK and 1.8 s of
  // zdialog over 100 passes give 15 ms, 18 ms and 1.20.
  double n = static_cast<double>(state.iterations());
  interleaved_gtk_ms = gtk_seconds * 1000 / n;
  interleaved_zdialog_ms = zdialog_seconds * 1000 / n;
  interleaved_ratio = zdialog_seconds / gtk_seconds;
  state.counters["gtk_ms"] = interleaved_gtk_ms;
  state.counters["zdialog_ms"] = interleaved_zdialog_ms;
  // The same results also appear in the table as counters.
  state.counters["ratio"] = interleaved_ratio;
}

// Fixed at 100 iterations each, and the two separate benchmarks repeat three times.
BENCHMARK(BM_gtk_200_widgets)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(3);
BENCHMARK(BM_zdialog_200_widgets)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(3);
// No repetitions here, so the globals hold the result of a single run.
BENCHMARK(BM_interleaved_200_widgets)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char **argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    double ours, plain;
    // pair returns false when either benchmark is missing from the results, and then the line is
    // skipped.
    if (reporter.pair("BM_zdialog_200_widgets", "BM_gtk_200_widgets", ours, plain))
      printf("ratio zdialog / plain GTK, best runs: %.2f ms / %.2f ms = %.2fx\n", ours, plain, ours / plain);
    // The ratio stays 0 when the interleaved benchmark never ran its loop, for example without a
    // display or when filtered out, and then nothing is printed.
    if (interleaved_ratio > 0)
      printf("ratio zdialog / plain GTK, interleaved: %.2f ms / %.2f ms = %.2fx (goal: at most 1.3x)\n",
             interleaved_zdialog_ms, interleaved_gtk_ms, interleaved_ratio);
  });
}
