// Fuzz target of the file utilities' parsers: the input as a record file
// for readfile, checked against a model of its lines and limits, and as a
// path for parse_file_path, whose parts must put the path back together.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/files.h"
#include "zapp/prompts.h"
#include "fuzz_support.h"

namespace {

int messages_shown = 0;

// The records readfile makes of `bytes`, or -1 when a line (its end
// included) reaches 1000 bytes or a 1000th record would be stored.
int records_model(const std::string &bytes, std::vector<std::string> &records) {
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    size_t length = (end == std::string::npos ? bytes.size() : end + 1) - at;
    if (length >= 1000) return -1;
    std::string line = bytes.substr(at, length);
    at += length;
    line.resize(strlen(line.c_str()));
    while (!line.empty() && line.back() >= 0x01 && line.back() <= 0x20) line.pop_back();
    if (line.empty()) continue;
    if (records.size() == 999) return -1;
    records.push_back(line);
  }
  return static_cast<int>(records.size());
}

void check_parse(const std::string &path) {
  char *folder, *name, *extension;
  int rc = parse_file_path(path.c_str(), folder, name, extension);
  check(rc == 0 || rc == 1);
  if (path.size() > 999) {
    check(rc == 1 && !folder && !name && !extension);
    return;
  }
  check(folder && strcmp(folder, path.c_str()) <= 0);
  if (!name) {
    check(!extension);
    if (rc == 0 && path.find('/') != std::string::npos) check(path == folder);
    return;
  }
  check(rc == 0);
  size_t folder_length = strlen(folder);
  check(folder_length > 1 && folder[folder_length - 1] == '/');
  check(!strchr(name, '/') && strlen(name) <= 199);
  std::string whole = std::string(folder) + name;
  if (extension) {
    check(extension[0] == '.' && strlen(extension) <= 7 && !strchr(extension + 1, '.'));
    whole += extension;
  }
  check(whole == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = scratch_file("file_utils_fuzz");
  static bool hooked = false;
  if (!hooked) {  // record the message boxes instead of starting a program
    install_prompt_hooks({[](const char *) { messages_shown++; }, nullptr});
    hooked = true;
  }

  std::string bytes(reinterpret_cast<const char *>(data), size);
  FILE *file = fopen(path.c_str(), "w");
  check(file != nullptr);
  fwrite(data, 1, size, file);
  fclose(file);

  std::vector<std::string> expect;
  int want = records_model(bytes, expect);
  int shown = messages_shown;
  char **records = nullptr;
  int n = readfile(path.c_str(), records);
  check(n == want);
  if (n < 0) {
    check(!records && messages_shown == shown + 1);
  } else {
    check(records && !records[n] && messages_shown == shown);
    for (int i = 0; i < n; i++) check(expect[i] == records[i]);
    readfile_free(records);
    check(!records);
  }

  check_parse(bytes.substr(0, strlen(bytes.c_str())));
  return 0;
}
