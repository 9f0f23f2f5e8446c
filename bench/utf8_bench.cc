// UTF-8 validation and character counting over 100 MB of mixed text (ASCII
// with accented Latin, Greek, Cyrillic, CJK and emoji), ours against GLib's
// g_utf8_validate and g_utf8_strlen on the same bytes in the same run. The
// ratios (GLib time / our time) are printed after the table.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zapp/utf8.h"
#include "util/utf8_internal.h"

#include "ratio_reporter.h"

namespace {

// 100 MiB, that is 104,857,600 bytes before the cut to a character boundary.
constexpr size_t text_bytes = 100u << 20;

// Sentences of several scripts; the generator picks them with weights so
// that about two thirds of the bytes are ASCII.
const char *const ascii_sentences[] = {
    "The quick brown fox jumps over the lazy dog. ",
    "Copy the local map files into your own data folders and start again. ",
    "size=5 | expand | space=3 ; values 12.50, 3.25e-7 and 1024 bytes. ",
    "Press install to copy the maps, uninstall to remove them again.\n",
};
const char *const other_sentences[] = {
    "Über Straßen fährt ein Bär, déjà vu à Noël, niño, façade, smørrebrød. ",
    "Η γρήγορη καφέ αλεπού πηδά πάνω από τον τεμπέλη σκύλο. ",
    "Съешь же ещё этих мягких французских булок, да выпей чаю. ",
    "敏捷的棕色狐狸跳过了懒狗。地图文件已复制到您的文件夹。",
    "いろはにほへと ちりぬるを わかよたれそ つねならむ。",
    "Emoji 😀 🗺️ 📁 ✅ 🚀 and symbols € £ ¥ ™ → ∞. ",
};

// Holds the text and the four answers computed on it once by GLib and by ours, which are compared
// before any timing.
struct Corpus {
  std::string text;
  gboolean glib_valid = FALSE;
  long glib_length = 0;
  int our_invalid = -1;
  int our_length = -1;
};

const Corpus &corpus() {
  static Corpus c = [] {
    Corpus k;
    // The extra 200 bytes leave room for the last sentence, which can run past text_bytes.
    k.text.reserve(text_bytes + 200);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pick(0, 99), a(0, std::size(ascii_sentences) - 1),
        o(0, std::size(other_sentences) - 1);
    // Each pick draws 0 to 99, and a draw below 70 takes an ASCII sentence, so 70% of the
    // sentences are ASCII.
    while (k.text.size() < text_bytes)
      k.text += pick(rng) < 70 ? ascii_sentences[a(rng)] : other_sentences[o(rng)];
    // cut at a character boundary so the text stays valid
    size_t end = text_bytes;
    while (end > 0 && (static_cast<unsigned char>(k.text[end]) & 0xC0) == 0x80) end--;
    // The loop before this steps back over continuation bytes (10xxxxxx). If text_bytes falls on
    // the last byte of a three-byte character starting at L, end goes L+2, L+1, L, and resize(L)
    // drops that whole character.
    k.text.resize(end);
    // Length -1 makes both GLib calls read up to the terminating NUL, as the calls under test do
    // with a bare pointer.
    k.glib_valid = g_utf8_validate(k.text.c_str(), -1, nullptr);
    k.glib_length = g_utf8_strlen(k.text.c_str(), -1);
    k.our_invalid = utf8_invalid(k.text.c_str());
    k.our_length = utf8_length(k.text.c_str());
    size_t ascii = 0;
    // Counts the bytes below 0x80 for the ASCII share printed next.
    for (unsigned char ch : k.text) ascii += ch < 0x80;
    fprintf(stderr, "text: %zu bytes, %.1f%% ASCII bytes, %d characters\n", k.text.size(),
            100.0 * ascii / k.text.size(), k.our_length);
    // Any disagreement ends the program before timing, so no table is ever printed for results
    // that differ.
    if (!k.glib_valid || k.our_invalid != 0 || k.glib_length != k.our_length) {
      fprintf(stderr, "results differ: glib valid %d length %ld, ours invalid %d length %d\n", k.glib_valid,
              k.glib_length, k.our_invalid, k.our_length);
      exit(1);
    }
    return k;
  }();
  return c;
}

void BM_utf8_invalid(benchmark::State &state) {
  // The pointer is fetched once, outside the loop; the corpus is static and const, so it stays
  // valid.
  const char *text = corpus().text.c_str();
  for (auto _ : state) benchmark::DoNotOptimize(utf8_invalid(text));
  // Each iteration counts the whole text as processed, so the table shows throughput.
  state.SetBytesProcessed(state.iterations() * corpus().text.size());
}

void BM_g_utf8_validate(benchmark::State &state) {
  const char *text = corpus().text.c_str();
  for (auto _ : state) benchmark::DoNotOptimize(g_utf8_validate(text, -1, nullptr));
  state.SetBytesProcessed(state.iterations() * corpus().text.size());
}

void BM_utf8_length(benchmark::State &state) {
  const char *text = corpus().text.c_str();
  for (auto _ : state) benchmark::DoNotOptimize(utf8_length(text));
  state.SetBytesProcessed(state.iterations() * corpus().text.size());
}

void BM_g_utf8_strlen(benchmark::State &state) {
  const char *text = corpus().text.c_str();
  for (auto _ : state) benchmark::DoNotOptimize(g_utf8_strlen(text, -1));
  state.SetBytesProcessed(state.iterations() * corpus().text.size());
}

// The 16-byte (SSE2) paths, which processors without AVX2 take.
void BM_utf8_invalid_sse2(benchmark::State &state) {
  const char *text = corpus().text.c_str();
  // The width call's return is compared with 16, and any other value marks the benchmark skipped.
  if (utf8_test_set_vector_width(16) != 16) state.SkipWithError("no SSE2");
  for (auto _ : state) benchmark::DoNotOptimize(utf8_invalid(text));
  // Width 64 is set back after the loop, so benchmarks that run later are not left on the 16-byte
  // path.
  utf8_test_set_vector_width(64);
  state.SetBytesProcessed(state.iterations() * corpus().text.size());
}

void BM_utf8_length_sse2(benchmark::State &state) {
  const char *text = corpus().text.c_str();
  if (utf8_test_set_vector_width(16) != 16) state.SkipWithError("no SSE2");
  for (auto _ : state) benchmark::DoNotOptimize(utf8_length(text));
  utf8_test_set_vector_width(64);
  state.SetBytesProcessed(state.iterations() * corpus().text.size());
}

// MinTime(1.0) keeps each benchmark running for at least one second, a handful of passes over the
// 100 MiB.
BENCHMARK(BM_utf8_invalid)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_utf8_invalid_sse2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_g_utf8_validate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_utf8_length)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_utf8_length_sse2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_g_utf8_strlen)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char **argv) {
  // Building and checking the corpus here keeps its cost out of the first benchmark's timing.
  corpus();
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    double megabytes = corpus().text.size() / 1e6;
    // print_throughput gets the size of one pass in decimal megabytes, about 104.9.
    reporter.print_throughput("BM_utf8_invalid", "BM_g_utf8_validate", megabytes);
    reporter.print_throughput("BM_utf8_invalid_sse2", "BM_g_utf8_validate", megabytes);
    reporter.print_throughput("BM_utf8_length", "BM_g_utf8_strlen", megabytes);
    reporter.print_throughput("BM_utf8_length_sse2", "BM_g_utf8_strlen", megabytes);
  });
}
