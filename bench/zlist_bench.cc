// String lists at three sizes (x1, x4, x16: 100,000 to 1,600,000 lines of
// random text): zlist_sort_strings against std::sort of the same strings,
// and zlist_load of a file against reading it with getline. Prints the
// time per line of each at every size, the ratios, and the growth.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zapp/zlist.h"

#include "ratio_reporter.h"

namespace {

// Must hold the same sizes as the SIZES registration below, because main passes this list to
// print_growth and removes one temporary file per entry.
const std::vector<long> sizes = {100000, 400000, 1600000};

std::vector<std::string> random_lines(long count) {
  // The fixed seed makes every call with the same count return the same lines, so both sort
  // benchmarks and the file written by lines_file all use identical text.
  std::mt19937 gen(4711);
  std::vector<std::string> lines(count);
  for (auto &line : lines) {
    // gen() % 40 is 0 to 39, so each line has 8 to 47 lowercase letters and none is empty.
    int length = 8 + gen() % 40;
    for (int i = 0; i < length; i++) line += static_cast<char>('a' + gen() % 26);
  }
  return lines;
}

void BM_zlist_sort_strings(benchmark::State &state) {
  auto lines = random_lines(state.range(0));
  for (auto _ : state) {
    // Building and filling the list is excluded from the timing, so each iteration measures only
    // zlist_sort_strings on a freshly filled, unsorted list.
    state.PauseTiming();
    zlist *list = zlist_create(static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size(); i++) zlist_set(list, lines[i].c_str(), static_cast<int>(i));
    state.ResumeTiming();
    zlist_sort_strings(list);
    state.PauseTiming();
    zlist_destroy(list);
    state.ResumeTiming();
  }
}

void BM_std_sort_strings(benchmark::State &state) {
  auto lines = random_lines(state.range(0));
  std::vector<char *> pointers;
  // The pointers refer to the strings' own buffers, so lines must stay alive and unchanged while
  // work is sorted.
  for (auto &line : lines) pointers.push_back(line.data());
  std::vector<char *> work;
  for (auto _ : state) {
    state.PauseTiming();
    // Restoring the unsorted copy outside the timing keeps later iterations from sorting input
    // that is already in order.
    work = pointers;
    state.ResumeTiming();
    std::sort(work.begin(), work.end(), [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  }
}

// A file of the lines, written once per size.
std::string lines_file(long count) {
  // The process id and the count together make one path per size for this run.
  std::string path = "/tmp/zlist_bench_" + std::to_string(getpid()) + "_" + std::to_string(count);
  // An existing file is reused, so the three repetitions and both load benchmarks of one size read
  // the same file.
  if (access(path.c_str(), F_OK) == 0) return path;
  FILE *file = fopen(path.c_str(), "w");
  for (auto &line : random_lines(count)) fprintf(file, "%s\n", line.c_str());
  fclose(file);
  return path;
}

void BM_zlist_load(benchmark::State &state) {
  std::string path = lines_file(state.range(0));
  for (auto _ : state) {
    zlist *list = zlist_load(path.c_str());
    if (!list || zlist_size(list) != state.range(0)) state.SkipWithError("wrong size");
    if (list) zlist_destroy(list);
  }
}

void BM_getline_load(benchmark::State &state) {
  std::string path = lines_file(state.range(0));
  for (auto _ : state) {
    FILE *file = fopen(path.c_str(), "r");
    std::vector<char *> lines;
    char *line = nullptr;
    size_t room = 0;
    ssize_t got;
    // getline returns -1 at end of file and grows line and room as needed, so one buffer serves
    // every line.
    while ((got = getline(&line, &room, file)) > 0) {
      if (line[got - 1] == '\n') line[got - 1] = 0;
      // A copy is needed because getline overwrites line on the next call.
      lines.push_back(strdup(line));
    }
    free(line);
    fclose(file);
    // Freeing happens inside the timed loop, matching zlist_destroy inside BM_zlist_load.
    for (char *l : lines) free(l);
  }
}

#define SIZES ->Arg(100000)->Arg(400000)->Arg(1600000)->Unit(benchmark::kMillisecond)->Repetitions(3)
BENCHMARK(BM_std_sort_strings) SIZES;
BENCHMARK(BM_zlist_sort_strings) SIZES;
BENCHMARK(BM_getline_load) SIZES;
BENCHMARK(BM_zlist_load) SIZES;

}  // namespace

int main(int argc, char **argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    reporter.print_growth("BM_zlist_sort_strings", "BM_std_sort_strings", sizes);
    reporter.print_growth("BM_zlist_load", "BM_getline_load", sizes);
    // Rebuilds the same paths that lines_file used, so each size's file is removed after the
    // report.
    for (long size : sizes) unlink(("/tmp/zlist_bench_" + std::to_string(getpid()) + "_" + std::to_string(size)).c_str());
  });
}
