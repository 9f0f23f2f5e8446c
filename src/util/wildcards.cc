// Wildcard matching ('*' and '?'), the find-based file walk SearchWild and
// its case-blind twin, and the glob-based expansion zfind. Only the two
// SearchWild forms keep (process-wide) state.

#include "zapp/wildcards.h"

#include <glob.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "wildcards_internal.h"
#include "zapp/shell.h"

namespace {

// ---- Matching ----------------------------------------------------------------

// Character comparison of a matcher, and the search for the next place in
// `s` where a segment that begins with the (non-wildcard) character `c`
// can start; null when there is none.
struct exact_chars {
  static bool same(char a, char b) { return a == b; }
  static const char *next_start(const char *s, char c) { return strchr(s, c); }
};

struct caseblind_chars {
  static bool same(char a, char b) {
    return a == b || tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
  }
  static const char *next_start(const char *s, char c) {
    while (*s && !same(*s, c)) s++;
    return *s ? s : nullptr;
  }
};

// Pattern taken as segments separated by runs of '*'. A segment after a
// '*' is placed at its leftmost fit, which never loses a match that a
// later fit would find; the last segment of a pattern that does not end in
// '*' must fit at the very end of the string.
template <class Chars>
int match(const char *p, const char *s) {
  bool star = false;  // a '*' came before the current segment
  for (;;) {
    while (*p == '*') {
      p++;
      star = true;
    }
    if (!*p) return (star || !*s) ? 0 : 1;

    size_t seglen = strcspn(p, "*");
    if (!p[seglen] && star) {
      // last segment after a '*': every pattern character takes exactly
      // one string character, so it can only fit at the end
      size_t rest = strlen(s);
      if (rest < seglen) return 1;
      s += rest - seglen;
      for (size_t i = 0; i < seglen; i++)
        if (p[i] != '?' && !Chars::same(p[i], s[i])) return 1;
      return 0;
    }

    for (;;) {  // try the segment at s, then (after a '*') at s + 1, ...
      if (star && *p != '?' && !(s = Chars::next_start(s, *p))) return 1;
      size_t i = 0;
      for (; i < seglen; i++) {
        if (!s[i]) return 1;  // the string ends inside the segment
        if (p[i] != '?' && !Chars::same(p[i], s[i])) break;
      }
      if (i == seglen) break;  // fits
      if (!star) return 1;
      s++;
    }

    if (!p[seglen]) return s[seglen] ? 1 : 0;  // no '*' anywhere: whole string
    p += seglen;
    s += seglen;
  }
}

}  // namespace

// ---- SearchWild ------------------------------------------------------------

bool read_find_line(FILE *output, char *line) {
  const int piece = find_line_area - 2;  // fgets size: at most 997 characters
  while (fgets(line, piece, output)) {
    size_t len = strlen(line);
    if (len == 0) continue;  // a NUL byte at the line start
    if (line[len - 1] == '\n') {
      line[len - 1] = 0;
      return true;
    }
    int next = getc(output);
    if (next == '\n' || next == EOF) return true;  // exactly fitted, or last line
    while (next != '\n' && next != EOF) next = getc(output);
  }
  return false;
}

namespace {

constexpr int wpath_limit = 980;  // longest wildcard path accepted
constexpr int line_area = find_line_area;

// One kind of search (exact or case-blind): its pipe and returned line.
struct search_state {
  FILE *pipe = nullptr;          // output of the find command, or none
  bool strip_dot_slash = false;  // "./" was put before the top folder
  char line[line_area];          // the returned path
};

search_state exact_search, caseblind_search;

void close_search(search_state &state) {
  if (state.pipe) pclose(state.pipe);
  state.pipe = nullptr;
}

// The folder below which files are looked for: wpath cut before its first
// wildcard, then after its last '/' (kept whole when it has no '/').
std::string top_folder(const char *wpath) {
  std::string top(wpath, strcspn(wpath, "*?"));
  size_t slash = top.rfind('/');
  if (slash != std::string::npos) top.resize(slash + 1);
  return top;
}

bool next_line(search_state &state) { return read_find_line(state.pipe, state.line); }

char *search_wild(search_state &state, const char *wpath, int &uflag, int (*matcher)(const char *, const char *)) {
  if (!wpath) wpath = "";
  if (uflag == SearchWild_new || uflag == SearchWild_end) {
    close_search(state);
    if (uflag == SearchWild_end) return nullptr;

    if (!*wpath) return nullptr;
    if (strlen(wpath) > wpath_limit) {
      zappcrash("SearchWild: wpath > XFCC");
      return nullptr;
    }
    // A folder that find would read as the start of its expression (one
    // beginning with '-' such as "-delete", or exactly "!" or "(") gets a
    // "./" in front that is taken off the listed paths again.
    std::string top = top_folder(wpath);
    state.strip_dot_slash = top[0] == '-' || top == "!" || top == "(";
    if (state.strip_dot_slash) top = "./" + top;
    std::string command = "find " + shell_quote(top) + " -type f 2>/dev/null";
    fflush(nullptr);  // the command shares the log file
    state.pipe = popen(command.c_str(), "r");
    if (!state.pipe) {
      zappcrash("%s", strerror(errno));
      return nullptr;
    }
    uflag = SearchWild_active;
  }

  if (uflag != SearchWild_active) {
    zappcrash("SearchWild, uflag invalid");
    return nullptr;
  }
  if (!state.pipe) return nullptr;  // this search has ended

  while (next_line(state)) {
    char *path = state.line;
    if (state.strip_dot_slash && strncmp(path, "./", 2) == 0) path += 2;
    if (matcher(wpath, path) == 0) {
      if (path != state.line) memmove(state.line, path, strlen(path) + 1);
      return state.line;
    }
  }
  close_search(state);
  return nullptr;
}

// glob's error callback: a folder that exists but cannot be read aborts
// the expansion; missing folders simply give no matches.
int glob_error(const char *, int error) { return error != ENOENT && error != ENOTDIR; }

bool is_dot_entry(const char *path) {
  const char *last = strrchr(path, '/');
  return last && (strcmp(last, "/.") == 0 || strcmp(last, "/..") == 0);
}

}  // namespace

int wild_match(const char *pattern, const char *string) {
  if (!pattern || !string) return 1;
  return match<exact_chars>(pattern, string);
}

int wild_match_nocase(const char *pattern, const char *string) {
  if (!pattern || !string) return 1;
  return match<caseblind_chars>(pattern, string);
}

char *SearchWild(const char *wpath, int &uflag) { return search_wild(exact_search, wpath, uflag, wild_match); }

char *SearchWild_nocase(const char *wpath, int &uflag) {
  return search_wild(caseblind_search, wpath, uflag, wild_match_nocase);
}

int zfind(const char *pattern, char **&list, int &count) {
  list = nullptr;
  count = 0;

  glob_t found{};
  int status = glob(pattern, GLOB_PERIOD, glob_error, &found);
  if (status != 0) {
    int result = status == GLOB_NOMATCH ? 0 : status == GLOB_ABORTED ? 1 : status == GLOB_NOSPACE ? 2 : 3;
    if (result) zlog(1, "zfind() error: %d \n", result);
    globfree(&found);
    return result;
  }

  list = static_cast<char **>(zmem_alloc((found.gl_pathc + 1) * sizeof(char *)));
  for (size_t i = 0; i < found.gl_pathc; i++) {
    const char *path = found.gl_pathv[i];
    if (!strchr(path, '/') || is_dot_entry(path)) continue;
    list[count++] = zstrdup(path);
  }
  globfree(&found);
  return 0;
}
