// The help-document format: reading a document into window lines and the
// tables of topics, links and marked parts, topic lookup, and the audit
// that checks a document's images and links for its authors.

#include "zapp/viewers.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "zapp/files.h"
#include "zapp/process.h"
#include "zapp/strings.h"

std::vector<help_topic> help_topics;
std::vector<help_link> help_links;
std::vector<help_span> help_underlines;
std::vector<help_span> help_bolds;

namespace {

constexpr int piece_bytes = 200;       // read buffer: document lines are pieces of at most 199 bytes
constexpr int topic_name_bytes = 50;   // topic names keep at most 49 bytes
constexpr int image_name_bytes = 100;  // image names keep at most 99 bytes
constexpr const char *image_tag = "+image:";
constexpr int image_tag_bytes = 7;

// Bytes taken by the character starting at p (its lead byte and the
// continuation bytes that follow it); 0 at the end of the text.
int char_bytes(const char *p) {
  if (!*p) return 0;
  int n = 1;
  if (static_cast<unsigned char>(*p) >= 0x80)
    while (static_cast<unsigned char>(p[n]) >= 0x80 && static_cast<unsigned char>(p[n]) <= 0xBF) n++;
  return n;
}

// Replaces every byte that does not belong to a valid UTF-8 character by
// '?', one for one, so byte positions stay and GTK accepts the text.
void make_valid_utf8(char *text) {
  const gchar *end = nullptr;
  while (!g_utf8_validate(text, -1, &end)) *const_cast<gchar *>(end) = '?';
}

// Topic name of a topic line: its first 49 bytes without trailing blanks.
std::string topic_name(const char *line) {
  char name[topic_name_bytes];
  strcopy_bounded(name, line, sizeof name);
  strtrim_trailing(name);
  return name;
}

// Removes the markup pairs of `line` into `shown` (piece_bytes bytes).
// Returns true when the line held any backslash. A backslash at the very
// end of the line pairs with nothing and is dropped.
bool strip_markup(const char *line, char *shown) {
  bool markup = false;
  int s = 0;
  for (const char *p = line; *p && s < piece_bytes - 1;) {
    if (*p == '\\') {
      markup = true;
      p++;
      p += char_bytes(p);
      continue;
    }
    shown[s++] = *p++;
  }
  shown[s] = 0;
  return markup;
}

// Records the underlined, bold and link parts of a text line whose shown
// text is `shown`. Returns false as soon as a table reaches its limit.
bool record_markup(const char *line, const char *shown, int line_number) {
  int shown_pos = 0;
  int underline_start = -1, bold_start = -1, link_start = -1;
  for (const char *p = line; *p;) {
    if (*p != '\\') {
      shown_pos++;
      p++;
      continue;
    }
    p++;
    char kind = *p;
    p += char_bytes(p);
    if (kind == '_') {
      if (underline_start < 0) underline_start = shown_pos;
      else {
        help_underlines.push_back({line_number, underline_start, shown_pos - underline_start});
        underline_start = -1;
      }
    } else if (kind == 'b') {
      if (bold_start < 0) bold_start = shown_pos;
      else {
        help_bolds.push_back({line_number, bold_start, shown_pos - bold_start});
        bold_start = -1;
      }
    } else if (kind == '>') {
      if (link_start < 0) link_start = shown_pos;
      else {
        int length = shown_pos - link_start;
        help_links.push_back({line_number, link_start, length, std::string(shown + link_start, length), 0});
        link_start = -1;
      }
    }
    if (help_underlines.size() >= help_markups_max || help_bolds.size() >= help_markups_max ||
        help_links.size() >= help_markups_max)
      return false;
  }
  // parts still open at the line's end: underline and bold end here, a link is dropped
  if (underline_start >= 0) help_underlines.push_back({line_number, underline_start, shown_pos - underline_start});
  if (bold_start >= 0) help_bolds.push_back({line_number, bold_start, shown_pos - bold_start});
  return true;
}

// ASCII lower-case copy: names compared ignoring ASCII case only.
std::string ascii_lower(const std::string &text) {
  std::string lower = text;
  for (char &c : lower) c = g_ascii_tolower(c);
  return lower;
}

}  // namespace

GdkPixbuf *help_load_image(const char *name) {
  char path[piece_bytes];
  snprintf(path, sizeof path, "%s/%s", image_folder, name);
  return gdk_pixbuf_new_from_file(path, nullptr);
}

help_line_kind help_classify_line(const char *line) {
  if (strstr(line, image_tag)) return help_line_image;
  if (static_cast<signed char>(line[0]) > ' ' && line[0] != '\\') return help_line_topic;
  return help_line_text;
}

std::vector<std::string> help_image_names(const char *line) {
  std::vector<std::string> names;
  const char *p = strstr(line, image_tag);
  while (p) {
    p += image_tag_bytes;
    const char *next = strstr(p, image_tag);
    size_t length = next ? static_cast<size_t>(next - p) : strlen(p);
    if (length > image_name_bytes - 1) length = image_name_bytes - 1;
    char name[image_name_bytes];
    memcpy(name, p, length);
    name[length] = 0;
    strtrim_both(name);
    names.emplace_back(name);
    p = next;
  }
  return names;
}

