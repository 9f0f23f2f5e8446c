// Fuzz target of the help-document reader, the click-word finder and the
// audit: whatever the bytes, every marked part and link must lie inside its
// shown line, shown text must be valid UTF-8 within 199 bytes, and the
// tables must stay within their limits.

#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zapp/app.h"
#include "zapp/viewers.h"
#include "fuzz_support.h"

namespace {

// Keeps the shown text of every window line and checks each as it comes.
struct CheckingSink : help_doc_sink {
  std::map<int, std::string> shown;
  std::map<int, bool> topics;
  int last = -1;

  void line(int number, const char *text) {
    check(number == last + 1);  // one window line per document line
    last = number;
    check(strlen(text) <= 199);
    check(g_utf8_validate(text, -1, nullptr));
    shown[number] = text;
  }
  void topic_line(int number, const char *text) override {
    line(number, text);
    topics[number] = true;
  }
  void text_line(int number, const char *text) override {
    line(number, text);
    check(!strchr(text, '\\'));
  }
  void image_line(int number, const std::vector<std::string> &names) override {
    line(number, "");
    for (const std::string &name : names) {
      check(name.size() <= 99);
      check(name.empty() || (name.front() != ' ' && name.back() != ' '));
    }
  }
};

void check_span(const CheckingSink &sink, int line, int position, int length) {
  auto it = sink.shown.find(line);
  check(it != sink.shown.end());
  check(position >= 0 && length >= 0);
  check(static_cast<size_t>(position + length) <= it->second.size());
}

std::string folder;  // temporary folder of the audit's document, made once

void remove_folder() {
  unlink((folder + "/doc").c_str());
  rmdir(folder.c_str());
}

// Folder for the audit's copy of the input, removed when the process ends.
const char *audit_folder() {
  if (folder.empty()) {
    gchar *made = g_dir_make_tmp("helpdoc_fuzz.XXXXXX", nullptr);
    check(made != nullptr);
    folder = made;
    g_free(made);
    atexit(remove_folder);
  }
  return folder.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  FILE *stream = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (!stream) return 0;
  CheckingSink sink;
  help_read_status status = help_doc_read(stream, &sink);
  fclose(stream);

  check(help_topics.size() <= help_topics_max && help_links.size() <= help_markups_max);
  check(help_bolds.size() <= help_markups_max && help_underlines.size() <= help_markups_max);
  if (status == help_read_ok) check(help_topics.size() < help_topics_max);
  for (const help_topic &topic : help_topics) {
    check(sink.topics.count(topic.line) == 1);
    check(topic.name.size() <= 49 && !topic.name.empty() && topic.name.back() != ' ');
  }
  for (const help_span &span : help_bolds) check_span(sink, span.line, span.position, span.length);
  for (const help_span &span : help_underlines) check_span(sink, span.line, span.position, span.length);
  for (const help_link &link : help_links) {
    check_span(sink, link.line, link.position, link.length);
    check(sink.shown[link.line].compare(link.position, link.length, link.text) == 0);
  }
  help_resolve_links();
  for (const help_link &link : help_links) check(link.target >= 0 && link.target <= sink.last);

  for (const auto &entry : sink.shown)
    for (int position : {0, 1, static_cast<int>(entry.second.size()) / 2, static_cast<int>(entry.second.size())}) {
      std::string word = help_word_at(entry.second.c_str(), position);
      check(word.size() <= 199 && word.find(' ') == std::string::npos);
    }

  // the audit ends the process at 1000 topics or 10000 lines: keep below
  size_t lines = 0;
  for (size_t i = 0; i < size; i++) lines += data[i] == '\n';
  if (lines + size / 199 < 990) {
    snprintf(data_folder, sizeof data_folder, "%s", audit_folder());
    snprintf(image_folder, sizeof image_folder, "%s", audit_folder());
    std::string path = std::string(audit_folder()) + "/doc";
    FILE *file = fopen(path.c_str(), "w");
    check(file != nullptr);
    fwrite(data, 1, size, file);
    fclose(file);
    help_doc_audit("doc");
  }
  return 0;
}
