// Fuzz target of the launcher's pure decisions: the trailer that locates
// the image, the command line, and the extraction pattern selection.
// Input: the whole input is taken as the launcher's file for the trailer;
// split at NUL bytes it gives the argument vector (argv[0] first) and,
// from its first two pieces, a path and a pattern.

#include <fnmatch.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher_core.h"
#include "fuzz_support.h"

namespace {

void fuzz_trailer(const uint8_t *data, size_t size) {
  if (size < LAUNCHER_TRAILER_SIZE) {
    check(launcher_trailer_offset(reinterpret_cast<const char *>(data), size, size) == -1, "short trailer accepted");
    return;
  }
  // an exactly sized heap copy, so a read past the trailer is caught
  std::vector<char> trailer(data + size - LAUNCHER_TRAILER_SIZE, data + size);
  long long offset = launcher_trailer_offset(trailer.data(), trailer.size(), static_cast<long long>(size));
  if (offset == -1) return;
  check(offset > 0 && offset <= static_cast<long long>(size) - LAUNCHER_TRAILER_SIZE - 96, "offset outside the file");
  char expect[LAUNCHER_TRAILER_SIZE + 1];
  snprintf(expect, sizeof expect, "%s%016lld", LAUNCHER_TRAILER_TAG, offset);
  check(memcmp(expect, trailer.data(), LAUNCHER_TRAILER_SIZE) == 0, "accepted a trailer join-image cannot write");
}

void fuzz_arguments(const std::vector<std::string> &pieces) {
  std::vector<char *> argv;
  for (const auto &p : pieces) argv.push_back(const_cast<char *>(p.c_str()));
  int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  const char *env = pieces.size() > 3 ? pieces[3].c_str() : nullptr;
  launcher_request r = launcher_parse_args(argc, argv.data(), env);
  bool option = argc > 1 && strncmp(argv[1], "--appimage-", 11) == 0;
  check(r.first_arg == (option ? 2 : 1), "wrong first application argument");
  check(option ? r.option == argv[1] : r.option == nullptr, "option not argv[1]");
  check(r.pattern == nullptr || (r.action == LAUNCHER_EXTRACT && r.pattern == argv[2]), "stray pattern");
  if (!option)
    check(r.action == (env && strcmp(env, "1") == 0 ? LAUNCHER_EXTRACT_AND_RUN : LAUNCHER_RUN),
          "application arguments taken as an option");
}

void fuzz_selection(const std::string &path, const std::string &pattern) {
  bool selected = launcher_path_selected(path.c_str(), pattern.c_str());
  if (pattern.empty()) check(selected, "an empty pattern must select everything");
  if (!path.empty() && fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0) check(selected, "match not selected");
  if (!selected || pattern.empty()) return;
  bool some_prefix = false;  // the match must be the path or a leading folder of it
  for (size_t cut = path.size(); cut > 0 && !some_prefix; cut--)
    if (cut == path.size() || path[cut] == '/')
      some_prefix = fnmatch(pattern.c_str(), path.substr(0, cut).c_str(), FNM_PATHNAME) == 0;
  check(some_prefix, "selected without a matching path or folder");
  std::string name = path;
  bool safe = launcher_safe_name(name.data(), name.size());
  check(!safe || (name != "." && name != ".." && name.find('/') == std::string::npos), "unsafe name accepted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_trailer(data, size);
  std::vector<std::string> pieces;
  std::string all(reinterpret_cast<const char *>(data), size);
  for (size_t at = 0; at <= all.size() && pieces.size() < 16;) {
    size_t nul = all.find('\0', at);
    if (nul == std::string::npos) nul = all.size();
    pieces.push_back(all.substr(at, nul - at));
    at = nul + 1;
  }
  fuzz_arguments(pieces);
  fuzz_selection(pieces[0], pieces.size() > 1 ? pieces[1] : "");
  launcher_safe_name(all.data(), all.size());
  return 0;
}
