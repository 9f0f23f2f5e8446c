// The container classes under load: HashTab put/find/delete of 1,000,000
// random strings against std::unordered_set<std::string>; Queue with four
// producers and four consumers against a mutex and std::deque of the same
// capacity driven the same way; and the growth of time per item from x1
// to x4 to x16 items for HashTab, Queue and Vxstring::sort. Ratios follow
// the table.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "zapp/containers.h"

#include "ratio_reporter.h"

namespace {

// Passed as HashTab's first argument; it equals the longest string make_strings can produce, since
// lengths run from 8 to 24.
constexpr int item_count = 1000000;
constexpr int max_length = 24;

// Random lower-case strings of 8 to 24 letters, all distinct.
std::vector<std::string> make_strings(int n, unsigned seed) {
  // The fixed seed makes every run produce the same strings, so timings of different runs compare
  // the same work.
  std::mt19937 gen(seed);
  std::unordered_set<std::string> seen;
  std::vector<std::string> out;
  out.reserve(n);
  while (static_cast<int>(out.size()) < n) {
    std::string s;
    // gen() % 17 yields 0 to 16, so lengths run from 8 to 24.
    int len = 8 + gen() % 17;
    for (int i = 0; i < len; i++) s += static_cast<char>('a' + gen() % 26);
    // A duplicate is dropped and the loop draws again, so the loop ends only once n distinct
    // strings exist.
    if (seen.insert(s).second) out.push_back(std::move(s));
  }
  return out;
}

const std::vector<std::string> &strings() {
  // Built once on first use and shared by every benchmark; the first benchmark to call it pays for
  // a million strings outside its timing loop.
  static const std::vector<std::string> s = make_strings(item_count, 4711);
  return s;
}

// Table of twice as many slots as strings: the sizing a caller of a table
// that never grows picks.
int slots_for(int n) { return 2 * n; }

// ---- HashTab against std::unordered_set ----

void hashtab_put(benchmark::State &state, int n) {
  const auto &s = strings();
  for (auto _ : state) {
    // The table is built inside the timed loop, so its construction is counted together with the n
    // puts.
    HashTab table(max_length, slots_for(n));
    int refused = 0;
    // A negative result from Put counts as refused; any refusal marks the run as failed rather
    // than reporting a partial fill.
    for (int i = 0; i < n; i++) refused += table.Put(s[i].c_str()) < 0;
    if (refused) state.SkipWithError("puts refused");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_HashTab_Put(benchmark::State &state) { hashtab_put(state, item_count); }

void BM_unordered_set_Put(benchmark::State &state) {
  const auto &s = strings();
  for (auto _ : state) {
    std::unordered_set<std::string> set;
    for (int i = 0; i < item_count; i++) set.insert(s[i]);
    benchmark::DoNotOptimize(set.size());
  }
  state.SetItemsProcessed(state.iterations() * item_count);
}

void BM_HashTab_Find(benchmark::State &state) {
  const auto &s = strings();
  // Filled once before timing; every timed pass only looks up keys that are present, so found must
  // reach item_count.
  HashTab table(max_length, slots_for(item_count));
  for (const auto &x : s) table.Put(x.c_str());
  for (auto _ : state) {
    long found = 0;
    for (const auto &x : s) found += table.Find(x.c_str()) >= 0;
    if (found != item_count) state.SkipWithError("not found");
  }
  state.SetItemsProcessed(state.iterations() * item_count);
}

void BM_unordered_set_Find(benchmark::State &state) {
  const auto &s = strings();
  std::unordered_set<std::string> set(s.begin(), s.end());
  for (auto _ : state) {
    long found = 0;
    for (const auto &x : s) found += set.count(x);
    if (found != item_count) state.SkipWithError("not found");
  }
  state.SetItemsProcessed(state.iterations() * item_count);
}

void BM_HashTab_Del(benchmark::State &state) {
  const auto &s = strings();
  for (auto _ : state) {
    // Each pass empties the table, so a full one is rebuilt with timing paused and only the
    // deletes are measured.
    state.PauseTiming();
    HashTab table(max_length, slots_for(item_count));
    for (const auto &x : s) table.Put(x.c_str());
    state.ResumeTiming();
    long deleted = 0;
    for (const auto &x : s) deleted += table.Del(x.c_str()) >= 0;
    if (deleted != item_count) state.SkipWithError("not deleted");
  }
  state.SetItemsProcessed(state.iterations() * item_count);
}

void BM_unordered_set_Del(benchmark::State &state) {
  const auto &s = strings();
  for (auto _ : state) {
    state.PauseTiming();
    // The set is rebuilt untimed for the same reason as the HashTab table above: erasing leaves it
    // empty.
    std::unordered_set<std::string> set(s.begin(), s.end());
    state.ResumeTiming();
    long deleted = 0;
    for (const auto &x : s) deleted += set.erase(x);
    if (deleted != item_count) state.SkipWithError("not deleted");
  }
  state.SetItemsProcessed(state.iterations() * item_count);
}

// ---- Queue against a mutex and std::deque ----

constexpr int queue_capacity = 1024;
constexpr int queue_threads = 4;

// The plain reference: one mutex, a deque bounded like Queue, and the same
// full-queue policy (unlock, sleep a millisecond, retry).
class DequeQueue {
public:
  explicit DequeQueue(size_t capacity) : capacity_(capacity) {}
  // Returns the new size, or -1 once about `wait` seconds of one-millisecond retries have passed;
  // with wait 10 that is roughly 10,000 tries.
  int push(const char *text, double wait) {
    for (double waited = 0;; waited += 0.001) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (items_.size() < capacity_) {
          items_.emplace_back(text);
          return static_cast<int>(items_.size());
        }
      }
      // The lock is released before sleeping, so consumers can pop while a producer waits for
      // room.
      if (waited >= wait) return -1;
      timespec step{0, 1000000};
      nanosleep(&step, nullptr);
    }
  }
  bool pop1(std::string &out) {
    std::lock_guard<std::mutex> hold(lock_);
    if (items_.empty()) return false;
    // Swapping hands the string over without copying its characters.
    out.swap(items_.front());
    items_.pop_front();
    return true;
  }

private:
  std::mutex lock_;
  std::deque<std::string> items_;
  size_t capacity_;
};

// Four producers push n entries in all, four consumers take them; the
// iteration ends when every entry was taken.
template <class Push, class Pop>
void run_queue(int n, Push push, Pop pop, long *checksum) {
  std::atomic<int> taken{0};
  std::atomic<long> sum{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < queue_threads; p++)
    threads.emplace_back([&, p] {
      char text[32];
      // Producer p pushes p, p+4, p+8 and so on, so each index below n is pushed exactly once; for
      // n = 10, producer 0 pushes 0, 4 and 8.
      for (int i = p; i < n; i += queue_threads) {
        snprintf(text, sizeof text, "entry %d", i);
        // A refused push is retried at once, so no entry is dropped even when the queue stays full
        // past the wait.
        while (push(text) < 0) {
        }
      }
    });
  for (int c = 0; c < queue_threads; c++)
    threads.emplace_back([&] {
      long local = 0;
      // Consumers stop only when all n entries are counted as taken; an empty pop yields the
      // thread instead of blocking.
      while (taken.load(std::memory_order_relaxed) < n) {
        const char *got = pop();
        if (!got) {
          std::this_thread::yield();
          continue;
        }
        // Skips the six characters of "entry " and adds the number that follows.
        local += atol(got + 6);
        taken.fetch_add(1, std::memory_order_relaxed);
      }
      sum += local;
    });
  for (auto &t : threads) t.join();
  *checksum = sum;
}

void queue_ours(benchmark::State &state, int n) {
  for (auto _ : state) {
    Queue q(queue_capacity);
    long sum = 0;
    run_queue(
        n, [&](const char *text) { return q.push(text, 10); },
        [&]() -> const char * {
          xstring *e = q.pop1();
          return e ? e->text() : nullptr;
        },
        &sum);
    // Every index from 0 to n-1 is taken once, so the sum is n(n-1)/2; for n = 4 that is 0+1+2+3 =
    // 6.
    if (sum != static_cast<long>(n) * (n - 1) / 2) state.SkipWithError("entries lost");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Queue_4x4(benchmark::State &state) { queue_ours(state, item_count); }

void BM_deque_4x4(benchmark::State &state) {
  for (auto _ : state) {
    DequeQueue q(queue_capacity);
    long sum = 0;
    run_queue(
        item_count, [&](const char *text) { return q.push(text, 10); },
        [&]() -> const char * {
          // Each consumer thread keeps its own string, so the pointer it returns stays valid until
          // that thread pops again, after atol has already read it.
          thread_local std::string out;
          return q.pop1(out) ? out.c_str() : nullptr;
        },
        &sum);
    if (sum != static_cast<long>(item_count) * (item_count - 1) / 2) state.SkipWithError("entries lost");
  }
  state.SetItemsProcessed(state.iterations() * item_count);
}

// ---- growth: x1, x4, x16 ----

constexpr int growth_base = 62500;  // x16 is 1,000,000

void vxstring_sort(benchmark::State &state, int n) {
  const auto &s = strings();
  for (auto _ : state) {
    state.PauseTiming();
    Vxstring v(n);
    for (int i = 0; i < n; i++) v[i] = s[i].c_str();
    state.ResumeTiming();
    // Only the sort is timed; filling the vector happens while timing is paused.
    v.sort();
    benchmark::DoNotOptimize(v[0].text());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_HashTab_Put)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_unordered_set_Put)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HashTab_Find)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_unordered_set_Find)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HashTab_Del)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_unordered_set_Del)->Unit(benchmark::kMillisecond)->Iterations(3);
