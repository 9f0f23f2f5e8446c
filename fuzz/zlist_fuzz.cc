// Fuzz target of zlist: the input drives a sequence of valid operations on
// one list that is mirrored in a plain model and compared after each step;
// the input also serves as a file for zlist_load, checked against a model
// of its line pieces. Indexes stay valid, so the fatal paths (which end the
// process group) are never reached.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runtime/memory_internal.h"
#include "zapp/zlist.h"
#include "fuzz_support.h"

namespace {

using Model = std::vector<std::optional<std::string>>;

// Reads the input as small numbers and short strings.
struct Reader {
  const uint8_t *data;
  size_t size, at = 0;
  bool done() const { return at >= size; }
  int byte() { return at < size ? data[at++] : 0; }
  std::string text() {  // length byte (0..15), then that many bytes
    size_t n = static_cast<size_t>(byte() % 16);
    if (n > size - at) n = size - at;
    std::string s(reinterpret_cast<const char *>(data + at), n);
    at += n;
    return s.substr(0, strlen(s.c_str()));  // strings end at a NUL
  }
};

void same(const zlist *list, const Model &model) {
  check(zlist_size(list) == static_cast<int>(model.size()));
  for (size_t i = 0; i < model.size(); i++) {
    const char *s = zlist_get(list, static_cast<int>(i));
    check((s != nullptr) == model[i].has_value());
    if (s) check(*model[i] == s);
  }
}

int model_search(const Model &model, const std::string &s, int start) {
  if (start < 0) return -1;
  for (size_t i = start; i < model.size(); i++)
    if (model[i] && *model[i] == s) return static_cast<int>(i);
  return -1;
}

void compact(Model &model) {
  Model kept;
  for (auto &slot : model)
    if (slot) kept.push_back(slot);
  model = kept;
}

// The slots zlist_load makes of `bytes`: pieces of at most 999 bytes ended
// by a newline; a full piece also takes the rest of its line when that is
// only control characters (up to the newline or the end); each piece is
// cut at a NUL and loses its trailing control characters.
Model load_model(const std::string &bytes) {
  Model model;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = at;
    while (end < bytes.size() && end - at < 999 && bytes[end] != '\n') end++;
    bool newline = end < bytes.size() && end - at < 999;  // stopped at '\n'
    std::string piece = bytes.substr(at, end - at + (newline ? 1 : 0));
    at = end + (newline ? 1 : 0);
    if (piece.size() == 999 && piece.back() != '\n') {
      size_t rest = at;
      while (rest < bytes.size() && bytes[rest] > 0 && bytes[rest] < 0x20 && bytes[rest] != '\n') rest++;
      if (rest == bytes.size()) at = rest;
      else if (bytes[rest] == '\n') at = rest + 1;
    }
    piece = piece.substr(0, strlen(piece.c_str()));
    while (!piece.empty() && piece.back() > 0 && piece.back() < 0x20) piece.pop_back();
    model.push_back(piece);
  }
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The allocation guard would read /proc/meminfo on every allocation
  // above 1000 bytes, which costs far more than the list operations;
  // pointing it at no file switches it off for this process.
  static const bool guard_off = [] {
    zmem_test_set_meminfo_path("");
    zmem_test_reset_guard();
    return true;
  }();
  (void)guard_off;
  // in memory: each run writes the file twice, and truncating a file on a
  // disk costs more than the list operations
  static const std::string path = scratch_file("zlist_fuzz", true);

  // the whole input as a file
  FILE *file = fopen(path.c_str(), "w");
  check(file != nullptr);
  fwrite(data, 1, size, file);
  fclose(file);
  zlist *loaded = zlist_load(path.c_str());
  check(loaded != nullptr);
  same(loaded, load_model(std::string(reinterpret_cast<const char *>(data), size)));
  zlist_destroy(loaded);

