// Search, replace and line breaking: finds that refuse an empty pattern,
// replacement of every occurrence, chains of replacements for a buffer or a
// whole text file, and breaking a text into display lines.

#include "zapp/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zapp/files.h"

namespace {

constexpr int work_area = 1000;  // work copy kept on the stack when it fits
constexpr int file_piece = 500;  // fgets size: pieces of at most 499 bytes

// Hands the pieces of `in` with every occurrence of `old_text` replaced to
// put(bytes, count), left to right, not counting the NUL. Returns the
// number of replacements. `old_text` is not empty.
template <class Put>
int replace_each(const char *in, const char *old_text, const char *new_text, Put put) {
  size_t old_len = strlen(old_text), new_len = strlen(new_text);
  int count = 0;
  for (const char *p = in;;) {
    const char *hit = strstr(p, old_text);
    if (!hit) {
      put(p, strlen(p));
      return count;
    }
    put(p, hit - p);
    put(new_text, new_len);
    p = hit + old_len;
    count++;
  }
}

int replace_into(std::string &out, const char *in, const char *old_text, const char *new_text) {
  out.clear();
  if (!*old_text) {
    out = in;
    return 0;
  }
  return replace_each(in, old_text, new_text, [&](const char *bytes, size_t n) { out.append(bytes, n); });
}

using Pairs = std::vector<std::pair<const char *, const char *>>;

// Applies the pairs in order to `piece`; the result is left in `out`.
int apply_pairs(const char *piece, const Pairs &pairs, std::string &out, std::string &work) {
  int total = 0;
  for (size_t i = 0; i < pairs.size(); i++) {
    if (i == 0) {
      total += replace_into(out, piece, pairs[i].first, pairs[i].second);
    } else {
      work.swap(out);
      total += replace_into(out, work.c_str(), pairs[i].first, pairs[i].second);
    }
  }
  return total;
}

bool is_break_delimiter(const char *delims, char c) { return c && strchr(delims, c); }

}  // namespace

// ---- Finds -----------------------------------------------------------------

const char *strfind(const char *string, const char *pattern) {
  if (!string || !pattern || !*pattern) return nullptr;
  return strstr(string, pattern);
}

char *strfind(char *string, const char *pattern) {
  return const_cast<char *>(strfind(static_cast<const char *>(string), pattern));
}

const char *strfind_nocase(const char *string, const char *pattern) {
  if (!string || !pattern || !*pattern) return nullptr;
  return strcasestr(string, pattern);
}

char *strfind_nocase(char *string, const char *pattern) {
  return const_cast<char *>(strfind_nocase(static_cast<const char *>(string), pattern));
}

// ---- Replacement -----------------------------------------------------------

int strreplace_all(const char *in, char *out, const char *old_text, const char *new_text) {
  if (!new_text) new_text = "";
  if (!old_text || !*old_text) {
    memmove(out, in, strlen(in) + 1);
    return 0;
  }
  int count = replace_each(in, old_text, new_text, [&](const char *bytes, size_t n) {
    memcpy(out, bytes, n);
    out += n;
  });
  *out = 0;
  return count;
}

int strreplace_pairs(const char *in, char *out, ...) {
  va_list args;
  va_start(args, out);
  int total = 0;
  bool first = true;
  char local[work_area];
  std::string spill;  // for an intermediate result longer than the local area
  for (;;) {
    const char *old_text = va_arg(args, const char *);
    if (!old_text) break;
    const char *new_text = va_arg(args, const char *);
    if (!new_text) break;
    if (first) {
      total += strreplace_all(in, out, old_text, new_text);
      first = false;
      continue;
    }
    size_t len = strlen(out);
    const char *work = local;
    if (len < sizeof local) {
      memcpy(local, out, len + 1);
    } else {
      spill.assign(out, len);
      work = spill.c_str();
    }
    total += strreplace_all(work, out, old_text, new_text);
  }
  va_end(args);
  return total;
}

int file_replace_strings(const char *path, ...) {
  Pairs pairs;
  va_list args;
  va_start(args, path);
  for (;;) {
    const char *old_text = va_arg(args, const char *);
    const char *new_text = old_text ? va_arg(args, const char *) : nullptr;
    if (!old_text || !new_text) break;
    pairs.emplace_back(old_text, new_text);
  }
  va_end(args);

  std::unique_ptr<FILE, int (*)(FILE *)> in(open_regular_file(path), fclose);  // never a FIFO or device
  if (!in) return replace_unreadable;

  AtomicFile out(path);
  if (!out.file()) {
    zlog(1, "%s \n", out.error());
    return replace_write_failed;
  }

  int total = 0;
  char piece[file_piece];
  std::string result, work;
  while (fgets(piece, sizeof piece, in.get())) {
    total += apply_pairs(piece, pairs, result, work);
    if (fwrite(result.data(), 1, result.size(), out.file()) != result.size()) {
      zlog(1, "%s \n", strerror(errno ? errno : EIO));
      return replace_write_failed;
    }
  }
  if (ferror(in.get())) return replace_unreadable;  // never replace the file with a part of it
  if (out.commit() != 0) {
    zlog(1, "%s \n", out.error());
    return replace_write_failed;
  }
  return total;
}

// ---- Line breaking ---------------------------------------------------------

int text_break_lines(const char *text, char **&lines, const char *delims, int mincc, int maxcc) {
  if (!text) text = "";
  if (!delims) delims = "";
  if (maxcc < 0) maxcc = 0;

  // Each line takes at most maxcc + 1 characters of the copy (plus one
  // looked at after it), and each character of the copy comes from at most
  // two of the text: only this much of a long text can become lines.
  size_t reach = 2 * (static_cast<size_t>(maxcc) + 2) * text_break_max_lines + 2;
  size_t len = strnlen(text, reach);
  std::string head(text, len);
  std::unique_ptr<char[]> copy(new char[len + 1]);
  strreplace_all(head.c_str(), copy.get(), "\\n", "\n");
  const char *t = copy.get();

  lines = static_cast<char **>(zmem_alloc(text_break_max_lines * sizeof(char *)));
  int count = 0;
  size_t start = 0;
  while (count < text_break_max_lines) {
    int counted = 0;
    long newline = -1, blank = -1, delim = -1;
    size_t i = start;
    for (; t[i] && counted < maxcc; i++, counted++) {
      char c = t[i];
      if (c == '\n') {
        newline = i;
        break;
      }
      if (counted >= mincc) {
        if (c == ' ') blank = i;
        if (is_break_delimiter(delims, c)) delim = i;
      }
    }
    // the line fits whole when the scan met the end of the text or stopped
    // at maxcc right before a newline
    if (newline < 0 && counted == maxcc && t[i] == '\n') newline = i;
    bool fits = newline >= 0 || !t[i];
    if (counted == 0 && newline < 0) break;

    size_t length;
    if (newline >= 0)
      length = newline - start;
    else if (fits)
      length = counted;
    else if (blank >= 0)
      length = blank - start + 1;
    else if (delim >= 0)
      length = delim - start + 1;
    else
      length = counted;

    size_t from = start, n = length;
    if (n > 0 && t[from] == ' ') {
      from++;
      n--;
    }
    char *line = static_cast<char *>(zmem_alloc(n + 1));
    memcpy(line, t + from, n);
    lines[count++] = line;
    start += length + (newline >= 0 ? 1 : 0);
  }
  return count;
}
