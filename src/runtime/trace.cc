// The trace ring: the last 50 trace points recorded by TRACE, dumped to the
// log and to "tracedump" on request.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/runtime.h"

namespace {

struct trace_entry {
  char source[100];    // source file, at most 99 bytes
  char function[60];   // function name, at most 39 bytes
  int line;
  const void *pointer;
};

// Ring of 50 entries; trace_newest indexes the latest, and each new point overwrites the oldest.
trace_entry trace_ring[50];
int trace_newest = 0;
bool trace_used = false;

}  // namespace

void trace(const char *source_file, const char *function_name, int line, const void *pointer) {
  if (!trace_used) {
    trace_used = true;
    memset(trace_ring, 0, sizeof trace_ring);
    trace_newest = 0;
  }
  trace_entry &newest = trace_ring[trace_newest];
  // A point repeating the newest entry's line and function is dropped, so a loop records it once.
  if (line == newest.line && strcmp(function_name, newest.function) == 0) return;
  trace_newest = (trace_newest + 1) % 50;
  trace_entry &e = trace_ring[trace_newest];
  snprintf(e.source, 100, "%s", source_file);
  snprintf(e.function, 40, "%s", function_name);
  e.line = line;
  e.pointer = pointer;
}

void tracedump() {
  std::vector<std::string> lines;
  zlog(1, " *** tracedump *** \n");
  int index = trace_newest;
  // Walks newest to oldest, wrapping from 0 to 49, at most 50 entries.
  for (int count = 0; trace_used && count < 50; count++) {
    const trace_entry &e = trace_ring[index];
    if (e.line == 0) break;
    char line[300];
    snprintf(line, sizeof line, "TRACE %s %s %d %p \n", e.source, e.function, e.line, e.pointer);
    zlog(1, "%s", line);
    lines.push_back(line);
    index = index == 0 ? 49 : index - 1;
  }
  FILE *f = fopen("tracedump", "w");
  if (!f) {
    perror("tracedump fopen() failure \n");
    return;
  }
  fputs(" *** tracedump *** \n", f);
  for (const auto &l : lines) fputs(l.c_str(), f);
  fclose(f);
}
