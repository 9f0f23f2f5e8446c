// Console output for the benchmarks plus the best real time per iteration
// of each benchmark function, so that each program can print the ratio of
// our code to its reference after the table. With repetitions the best run
// counts: the machine is shared.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const auto &run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      // sizes of one function stay apart: "BM_name/4000"
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      auto [at, added] = best.emplace(name, run.GetAdjustedRealTime());
      if (!added) at->second = std::min(at->second, run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Best times of two benchmarks in their own time unit; false when either
  // did not run (filtered out) or took no measurable time.
  bool pair(const char *ours, const char *reference, double &ours_time, double &reference_time) const {
    auto a = best.find(ours), b = best.find(reference);
    if (a == best.end() || b == best.end() || a->second <= 0 || b->second <= 0) return false;
    ours_time = a->second;
    reference_time = b->second;
    return true;
  }

  // Prints both throughputs and their ratio for benchmarks reporting
  // milliseconds per iteration over `megabytes` of input.
  void print_throughput(const char *ours, const char *reference, double megabytes) const {
    double a, b;
    if (!pair(ours, reference, a, b)) return;
    printf("ratio %s: %.0f MB/s vs %s: %.0f MB/s = %.2fx\n", ours, megabytes / (a * 1e-3), reference,
           megabytes / (b * 1e-3), b / a);
  }

  // Prints, for each size, the best time per item of ours and of the
  // reference (nanoseconds; the benchmarks report milliseconds per
  // iteration of `size` items) and their ratio, then how the time per item
  // of ours grew from the first size to the last.
  void print_growth(const char *ours, const char *reference, const std::vector<long> &sizes) const {
    double first = 0, last = 0;
    for (long size : sizes) {
      std::string a = std::string(ours) + "/" + std::to_string(size);
      std::string b = reference ? std::string(reference) + "/" + std::to_string(size) : a;
      auto ia = best.find(a), ib = best.find(b);
      if (ia == best.end() || ib == best.end() || size <= 0) continue;
      double per_a = ia->second * 1e6 / size, per_b = ib->second * 1e6 / size;
      if (first == 0) first = per_a;
      last = per_a;
      if (reference)
        printf("ratio %s: %8ld items  %10.1f ns/item vs %s %10.1f ns/item = %.2fx\n", ours, size, per_a, reference,
               per_b, per_a / per_b);
      else
        printf("growth %s: %8ld items  %10.1f ns/item\n", ours, size, per_a);
    }
    if (first > 0)
      printf("growth %s: time per item at %ld items / at %ld items = %.2fx\n", ours, sizes.back(), sizes.front(),
             last / first);
  }

  std::map<std::string, double> best;  // "function[/args]" -> best real time per iteration
};

// The whole main of a benchmark program: runs the benchmarks that the
// command line selects, reporting through a RatioReporter, then lets
// `summary` print the ratios from its best times. Returns main's result.
template <class Summary>
int run_benchmarks(int argc, char **argv, Summary summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summary(static_cast<const RatioReporter &>(reporter));
  benchmark::Shutdown();
  return 0;
}
