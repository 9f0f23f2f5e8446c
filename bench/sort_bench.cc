// Sorts at the sizes users meet: one million pointers to random strings
// (plain and four-thread heap sort against std::sort) and one million
// 64-byte records by two keys (MemSort against std::sort with the same
// comparison). Ratios (reference or plain time / our time) follow the table.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zapp/sort.h"

#include "ratio_reporter.h"

namespace {

// Both corpora hold this many items, and every sort is given this count rather than the vector's
// size.
constexpr int item_count = 1000000;

// One million random lower-case strings of 8 to 24 letters, and pointers to
// them in their original (unsorted) order.
struct StringCorpus {
  std::vector<std::string> texts;
  std::vector<char *> pointers;
  StringCorpus() {
    std::mt19937 gen(12345);
    texts.resize(item_count);
    for (auto &t : texts) {
      // Lengths run from 8 + 0 to 8 + 16, that is 8 to 24 letters.
      int len = 8 + gen() % 17;
      for (int i = 0; i < len; i++) t += static_cast<char>('a' + gen() % 26);
    }
    // Pointers are taken only after every string is complete, and the vector was sized once
    // before. So neither the strings' storage nor the vector moves afterwards, and the pointers
    // stay valid as long as the static corpus lives.
    for (auto &t : texts) pointers.push_back(t.data());
  }
};

const StringCorpus &strings() {
  static const StringCorpus corpus;
  return corpus;
}

int compare_strings(const char *a, const char *b) { return strcmp(a, b); }

template <class Sort>
void run_pointer_sort(benchmark::State &state, Sort sort) {
  std::vector<char *> work;
  for (auto _ : state) {
    // The unsorted pointers are copied with timing paused, so each timed sort starts from the same
    // original order.
    state.PauseTiming();
    work = strings().pointers;
    state.ResumeTiming();
    sort(work);
    benchmark::DoNotOptimize(work.data());
  }
  // Only the last iteration's result is checked, outside the timed loop.
  if (!std::is_sorted(work.begin(), work.end(), [](char *a, char *b) { return strcmp(a, b) < 0; }))
    state.SkipWithError("not sorted");
  state.SetItemsProcessed(state.iterations() * item_count);
}

void BM_heapsort_pointers(benchmark::State &state) {
  run_pointer_sort(state, [](std::vector<char *> &v) { heapsort_pointers(v.data(), item_count, compare_strings); });
}

void BM_heapsort_pointers_parallel(benchmark::State &state) {
  run_pointer_sort(state,
                   [](std::vector<char *> &v) { heapsort_pointers_parallel(v.data(), item_count, compare_strings); });
}

void BM_std_sort_pointers(benchmark::State &state) {
  run_pointer_sort(state, [](std::vector<char *> &v) {
    // This uses the same strcmp order as compare_strings, so the check at the end applies to all
    // three pointer sorts alike.
    std::sort(v.begin(), v.end(), [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  });
}

// 64-byte record: a name (three random letters, so about 57 records share
// each name and the second key matters), a number, filler.
struct Record {
  char name[16];
  int32_t number;
  char filler[44];
};
static_assert(sizeof(Record) == 64);

const std::vector<Record> &records() {
  static const std::vector<Record> data = [] {
    std::mt19937 gen(54321);
    std::vector<Record> v(item_count);
    for (auto &r : v) {
      // Zeroing first leaves name bytes 3 to 15 as NUL, so strncmp compares only the three
      // letters.
      memset(&r, 0, sizeof r);
      for (int i = 0; i < 3; i++) r.name[i] = static_cast<char>('a' + gen() % 26);
      r.number = static_cast<int32_t>(gen());
      // The filler is one random byte repeated; it only brings the record to its 64 bytes.
      memset(r.filler, static_cast<int>(gen() & 0xff), sizeof r.filler);
    }
    return v;
  }();
  return data;
}

// name ascending, number descending
constexpr MemSortKey record_keys[2] = {{0, 16, 1}, {16, 0, 4}};

// Orders by name ascending, then number descending. Records equal in both compare false either
// way, which both std::sort and std::is_sorted accept.
bool record_less(const Record &a, const Record &b) {
  int c = strncmp(a.name, b.name, 16);
  if (c) return c < 0;
  return a.number > b.number;
}

template <class Sort>
void run_record_sort(benchmark::State &state, Sort sort) {
  std::vector<Record> work;
  for (auto _ : state) {
    state.PauseTiming();
    // Copying the 64 MB of records is untimed, as in run_pointer_sort.
    work = records();
    state.ResumeTiming();
    sort(work);
    benchmark::DoNotOptimize(work.data());
  }
  if (!std::is_sorted(work.begin(), work.end(), record_less)) state.SkipWithError("not sorted");
  state.SetItemsProcessed(state.iterations() * item_count);
}

void BM_MemSort(benchmark::State &state) {
  // MemSort gets the raw array, the record size, the count and the two keys of record_keys.
  run_record_sort(state, [](std::vector<Record> &v) { MemSort(v.data(), sizeof(Record), item_count, record_keys, 2); });
}

void BM_std_sort_records(benchmark::State &state) {
  run_record_sort(state, [](std::vector<Record> &v) { std::sort(v.begin(), v.end(), record_less); });
}

// Each sort runs a fixed three iterations, since each iteration sorts a full million items.
BENCHMARK(BM_heapsort_pointers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_heapsort_pointers_parallel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_std_sort_pointers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemSort)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_std_sort_records)->Unit(benchmark::kMillisecond)->Iterations(3);

void print_ratio(const RatioReporter &r, const char *ours, const char *reference) {
  double a, b;
  if (!r.pair(ours, reference, a, b)) return;
  // Prints reference time over our time, so a value above 1 means ours is faster. For example, b =
  // 120 ms and a = 80 ms print 1.50x.
  printf("ratio %s / %s: %.0f ms / %.0f ms = %.2fx\n", reference, ours, b, a, b / a);
}

}  // namespace

int main(int argc, char **argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    // The parallel heap sort is measured against the plain one first, then both against std::sort.
    print_ratio(reporter, "BM_heapsort_pointers_parallel", "BM_heapsort_pointers");
    print_ratio(reporter, "BM_heapsort_pointers", "BM_std_sort_pointers");
    print_ratio(reporter, "BM_heapsort_pointers_parallel", "BM_std_sort_pointers");
    print_ratio(reporter, "BM_MemSort", "BM_std_sort_records");
  });
}
