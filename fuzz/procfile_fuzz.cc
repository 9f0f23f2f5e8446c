// Fuzz target of the /proc readers: parseProcFile over a file of the input
// with keys taken from its first line, parse_numbered_fields over the
// input as a line, and the stat-line readers. Each is compared with a
// plain model of its contract.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/probes_internal.h"
#include "zapp/probes.h"
#include "fuzz_support.h"

namespace {

bool same(double a, double b) { return a == b || (a != a && b != b); }

// Keys: the blank-separated words of the input's first line (up to 3).
void proc_file(const std::string &bytes) {
  static const std::string path = scratch_file("procfile_fuzz");
  std::string first = bytes.substr(0, bytes.find('\n'));
  first = first.substr(0, strlen(first.c_str()));
  std::vector<std::string> keys;
  for (size_t at = 0; keys.size() < 3 && at < first.size();) {
    size_t end = first.find(' ', at);
    if (end == std::string::npos) end = first.size();
    if (end > at) keys.push_back(first.substr(at, end - at));
    at = end + 1;
  }
  while (keys.size() < 3) keys.push_back("MemTotal:");

  FILE *f = fopen(path.c_str(), "w");
  check(f != nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);

  double values[3] = {-1, -1, -1};
  int found = parseProcFile(path.c_str(), keys[0].c_str(), &values[0], keys[1].c_str(), &values[1], keys[2].c_str(),
                            &values[2], nullptr);
  check(found >= 0 && found <= 3);

  // the model: line pieces of up to 998 bytes without trailing control
  // characters
  if (bytes.find('\0') != std::string::npos) return;
  double expect[3] = {0, 0, 0};
  int matches = 0;
  size_t start = 0;
  while (matches < 3 && start < bytes.size()) {
    size_t end = start;
    while (end < bytes.size() && end - start < 998)
      if (bytes[end++] == '\n') break;
    std::string line = bytes.substr(start, end - start);
    start = end;
    while (!line.empty() && line.back() > 0 && line.back() < 0x20) line.pop_back();
    for (int i = 0; i < 3; i++) {
      if (line.compare(0, keys[i].size(), keys[i]) != 0) continue;
      expect[i] = atof(line.c_str() + keys[i].size());
      matches++;
      break;
    }
  }
  check(found == matches);
  for (int i = 0; i < 3; i++) check(same(values[i], expect[i]));
}

// Fields 1, 2 and 7: atof from the field's first byte, 0 past the end.
void numbered_fields(const std::string &bytes) {
  std::string line = bytes.substr(0, strlen(bytes.c_str()));
  std::vector<size_t> starts;
  for (size_t at = 0; at < line.size(); at++)
    if (line[at] != ' ' && (at == 0 || line[at - 1] == ' ')) starts.push_back(at);
  const int numbers[3] = {1, 2, 7};
  double values[3] = {-1, -1, -1};
  int found = parse_numbered_fields(line.c_str(), 1, &values[0], 2, &values[1], 7, &values[2], 0);
  int expect = 0;
  for (int i = 0; i < 3; i++) {
    if (static_cast<size_t>(numbers[i]) <= starts.size()) {
      expect++;
      check(same(values[i], atof(line.c_str() + starts[numbers[i] - 1])));
    } else {
      check(values[i] == 0);
    }
  }
  check(found == expect);
}

void stat_line(const std::string &bytes) {
  std::string line = bytes.substr(0, strlen(bytes.c_str()));
  const char *after = stat_fields_after_name(line.c_str());
  size_t close = line.rfind(')');
  if (close == std::string::npos) check(after == nullptr);
  else check(after == line.c_str() + close + 1);
  // major faults: fields 10 and 11 after the name, summed
  double count = -1;
  bool counted = pagefault_count(line.c_str(), &count);
  if (!after) {
    check(!counted);
    return;
  }
  std::string rest = after;
  std::vector<size_t> starts;
  for (size_t at = 0; at < rest.size(); at++)
    if (rest[at] != ' ' && (at == 0 || rest[at - 1] == ' ')) starts.push_back(at);
  check(counted == (starts.size() >= 11));
  if (counted) check(same(count, atof(rest.c_str() + starts[9]) + atof(rest.c_str() + starts[10])));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  proc_file(bytes);
  numbered_fields(bytes);
  stat_line(bytes);
  return 0;
}