help_read_status help_doc_read(FILE *stream, help_doc_sink *sink) {
  help_topics.clear();
  help_links.clear();
  help_underlines.clear();
  help_bolds.clear();

  char line[piece_bytes], shown[piece_bytes];
  for (int number = 0; read_line_trimmed(line, sizeof line, stream, 0); number++) {
    if (strncmp(line, "EOF", 3) == 0) break;
    switch (help_classify_line(line)) {
      case help_line_image:
        if (sink) sink->image_line(number, help_image_names(line));
        break;
      case help_line_topic:
        strcopy_bounded(shown, line, sizeof shown);
        make_valid_utf8(shown);
        if (sink) sink->topic_line(number, shown);
        help_topics.push_back({topic_name(line), number});
        if (help_topics.size() >= help_topics_max) return help_read_too_many_topics;
        break;
      case help_line_text: {
        bool markup = strip_markup(line, shown);
        make_valid_utf8(shown);
        if (sink) sink->text_line(number, shown);
        if (markup && !record_markup(line, shown, number)) return help_read_too_many_markups;
        break;
      }
    }
  }
  return help_read_ok;
}

int help_find_topic(const char *name) {
  for (const help_topic &topic : help_topics)
    if (g_ascii_strcasecmp(topic.name.c_str(), name) == 0) return topic.line;
  return -1;
}

void help_resolve_links() {
  // names folded to lower case, each with the line of its first topic; a
  // link's text went through make_valid_utf8 with its line, so the names
  // are compared the same way
  std::unordered_map<std::string, int> lines;
  for (const help_topic &topic : help_topics) {
    std::string name = topic.name;
    make_valid_utf8(name.data());
    lines.emplace(ascii_lower(name), topic.line);
  }
  for (help_link &link : help_links) {
    auto found = lines.find(ascii_lower(link.text));
    link.target = found == lines.end() ? -1 : found->second;
    if (link.target >= 0) continue;
    zlog(1, "link topic not found: %s \n", link.text.c_str());
    link.target = 0;
  }
}

std::string help_word_at(const char *text, int position) {
  int length = static_cast<int>(strlen(text));
  if (position < 0 || position > length) return "";
  int start = position;
  while (start > 0 && text[start] != ' ') start--;
  if (text[start] == ' ') start++;
  if (text[start] == '\\') start += text[start + 1] ? 2 : 1;
  int end = start;
  while (text[end] && text[end] != ' ') end++;
  if (end > start && text[end - 1] == '.') end--;
  if (end - start > piece_bytes - 1) return "";
  return std::string(text + start, end - start);
}

// ---- Audit -------------------------------------------------------------------

namespace {

constexpr int audit_lines_max = 10000;  // reaching this many lines is fatal
constexpr int link_min_bytes = 2, link_max_bytes = 50;

// Checks the images of an image line; returns the errors found.
int audit_images(const char *line) {
  int errors = 0;
  for (const std::string &name : help_image_names(line)) {
    GdkPixbuf *image = help_load_image(name.c_str());
    if (image) {
      g_object_unref(image);
      continue;
    }
    zlog(1, "cannot load image file: %s \n", name.c_str());
    errors++;
  }
  return errors;
}

// Checks the links of a text line against the topic names, exactly.
// Returns the errors found.
int audit_links(int number, const char *line, const std::vector<std::string> &topics) {
  int errors = 0;
  for (const char *p = strstr(line, "\\>"); p;) {
    const char *text = p + 2;
    const char *close = strstr(text, "\\>");
    if (!close) break;
    std::string link(text, close - text);
    if (link.size() < link_min_bytes || link.size() > link_max_bytes) {
      printf("bad topic, line %d: %s \n", number, text);
      fflush(stdout);
      return errors + 1;
    }
    bool found = false;
    for (const std::string &topic : topics)
      if (topic == link) found = true;
    if (!found) {
      printf("bad topic, line %d: %s \n", number, link.c_str());
      fflush(stdout);
      errors++;
    }
    p = strstr(close + 2, "\\>");
  }
  return errors;
}

}  // namespace

void help_doc_audit(const char *doc_name) {
  zlog(1, "\n*** audit docfile %s *** \n", doc_name);

  char path[piece_bytes];
  snprintf(path, sizeof path, "%s/%s", data_folder, doc_name);
  FILE *file = fopen(path, "r");
  if (!file) {
    zlog(1, "%s %s", path, strerror(errno));
    return;
  }

  std::vector<std::string> lines, topics;
  char line[piece_bytes];
  for (int reads = 0; reads < audit_lines_max && read_line_trimmed(line, sizeof line, file, 0); reads++) {
    lines.emplace_back(line);
    if (lines.size() >= audit_lines_max) {
      fclose(file);
      zexit("exceed LMAX text recs");
    }
    // the audit names topics by the first byte alone: an image line that
    // starts above a blank names one too, and counts toward the limit
    if (static_cast<signed char>(line[0]) > ' ') {
      topics.push_back(topic_name(line));
      if (topics.size() >= help_topics_max) {
        fclose(file);
        zexit("exceed TMAX topics");
      }
    }
  }
  fclose(file);

  int errors = 0;
  for (size_t number = 0; number < lines.size(); number++) {
    const char *text = lines[number].c_str();
    if (strstr(text, image_tag)) errors += audit_images(text);
    else if (static_cast<signed char>(text[0]) <= ' ') errors += audit_links(static_cast<int>(number), text, topics);
  }
  zlog(1, " %d errors \n", errors);
}
