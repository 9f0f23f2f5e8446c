// command_popup of "seq 1 N" for N = 50,000 and 200,000, from the call
// until the popup's text is drawn, against a bare GtkTextView in a window
// fed from popen line by line and drawn; also the growth of command_popup
// at x1, x4, x16 (12,500 to 200,000 lines), and the longest time the event
// loop was not run while command_popup streamed 200,000 lines (what a
// click on its buttons waits at worst). Needs an X display.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/popup_text.h"

#include "bench_gtk.h"
#include "ratio_reporter.h"

namespace {

// Frees every popup left (command_popup's belong to the user).
void free_popups() {
  for (int i = zdialog_count - 1; i >= 0; i--) zdialog_free(zdialog_list[i]);
  settle();
}

// Longest gap between two runs of a 5 ms timer while command_popup runs.
gint64 last_tick = 0, longest_gap = 0;
gboolean tick(gpointer) {
  gint64 now = g_get_monotonic_time();
  if (last_tick) longest_gap = std::max(longest_gap, now - last_tick);
  last_tick = now;
  return G_SOURCE_CONTINUE;
}

void BM_command_popup(benchmark::State &state) {
  if (!have_display(state)) return;
  watch_drawing();
  int level = zlog_level;
  zlog_level = 0;
  std::string command = "seq 1 " + std::to_string(state.range(0));
  longest_gap = 0;
  for (auto _ : state) {
    text_drawn = false;
    last_tick = 0;
    guint timer = g_timeout_add(5, tick, nullptr);
    command_popup(command.c_str(), 600, 400, nullptr, 0);
    g_source_remove(timer);
    if (!drawn(state, "the popup was not drawn", 600)) break;
    untimed(state, free_popups);
  }
  zlog_level = level;
  state.counters["longest_pause_ms"] = static_cast<double>(longest_gap) / 1000;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_bare_view_from_popen(benchmark::State &state) {
  if (!have_display(state)) return;
  watch_drawing();
  std::string command = "seq 1 " + std::to_string(state.range(0));
  for (auto _ : state) {
    text_drawn = false;
    GtkWidget *view;
    GtkWidget *window = bare_text_window(600, 400, &view);
    gtk_widget_show_all(window);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    FILE *pipe = popen(command.c_str(), "r");
    char line[1000];
    while (pipe && fgets(line, sizeof line, pipe)) {
      GtkTextIter end;
      gtk_text_buffer_get_end_iter(buffer, &end);
      gtk_text_buffer_insert(buffer, &end, line, -1);
    }
    if (pipe) pclose(pipe);
    if (!drawn(state, "the view was not drawn", 600)) break;
    untimed(state, [&] {
      gtk_widget_destroy(window);
      settle();
    });
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_bare_view_from_popen)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_command_popup)->Arg(12500)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    printf("goal: at most 3x the bare view fed from popen\n");
    reporter.print_growth("BM_command_popup", "BM_bare_view_from_popen", {50000, 200000});
    reporter.print_growth("BM_command_popup", nullptr, {12500, 50000, 200000});
    printf("longest pause of the event loop while streaming: see longest_pause_ms (goal: under 100 ms)\n");
  });
}
