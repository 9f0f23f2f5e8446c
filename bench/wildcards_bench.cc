// wild_match over 100 MB of mixed text lines (file paths, log lines, prose)
// against a handful of patterns, ours against GLib's g_pattern_match_simple
// (and a precompiled GPatternSpec) on the same lines in the same run. The
// match counts must agree; the ratios (GLib time / our time) follow the
// table.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zapp/wildcards.h"

#include "ratio_reporter.h"

namespace {

constexpr size_t text_bytes = 100u << 20;

// There are seven patterns, and every one is tried on every line, so one pass scans the text seven
// times.
const char *const patterns[] = {
    "*.jpg", "/home/*/photos/*.png", "*error*", "*img_????.*", "*a*e*i*o*u*", "2022-0?-1? *", "?*/*/*?",
};

// Folder, extension and word lists from which random_line assembles paths, log lines and prose.
const char *const folders[] = {"/home/anna/photos/", "/home/bob/photos/2021/", "/usr/share/vimbra-maps/",
                               "/tmp/", "/home/anna/.local/share/doc/", "relative/folder/"};
const char *const extensions[] = {".jpg", ".png", ".JPG", ".txt", ".tar.gz", ""};
const char *const words[] = {"the",   "quick", "brown", "fox", "jumps", "over",    "lazy", "dog", "map",
                             "files", "error", "copy",  "to",  "data",  "folder", "image", "a",   "unique"};

struct Corpus {
  std::vector<char> bytes;          // all lines, each ended by a NUL
  std::vector<const char *> lines;  // starts of the lines
  long expected_matches = 0;        // of all patterns over all lines (GLib)
};

std::string random_line(std::mt19937 &rng) {
  // Returns an element of any of the arrays, chosen by the remainder of one draw.
  auto pick = [&rng](auto &array) { return array[rng() % std::size(array)]; };
  char number[40];
  std::string line;
  // rng() % 3 picks the kind of line, giving each kind about a third of the lines.
  switch (rng() % 3) {
    case 0:  // a file path
      // %04u pads to four digits but does not cut: 7 gives img_0007, while 12345 gives img_12345.
      snprintf(number, sizeof number, "img_%04u", static_cast<unsigned>(rng() % 20000));
      // About half the paths end in a numbered image name and half in a word; the extension may be
      // empty.
      line = std::string(pick(folders)) + (rng() % 2 ? number : pick(words)) + pick(extensions);
      break;
    case 1:  // a log line
      snprintf(number, sizeof number, "2022-%02u-%02u %02u:%02u:%02u ", static_cast<unsigned>(rng() % 12 + 1),
               static_cast<unsigned>(rng() % 28 + 1), static_cast<unsigned>(rng() % 24),
               static_cast<unsigned>(rng() % 60), static_cast<unsigned>(rng() % 60));
      line = number;
      // Three draws in four give info, and one gives error.
      line += rng() % 4 ? "info: " : "error: ";
      for (int n = rng() % 8 + 2; n > 0; n--) line += std::string(pick(words)) + " ";
      break;
    default:  // prose
      // Writes 1 to 14 words, with spaces between them and a full stop after the last.
      for (int n = rng() % 14 + 1; n > 0; n--) line += std::string(pick(words)) + (n > 1 ? " " : ".");
  }
  return line;
}

const Corpus &corpus() {
  static Corpus c = [] {
    Corpus k;
    k.bytes.reserve(text_bytes + 200);
    // Offsets are kept rather than pointers, because bytes can reallocate while it grows; the
    // pointers are made once it is complete.
    std::vector<size_t> starts;
    std::mt19937 rng(4242);
    while (k.bytes.size() < text_bytes) {
      std::string line = random_line(rng);
      starts.push_back(k.bytes.size());
      k.bytes.insert(k.bytes.end(), line.begin(), line.end());
      // The NUL ends each line, so every line is a C string for both matchers.
      k.bytes.push_back(0);
    }
    for (size_t s : starts) k.lines.push_back(k.bytes.data() + s);

    long ours = 0;
    for (const char *p : patterns)
      for (const char *line : k.lines) {
        k.expected_matches += g_pattern_match_simple(p, line) ? 1 : 0;
        // wild_match signals a match by returning 0, so the count adds one exactly where it
        // returns 0.
        ours += wild_match(p, line) == 0;
      }
    fprintf(stderr, "text: %zu bytes, %zu lines, %zu patterns, %ld matches\n", k.bytes.size(), k.lines.size(),
            std::size(patterns), k.expected_matches);
    // A differing count ends the program before any timing.
    if (ours != k.expected_matches) {
      fprintf(stderr, "results differ: GLib %ld matches, ours %ld\n", k.expected_matches, ours);
      exit(1);
    }
    return k;
  }();
  return c;
}

void set_counters(benchmark::State &state, long matches) {
  // Compares the count from the last pass, which each loop resets at the start of every pass.
  if (matches != corpus().expected_matches) state.SkipWithError("match count differs");
  // Each pass scans the whole text once per pattern, so the bytes counted are iterations x bytes x
  // 7.
  state.SetBytesProcessed(state.iterations() * corpus().bytes.size() * std::size(patterns));
  // kIsRate divides the line count by the elapsed time, giving lines per second.
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * corpus().lines.size() * std::size(patterns)),
      benchmark::Counter::kIsRate);
}

void BM_wild_match(benchmark::State &state) {
  const auto &lines = corpus().lines;
  long matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const char *p : patterns)
      for (const char *line : lines) matches += wild_match(p, line) == 0;
    benchmark::DoNotOptimize(matches);
  }
  set_counters(state, matches);
}

void BM_g_pattern_match_simple(benchmark::State &state) {
  const auto &lines = corpus().lines;
  long matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const char *p : patterns)
      for (const char *line : lines) matches += g_pattern_match_simple(p, line) ? 1 : 0;
    benchmark::DoNotOptimize(matches);
  }
  set_counters(state, matches);
}

// GLib with each pattern compiled once (not what wild_match's interface
// allows, shown for reference).
void BM_g_pattern_spec_match(benchmark::State &state) {
  const auto &lines = corpus().lines;
  long matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const char *p : patterns) {
      // Compiling is inside the timed loop, once per pattern per pass, and the compiled pattern is
      // then matched against every line.
      GPatternSpec *pattern_spec = g_pattern_spec_new(p);
      for (const char *line : lines) matches += g_pattern_spec_match_string(pattern_spec, line) ? 1 : 0;
      g_pattern_spec_free(pattern_spec);
    }
    benchmark::DoNotOptimize(matches);
  }
  set_counters(state, matches);
}

// Each benchmark runs for at least two seconds.
BENCHMARK(BM_wild_match)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_g_pattern_match_simple)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_g_pattern_spec_match)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
  // Building and checking the corpus here keeps it out of the first benchmark's time.
  corpus();
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    // About 104.9 MB x 7 = 734 MB per pass.
    double megabytes = corpus().bytes.size() * std::size(patterns) / 1e6;  // text scanned once per pattern
    reporter.print_throughput("BM_wild_match", "BM_g_pattern_match_simple", megabytes);
    reporter.print_throughput("BM_wild_match", "BM_g_pattern_spec_match", megabytes);
  });
}