// Wall-clock time is used because the work runs on the producer and consumer threads, not on the
// benchmark's own thread.
BENCHMARK(BM_Queue_4x4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_deque_4x4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

const int growth_factors[] = {1, 4, 16};

void register_growth() {
  for (int f : growth_factors) {
    // n is 62,500, 250,000 and 1,000,000; at x16 all the shared strings are used.
    int n = growth_base * f;
    // The suffix becomes part of the function name, so these runs are stored as
    // "BM_HashTab_Put_x4" and not as "name/arg".
    std::string x = "_x" + std::to_string(f);
    benchmark::RegisterBenchmark(("BM_HashTab_Put" + x).c_str(), [n](benchmark::State &s) { hashtab_put(s, n); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("BM_Queue_4x4" + x).c_str(), [n](benchmark::State &s) { queue_ours(s, n); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_Vxstring_sort" + x).c_str(), [n](benchmark::State &s) { vxstring_sort(s, n); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
}

void print_ratio(const RatioReporter &r, const char *ours, const char *reference) {
  double a, b;
  if (!r.pair(ours, reference, a, b)) return;
  // Prints reference over ours: a 300 ms reference against 100 ms of ours gives 3.00x.
  printf("ratio %s / %s: %.1f ms / %.1f ms = %.2fx (above 1: ours is faster)\n", reference, ours, b, a, b / a);
}

// Time per item at x4 and x16 against x1 (1.00 is linear growth).
void print_growth(const RatioReporter &r, const char *name) {
  std::string base = std::string(name) + "_x1";
  for (int f : {4, 16}) {
    std::string big = std::string(name) + "_x" + std::to_string(f);
    double a, b;
    if (!r.pair(big.c_str(), base.c_str(), a, b)) continue;
    // Best milliseconds divided by item count, shown as ns after the 1e6 factor; 50 ms for 250,000
    // items is 200 ns, against 10 ms for 62,500 (160 ns) gives 1.25x.
    double per_big = a / (growth_base * f), per_base = b / growth_base;
    printf("growth %s x%d: %.1f ns/item vs %.1f ns/item at x1 = %.2fx\n", name, f, per_big * 1e6,
           per_base * 1e6, per_big / per_base);
  }
}

}  // namespace

int main(int argc, char **argv) {
  // Growth benchmarks must be registered before run_benchmarks initializes and runs the selection.
  register_growth();
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    print_ratio(reporter, "BM_HashTab_Put", "BM_unordered_set_Put");
    print_ratio(reporter, "BM_HashTab_Find", "BM_unordered_set_Find");
    print_ratio(reporter, "BM_HashTab_Del", "BM_unordered_set_Del");
    print_ratio(reporter, "BM_Queue_4x4", "BM_deque_4x4");
    print_growth(reporter, "BM_HashTab_Put");
    print_growth(reporter, "BM_Queue_4x4");
    print_growth(reporter, "BM_Vxstring_sort");
  });
}
