// Shell-style wildcard matching of strings, and two ways of finding files
// by a wildcard path: SearchWild walks a folder tree through the find
// command one file per call, zfind expands a pattern in one step by glob.
//
// Wildcards: '*' matches any run of characters (also an empty one, and
// also across '/'); '?' matches exactly one character; every other
// character matches only itself. There is no escape character and no
// character class.
#pragma once

#include "zapp/runtime.h"

// 0 when the whole `string` matches `pattern`, 1 when it does not (also
// when either is null).
// Keeps no state; any thread.
int wild_match(const char *pattern, const char *string);

// The same, comparing letters without regard to case (as strncasecmp does
// for one character).
int wild_match_nocase(const char *pattern, const char *string);

// The call-state word values of SearchWild.
constexpr int SearchWild_new = 1;            // start a new search
constexpr int SearchWild_end = 2;            // end a search early
constexpr int SearchWild_active = 0x2d83233a;  // set by the search itself

// Returns the next regular file below the top folder of `wpath` whose path
// matches the whole of `wpath` (wild_match), in the order the find command
// lists them, or null at the end. The top folder is `wpath` cut before its
// first wildcard, then after its last '/'.
// `uflag` is the caller's call-state word: set it to 1 for a new search
// (which the call turns into the active value 0x2d83233a) and pass the
// same word on later calls; 2 ends a search early and returns null. After
// the end every call with the active word returns null until a new search.
// The path is returned in a process-wide line buffer that the next call
// overwrites (copy it if needed); paths longer than 997 characters are
// skipped. An empty `wpath` on a new search returns null.
// Ends the process through zappcrash: a `wpath` longer than 980
// characters ("SearchWild: wpath > XFCC"), any other `uflag` value
// ("SearchWild, uflag invalid"), and a failure to start the command (the
// system's error text). One search at a time; one thread.
char *SearchWild(const char *wpath, int &uflag);

// SearchWild with wild_match_nocase; its state is separate from
// SearchWild's, so one search of each kind may run at a time.
char *SearchWild_nocase(const char *wpath, int &uflag);

// Expands `pattern` with the system's glob expansion ('*' and '?' also
// match names that begin with '.'; results sorted by the expansion).
// Sets `list` to null and `count` to 0 first. On success `list` receives
// an array (null-terminated) of zstrdup copies of the results, skipping
// results without a '/' (relative patterns give none) and results whose
// last component is "." or ".."; `count` receives the number kept. The
// caller releases each path and the array with zmem_free.
// Returns 0 on success, also when nothing matches (list stays null);
// 1 when a folder on the way cannot be read; 2 when memory ran out; 3 for
// any other expansion error. Non-zero results are logged at level 1 as
// "zfind() error: %d \n". Keeps no state; any thread.
int zfind(const char *pattern, char **&list, int &count);
