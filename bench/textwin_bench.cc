// Appending lines to a text widget, one textwin_append call per line, from
// the first call until the text is drawn, against the same lines inserted
// one call each into a bare GtkTextView, at 10,000, 40,000 and 160,000
// lines. Prints the time per line at each size and its ratio to the bare
// view, and how the time per line grows with the size (1.0 is linear).
// Needs an X display.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zapp/app.h"
#include "zapp/textwin.h"

#include "bench_gtk.h"
#include "ratio_reporter.h"

namespace {

const std::vector<long> sizes = {10000, 40000, 160000};

// A shown window with a scrolled text view, as a program's output window.
struct OutputWindow {
  GtkWidget *view = nullptr;
  GtkWidget *window = bare_text_window(700, 500, &view);
  OutputWindow() {
    gtk_widget_show_all(window);
    text_drawn = false;
    for (int i = 0; i < 1000 && !gtk_widget_get_mapped(view); i++) {
      settle();
      g_usleep(1000);
    }
    settle();
  }
  ~OutputWindow() {
    gtk_widget_destroy(window);
    settle();
  }
};

template <class Fill>
void run_fill(benchmark::State &state, Fill fill) {
  if (!have_display(state)) return;
  watch_drawing();
  const int lines = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto *out = new OutputWindow;
    text_drawn = false;
    state.ResumeTiming();
    fill(out->view, lines);
    if (!drawn(state, "the text was not drawn", 600)) break;
    state.PauseTiming();
    int count = gtk_text_buffer_get_line_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(out->view)));
    delete out;
    state.ResumeTiming();
    if (count != lines + 1) {
      state.SkipWithError("wrong line count");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * lines);
}

void BM_textwin_append(benchmark::State &state) {
  run_fill(state, [](GtkWidget *view, int lines) {
    for (int i = 0; i < lines; i++) textwin_append(view, i % 10 == 0, "line %d of the program's output\n", i);
  });
}

void BM_bare_view_insert(benchmark::State &state) {
  run_fill(state, [](GtkWidget *view, int lines) {
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    char text[100];
    for (int i = 0; i < lines; i++) {
      snprintf(text, sizeof text, "line %d of the program's output\n", i);
      GtkTextIter end;
      gtk_text_buffer_get_end_iter(buffer, &end);
      gtk_text_buffer_insert(buffer, &end, text, -1);
    }
  });
}

BENCHMARK(BM_bare_view_insert)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_textwin_append)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    printf("goal: at most 3x the bare view at every size, time per line at 160000 within 1.5x of that at 10000\n");
    reporter.print_growth("BM_textwin_append", "BM_bare_view_insert", sizes);
    reporter.print_growth("BM_bare_view_insert", nullptr, sizes);
  });
}
