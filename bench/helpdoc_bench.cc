// Loading and showing a generated help document of 9000 lines (900 topics,
// 900 links, 2000 bold or underlined words in 999 parts of each kind) with show_help_doc, from the
// call until the window's text is drawn, against inserting the same shown
// text into a plain GtkTextView without tags and drawing it; also the time
// to open the shipped user guide. Needs an X display; the ratio follows the
// table.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/shell.h"
#include "zapp/viewers.h"

#include "bench_gtk.h"
#include "ratio_reporter.h"

namespace {

constexpr int topic_count = 900;
constexpr int block_lines = 10;  // a topic line and nine text lines: 9000 lines
const char *doc_name = "bench-helpdoc";

// The generated document and the text the viewer shows for it.
struct Document {
  std::string folder;  // temporary data folder holding the document
  std::string source;  // the document
  std::string shown;   // its window text: markup removed, a blank before each line end

  Document() {
    gchar *made = g_dir_make_tmp("helpdoc_bench.XXXXXX", nullptr);
    folder = made;
    g_free(made);
    int marks = 0;
    for (int k = 0; k < topic_count; k++) {
      std::string topic = "Topic number " + std::to_string(k);
      add(topic, topic);
      std::string target = "Topic number " + std::to_string((k * 7 + 3) % topic_count);
      add("  See \\>" + target + "\\> for the details of this part of the guide.",
          "  See " + target + " for the details of this part of the guide.");
      for (int i = 2; i < block_lines; i++) {
        // 2000 marked words spread over the blocks, bold and underlined in
        // turn: 999 parts of each kind (1000 would be fatal), the first two
        // parts holding two words each
        if (marks < 2 * (help_markups_max - 1) && (i == 3 || i == 6 || (i == 8 && k % 9 < 2))) {
          const char *pair = marks % 2 ? "\\_" : "\\b";
          const char *words = marks < 2 ? "marked words" : "marked";
          add(std::string("  Some ordinary text with ") + pair + words + pair + " in the middle of it.",
              std::string("  Some ordinary text with ") + words + " in the middle of it.");
          marks++;
        } else {
          add("  Plain text of line " + std::to_string(i) + " in block " + std::to_string(k) +
                  ", written as a guide would be.",
              "  Plain text of line " + std::to_string(i) + " in block " + std::to_string(k) +
                  ", written as a guide would be.");
        }
      }
    }
    write(folder + "/" + doc_name, source);
  }
  ~Document() {
    unlink((folder + "/" + doc_name).c_str());
    rmdir(folder.c_str());
  }

  void add(const std::string &line, const std::string &shown_line) {
    source += line + "\n";
    shown += shown_line + " \n";
  }
  static void write(const std::string &path, const std::string &text) {
    FILE *file = fopen(path.c_str(), "w");
    if (!file) return;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
  }
};

const Document &document() {
  static const Document doc;
  return doc;
}

// Set when any text view is drawn with text in it. GTK emits "draw" only to widgets with a
// handler, so every text view gets one when it is realized.
bool text_drawn = false;

gboolean on_draw(GtkWidget *view, cairo_t *, gpointer) {
  // the help window's view may be drawn empty before it is filled
  if (gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view))) > 0) text_drawn = true;
  return FALSE;
}

gboolean on_realize(GSignalInvocationHint *, guint, const GValue *values, gpointer) {
  GObject *widget = static_cast<GObject *>(g_value_get_object(&values[0]));
  if (GTK_IS_TEXT_VIEW(widget)) g_signal_connect(widget, "draw", G_CALLBACK(on_draw), nullptr);
  return TRUE;
}

void watch_drawing() {
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, nullptr, nullptr);
}

// Runs the loop until a text view was drawn (at most about ten seconds).
bool wait_drawn() {
  for (int i = 0; i < 100000 && !text_drawn; i++) {
    if (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    else g_usleep(100);
  }
  return text_drawn;
}

void settle() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void BM_show_help_doc_9000_lines(benchmark::State &state) {
  if (!gtk_ready()) {
    state.SkipWithError("no display");
    return;
  }
  watch_drawing();
  snprintf(data_folder, sizeof data_folder, "%s", document().folder.c_str());
  int level = zlog_level;
  zlog_level = 0;
  for (auto _ : state) {
    text_drawn = false;
    show_help_doc(nullptr, doc_name, nullptr);
    if (!wait_drawn()) {
      state.SkipWithError("the help window was not drawn");
      break;
    }
    state.PauseTiming();
    zdialog_free(help_window);  // the next call loads the document afresh
    settle();
    state.ResumeTiming();
  }
  zlog_level = level;
  if (help_topics.size() != topic_count || help_links.size() != topic_count ||
      help_bolds.size() + help_underlines.size() != 2 * (help_markups_max - 1))
    state.SkipWithError("the document was not read as generated");
}

void BM_plain_text_view_9000_lines(benchmark::State &state) {
  if (!gtk_ready()) {
    state.SkipWithError("no display");
    return;
  }
  watch_drawing();
  const std::string &text = document().shown;
  for (auto _ : state) {
    text_drawn = false;
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), doc_name);
    gtk_window_set_default_size(GTK_WINDOW(window), 999, 700);
    GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget *view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_container_add(GTK_CONTAINER(window), scroll);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, text.data(), static_cast<int>(text.size()));
    gtk_widget_show_all(window);
    if (!wait_drawn()) {
      state.SkipWithError("the text view was not drawn");
      break;
    }
    state.PauseTiming();
    gtk_widget_destroy(window);
    settle();
    state.ResumeTiming();
  }
}

void BM_show_user_guide(benchmark::State &state) {
  if (!gtk_ready()) {
    state.SkipWithError("no display");
    return;
  }
  watch_drawing();
  // the shipped guide and its pictures, found from this source file's place
  std::string source = __FILE__;
  std::string root = source.substr(0, source.rfind("/bench/"));
  snprintf(data_folder, sizeof data_folder, "%s/data/maps", root.c_str());
  snprintf(image_folder, sizeof image_folder, "%s/data/images", root.c_str());
  int level = zlog_level;
  zlog_level = 0;
  for (auto _ : state) {
    text_drawn = false;
    show_help_doc(nullptr, "userguide", nullptr);
    if (!wait_drawn()) {
      state.SkipWithError("the user guide was not drawn");
      break;
    }
    state.PauseTiming();
    zdialog_free(help_window);
    settle();
    state.ResumeTiming();
  }
  zlog_level = level;
}

BENCHMARK(BM_plain_text_view_9000_lines)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_show_help_doc_9000_lines)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_show_user_guide)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours, plain;
  if (reporter.pair("BM_show_help_doc_9000_lines", "BM_plain_text_view_9000_lines", ours, plain))
    printf("ratio help viewer / plain text view: %.2f ms / %.2f ms = %.2fx (goal: at most 2x)\n", ours, plain,
           ours / plain);
  auto guide = reporter.best.find("BM_show_user_guide");
  if (guide != reporter.best.end()) printf("user guide opened and drawn in %.2f ms\n", guide->second);
  benchmark::Shutdown();
  return 0;
}
