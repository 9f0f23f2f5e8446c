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
      auto [at, added] = best.emplace(run.run_name.function_name, run.GetAdjustedRealTime());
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

  std::map<std::string, double> best;  // function name -> best real time per iteration
};
