// Loading and showing a generated help document of 9000 lines (900 topics,
// 900 links, 2000 bold or underlined words in 999 parts of each kind) with
// show_help_doc, from the call until the window's text is drawn, against
// inserting the same shown text into a GtkTextView with one tag per font
// (the best a tagged view can do) and without tags; the growth of the
// viewer with the document's size (x1, x4, x16); and the time to open the
// shipped user guide. Needs an X display; the ratios follow the table.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zapp/app.h"
#include "zapp/dialog.h"
#include "zapp/shell.h"
#include "zapp/viewers.h"
#include "viewers/help_viewer_internal.h"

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
  std::vector<std::pair<bool, std::string>> runs;   // shown text by font: (bold, consecutive lines)
  std::string name;    // the document's file name

  explicit Document(int topic_count = ::topic_count, const char *doc = doc_name) : name(doc) {
    gchar *made = g_dir_make_tmp("helpdoc_bench.XXXXXX", nullptr);
    folder = made;
    g_free(made);
    int marks = 0;
    for (int k = 0; k < topic_count; k++) {
      std::string topic = "Topic number " + std::to_string(k);
      add(topic, topic, true);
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
    write(folder + "/" + name, source);
  }
  ~Document() {
    unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
  }

  void add(const std::string &line, const std::string &shown_line, bool bold = false) {
    source += line + "\n";
    shown += shown_line + " \n";
    if (runs.empty() || runs.back().first != bold) runs.emplace_back(bold, "");
    runs.back().second += shown_line + " \n";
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

void BM_show_help_doc_9000_lines(benchmark::State &state) {
  if (!have_display(state)) return;
  watch_drawing();
  snprintf(data_folder, sizeof data_folder, "%s", document().folder.c_str());
  int level = zlog_level;
  zlog_level = 0;
  for (auto _ : state) {
    text_drawn = false;
    show_help_doc(nullptr, doc_name, nullptr);
    if (!drawn(state, "the help window was not drawn")) break;
    untimed(state, [&] {
      zdialog_free(help_window);  // the next call loads the document afresh
      settle();
    });
  }
  zlog_level = level;
  if (help_topics.size() != topic_count || help_links.size() != topic_count ||
      help_bolds.size() + help_underlines.size() != 2 * (help_markups_max - 1))
    state.SkipWithError("the document was not read as generated");
}

void BM_plain_text_view_9000_lines(benchmark::State &state) {
  if (!have_display(state)) return;
  watch_drawing();
  const std::string &text = document().shown;
  for (auto _ : state) {
    text_drawn = false;
    GtkWidget *view;
    GtkWidget *window = bare_text_window(999, 700, &view);
    gtk_window_set_title(GTK_WINDOW(window), doc_name);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, text.data(), static_cast<int>(text.size()));
    gtk_widget_show_all(window);
    if (!drawn(state, "the text view was not drawn")) break;
    untimed(state, [&] {
      gtk_widget_destroy(window);
      settle();
    });
  }
}

// The best a tagged view can do: the same text inserted run by run, each
// run in the one tag of its font.
void BM_tagged_text_view_9000_lines(benchmark::State &state) {
  if (!have_display(state)) return;
  watch_drawing();
  for (auto _ : state) {
    text_drawn = false;
    GtkWidget *view;
    GtkWidget *window = bare_text_window(999, 700, &view);
    gtk_window_set_title(GTK_WINDOW(window), doc_name);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextTag *fonts[2] = {gtk_text_buffer_create_tag(buffer, nullptr, "font", mono_font, nullptr),
                            gtk_text_buffer_create_tag(buffer, nullptr, "font", mono_bold_font, nullptr)};
    for (const auto &[bold, text] : document().runs) {
      GtkTextIter end;
      gtk_text_buffer_get_end_iter(buffer, &end);
      gtk_text_buffer_insert_with_tags(buffer, &end, text.data(), static_cast<int>(text.size()), fonts[bold], nullptr);
    }
    gtk_widget_show_all(window);
    if (!drawn(state, "the text view was not drawn")) break;
    untimed(state, [&] {
      gtk_widget_destroy(window);
      settle();
    });
  }
}

// Growth of the loader and viewer with the document: 56, 224 and 896
// topics of ten lines each (x1, x4, x16), the marks growing alike.
void BM_show_help_doc_growth(benchmark::State &state) {
  if (!have_display(state)) return;
  watch_drawing();
  int topics = static_cast<int>(state.range(0)) / block_lines;
  std::string name = "bench-growth-" + std::to_string(topics);
  Document doc(topics, name.c_str());
  snprintf(data_folder, sizeof data_folder, "%s", doc.folder.c_str());
  int level = zlog_level;
  zlog_level = 0;
  for (auto _ : state) {
    text_drawn = false;
    show_help_doc(nullptr, name.c_str(), nullptr);
    if (!drawn(state, "the help window was not drawn")) break;
    untimed(state, [&] {
      zdialog_free(help_window);
      settle();
    });
  }
  zlog_level = level;
  if (static_cast<int>(help_topics.size()) != topics) state.SkipWithError("the document was not read as generated");
}

void BM_show_user_guide(benchmark::State &state) {
  if (!have_display(state)) return;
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
    if (!drawn(state, "the user guide was not drawn")) break;
    untimed(state, [&] {
      zdialog_free(help_window);
      settle();
    });
  }
  zlog_level = level;
}

BENCHMARK(BM_plain_text_view_9000_lines)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_tagged_text_view_9000_lines)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_show_help_doc_9000_lines)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_show_help_doc_growth)->Arg(560)->Arg(2240)->Arg(8960)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_show_user_guide)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    double ours, plain;
    if (reporter.pair("BM_show_help_doc_9000_lines", "BM_plain_text_view_9000_lines", ours, plain))
      printf("ratio help viewer / plain text view: %.2f ms / %.2f ms = %.2fx\n", ours, plain, ours / plain);
    if (reporter.pair("BM_show_help_doc_9000_lines", "BM_tagged_text_view_9000_lines", ours, plain))
      printf("ratio help viewer / text view with one tag per font: %.2f ms / %.2f ms = %.2fx (goal: at most 3x)\n",
             ours, plain, ours / plain);
    reporter.print_growth("BM_show_help_doc_growth", nullptr, {560, 2240, 8960});
    auto guide = reporter.best.find("BM_show_user_guide");
    if (guide != reporter.best.end()) printf("user guide opened and drawn in %.2f ms\n", guide->second);
  });
}
