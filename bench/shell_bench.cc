// Shell commands against their references, side by side in one run:
// the round trip of zshell("true") against system("true"), on the main
// thread with GTK running as applications wait, and a 50 MB command output
// read through command_output against popen + fread, once behind a fast
// producer (cat of a file) and once behind a slow one (sed). Ratios follow
// the table.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zapp/app.h"
#include "zapp/shell.h"

#include "bench_gtk.h"
#include "ratio_reporter.h"

namespace {

constexpr double output_megabytes = 50;

// A temporary file of 50 MB of text lines of 40 to 100 bytes.
struct OutputFile {
  std::string path;
  OutputFile() {
    char name[] = "/tmp/shell_bench.XXXXXX";
    int fd = mkstemp(name);
    path = name;
    FILE *file = fdopen(fd, "w");
    std::string line;
    size_t written = 0;
    for (unsigned n = 0; written < output_megabytes * 1e6; n++) {
      line = "output line " + std::to_string(n) + " ";
      line.append(28 + n * 7919 % 60, 'a' + n % 26);
      line += '\n';
      fwrite(line.data(), 1, line.size(), file);
      written += line.size();
    }
    fclose(file);
  }
  ~OutputFile() { unlink(path.c_str()); }
};

const OutputFile &output_file() {
  static const OutputFile file;
  return file;
}

void BM_zshell_true(benchmark::State &state) {
  gtk_ready();   // the main thread recorded, as in an application
  for (auto _ : state) benchmark::DoNotOptimize(zshell(nullptr, "true"));
}

void BM_system_true(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(system("true"));
}

void read_command_output(benchmark::State &state, const std::string &command) {
  for (auto _ : state) {
    int slot = 0;
    size_t bytes = 0;
    while (char *line = command_output(slot, "%s", command.c_str())) {
      bytes += strlen(line) + 1;
      zmem_free(line);
    }
    if (bytes < output_megabytes * 1e6) state.SkipWithError("output incomplete");
  }
}

void read_popen(benchmark::State &state, const std::string &command) {
  static char block[1 << 16];
  for (auto _ : state) {
    FILE *pipe = popen(command.c_str(), "r");
    size_t bytes = 0, got;
    while ((got = fread(block, 1, sizeof block, pipe)) > 0) bytes += got;
    pclose(pipe);
    if (bytes < output_megabytes * 1e6) state.SkipWithError("output incomplete");
  }
}

std::string fast_command() { return "cat " + output_file().path; }
std::string slow_command() { return "sed s/a/b/ " + output_file().path; }

void BM_command_output_cat(benchmark::State &state) { read_command_output(state, fast_command()); }
void BM_popen_fread_cat(benchmark::State &state) { read_popen(state, fast_command()); }
void BM_command_output_sed(benchmark::State &state) { read_command_output(state, slow_command()); }
void BM_popen_fread_sed(benchmark::State &state) { read_popen(state, slow_command()); }

BENCHMARK(BM_system_true)->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(3);
BENCHMARK(BM_zshell_true)->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(3);
BENCHMARK(BM_popen_fread_cat)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_command_output_cat)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_popen_fread_sed)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_command_output_sed)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
  return run_benchmarks(argc, argv, [](const RatioReporter &reporter) {
    double ours, reference;
    if (reporter.pair("BM_zshell_true", "BM_system_true", ours, reference))
      printf("ratio zshell / system (true): %.0f us / %.0f us = %.2fx (goal: at most 1.3x)\n", ours, reference,
             ours / reference);
    if (reporter.pair("BM_command_output_cat", "BM_popen_fread_cat", ours, reference))
      printf("ratio command_output / popen+fread, cat: %.0f ms / %.0f ms = %.2fx (goal: at most 1.1x)\n", ours,
             reference, ours / reference);
    if (reporter.pair("BM_command_output_sed", "BM_popen_fread_sed", ours, reference))
      printf("ratio command_output / popen+fread, sed: %.0f ms / %.0f ms = %.2fx (goal: at most 1.1x)\n", ours,
             reference, ours / reference);
  });
}
