// The reading of the About dialog's release answer apart from the query.
#pragma once

#include <string>

// The release shown for the first line of the server's answer (null when
// there was none): at most 79 bytes, trailing blanks and control
// characters removed; "NO RESPONSE" when nothing is left.
std::string release_from_answer(const char *line);
