// Replacement and line breaking over 100 MB of English-like text:
// strreplace_all against a std::string find-and-append loop on the same
// bytes, and text_break_lines over the whole text in pieces of about a
// hundred lines (one call produces at most 100 lines). Throughput and the
// ratio follow the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zapp/replace.h"

#include "ratio_reporter.h"

namespace {

// 100 << 20 is 104,857,600 bytes, so text_megabytes below is exactly 100.
constexpr size_t text_bytes = 100u << 20;
constexpr double text_megabytes = static_cast<double>(text_bytes) / (1 << 20);

const std::string &text() {
  static const std::string t = [] {
    const char *words[] = {"the", "map", "files", "of", "vimbra", "are", "copied", "into", "your",
                           "own", "data", "folder", "and", "removed", "again,", "then", "started.",
                           "install", "theme", "other"};
    std::mt19937 gen(3);
    std::string s;
    // The extra 64 bytes cover the last word and separator appended after size crosses text_bytes.
    s.reserve(text_bytes + 64);
    int on_line = 0;
    while (s.size() < text_bytes) {
      const char *w = words[gen() % 20];
      s += w;
      on_line += static_cast<int>(strlen(w)) + 1;
      // A line breaks once it passes a random limit of 60 to 99 characters, so lines run to
      // roughly 61 to 110.
      if (on_line > 60 + static_cast<int>(gen() % 40)) {
        s += '\n';
        on_line = 0;
      } else {
        s += ' ';
      }
    }
    // Trims the overshoot of the last word, leaving exactly text_bytes.
    s.resize(text_bytes);
    return s;
  }();
  return t;
}

void BM_strreplace_all(benchmark::State &state) {
  const std::string &in = text();
  // Each "the" becomes four bytes, so output is at most 4/3 of the input; twice the size plus one
  // leaves room for the terminator.
  std::vector<char> out(in.size() * 2 + 1);
  int count = 0;
  for (auto _ : state) {
    count = strreplace_all(in.c_str(), out.data(), "the", "THE!");
    benchmark::DoNotOptimize(out.data());
  }
  // Reports the count from the last iteration; each pass works on the same input.
  state.counters["replacements"] = count;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_std_string_replace(benchmark::State &state) {
  const std::string &in = text();
  std::string out;
  out.reserve(in.size() * 2);
  int count = 0;
  for (auto _ : state) {
    out.clear();
    count = 0;
    size_t at = 0;
    // Searching resumes three bytes past each hit, so matches never overlap, as a left-to-right
    // replace would find them.
    for (size_t hit; (hit = in.find("the", at)) != std::string::npos; at = hit + 3, count++) {
      out.append(in, at, hit - at);
      out += "THE!";
    }
    out.append(in, at, std::string::npos);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["replacements"] = count;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// Pieces of 8 KB (about a hundred lines of 80 characters) broken in turn.
void BM_text_break_lines(benchmark::State &state) {
  // A copy, since each piece is briefly terminated in place.
  std::string work = text();
  constexpr size_t piece = 8192;
  long lines_made = 0;
  for (auto _ : state) {
    lines_made = 0;
    for (size_t at = 0; at < work.size(); at += piece) {
      size_t end = std::min(work.size(), at + piece);
      // The byte after the piece is saved, replaced by a terminator and restored below, so each
      // call sees only its 8 KB; 100 MB gives 12,800 pieces.
      char saved = work[end];
      work[end] = 0;
      char **lines;
      int n = text_break_lines(work.data() + at, lines, ",", 20, 80);
      for (int i = 0; i < n; i++) zmem_free(lines[i]);
      zmem_free(lines);
      work[end] = saved;
      lines_made += n;
    }
  }
  state.counters["lines"] = static_cast<double>(lines_made);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(work.size()));
}

// One call on the whole 100 MB: only what a hundred lines reach is read.
void BM_text_break_lines_whole(benchmark::State &state) {
  const std::string &in = text();
  for (auto _ : state) {
    char **lines;
    int n = text_break_lines(in.c_str(), lines, ",", 20, 80);
    for (int i = 0; i < n; i++) zmem_free(lines[i]);
    zmem_free(lines);
  }
}

BENCHMARK(BM_strreplace_all)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_std_string_replace)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_text_break_lines)->Unit(benchmark::kMillisecond)->Iterations(3);
// No fixed iteration count, so the library repeats this short call until its timing settles.
BENCHMARK(BM_text_break_lines_whole)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    reporter.print_throughput("BM_strreplace_all", "BM_std_string_replace", text_megabytes);
    double t, unused;
    // Passing the same name twice just fetches its best time; 500 ms over 100 MB prints 200 MB/s.
    if (reporter.pair("BM_text_break_lines", "BM_text_break_lines", t, unused))
      printf("throughput BM_text_break_lines: %.0f MB/s\n", text_megabytes / (t * 1e-3));
  });
}