  Reader in{data, size};
  zlist *list = zlist_create(in.byte() % 4);
  Model model(zlist_size(list));
  for (int step = 0; step < 200 && !in.done(); step++) {
    const int op = in.byte() % 16;
    const int n = static_cast<int>(model.size());
    const int index = n ? in.byte() % n : 0;
    switch (op) {
      case 0:
        if (!n) break;
        if (in.byte() % 4) {
          std::string s = in.text();
          zlist_set(list, s.c_str(), index);
          model[index] = s;
        } else {
          zlist_set(list, nullptr, index);
          model[index].reset();
        }
        break;
      case 1: {
        if (n > 300) break;
        int at = in.byte() % (n + 4);
        std::string s = in.text();
        zlist_insert(list, s.c_str(), at);
        if (at >= n) model.resize(at);
        model.insert(model.begin() + at, s);
        break;
      }
      case 2:
        if (!n) break;
        zlist_remove(list, index);
        model.erase(model.begin() + index);
        break;
      case 3:
        zlist_compact(list);
        compact(model);
        break;
      case 4: {
        int count = in.byte() % (n + 2);
        zlist_truncate(list, count);
        if (count < n) model.resize(count);
        break;
      }
      case 5:
      case 6:
      case 7: {
        std::string s = in.text();
        int unique = in.byte() & 1;
        int result = op == 5   ? zlist_add_fill(list, s.c_str(), unique)
                     : op == 6 ? zlist_add_end(list, s.c_str(), unique)
                               : zlist_add_front(list, s.c_str(), unique);
        if (unique && model_search(model, s, 0) >= 0) {
          check(result == 1);
          break;
        }
        check(result == 0);
        if (op == 5) {
          size_t i = 0;
          while (i < model.size() && model[i]) i++;
          if (i < model.size())
            model[i] = s;
          else
            model.push_back(s);
        } else if (op == 6) {
          model.push_back(s);
        } else {
          model.insert(model.begin(), s);
        }
        break;
      }
      case 8: {
        std::string s = in.text();
        int start = in.byte() % (n + 3) - 1;
        check(zlist_search(list, s.c_str(), start) == model_search(model, s, start));
        int wild = zlist_search_wild(list, s.c_str(), start);
        check(wild == -1 || (wild >= start && model[wild]));
        break;
      }
      case 9: {
        zlist *copy = zlist_duplicate(list);
        same(copy, model);
        zlist_destroy(list);
        list = copy;
        break;
      }
      case 10: {
        if (n > 300) break;
        int position = in.byte() % (n + 4) - 1;
        zlist *merged = zlist_merge_at(list, list, position);
        int p = position < 0 ? n : position;
        Model expect(model.begin(), model.begin() + std::min(p, n));
        expect.resize(p);
        expect.insert(expect.end(), model.begin(), model.end());
        expect.insert(expect.end(), model.begin() + std::min(p, n), model.end());
        same(merged, expect);
        zlist_destroy(list);
        list = merged;
        model = expect;
        break;
      }
      case 11: {
        zlist *other = zlist_create(0);
        Model removed;
        for (int k = in.byte() % 4; k > 0; k--) {
          std::string s = in.text();
          zlist_add_end(other, s.c_str(), 0);
          removed.push_back(s);
        }
        zlist *result = zlist_subtract(list, other);
        for (auto &s : removed) {
          int at = model_search(model, *s, 0);
          if (at >= 0) model[at].reset();
        }
        compact(model);
        same(result, model);
        zlist_destroy(other);
        zlist_destroy(list);
        list = result;
        break;
      }
      case 12: {
        zlist_sort_strings(list);
        Model sorted;
        for (auto &slot : model)
          if (slot) sorted.push_back(slot);
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return strcmp(a->c_str(), b->c_str()) < 0; });
        sorted.resize(model.size());
        same(list, sorted);
        model = sorted;
        break;
      }
      case 13: {
        // the file round trip is the slowest step: lists of a few hundred
        // slots show its faults as well as longer ones
        if (n > 300) break;
        check(zlist_save(list, path.c_str()) == 0);
        zlist *back = zlist_load(path.c_str());
        check(back != nullptr);
        // strings lose trailing control characters and split at newlines
        std::string text;
        for (auto &slot : model)
          if (slot) text += *slot + "\n";
        same(back, load_model(text));
        zlist_destroy(back);
        break;
      }
      default:
        same(list, model);
    }
  }
  same(list, model);
  zlist_destroy(list);
  return 0;
}
