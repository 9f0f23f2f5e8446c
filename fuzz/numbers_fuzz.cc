// Fuzz target of the number parsers and formatters: the status codes, the
// end positions, and the size limits of every formatted text. Input: one
// control byte, then the text (NULs end it early).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/utf8.h"
#include "fuzz_support.h"

namespace {

bool known_status(int status) { return status == 0 || status == 1 || status == 2 || status == 4; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  std::string s(reinterpret_cast<const char *>(data + 1), size - 1);
  s = s.substr(0, strlen(s.c_str()));
  std::vector<char> text(s.begin(), s.end());
  text.push_back(0);  // exactly sized, so reads past the NUL are caught
  const char *t = text.data();
  const char *end = nullptr;

  int i;
  int status = str_to_int(t, &i, &end);
  check(known_status(status) && status != 2);
  check(end >= t && end <= t + s.size());
  check(status == 4 ? end == t && i == 0 : end > t);
  int ri;
  int rstatus = str_to_int_range(t, &ri, -1000, 1000, &end);
  check(known_status(rstatus) && ri == i);
  check(rstatus == 2 ? status < 2 : rstatus == status);

  double d;
  status = str_to_double(t, &d, &end);
  check(known_status(status) && status != 2 && end >= t && end <= t + s.size());
  double rd;
  rstatus = str_to_double_range(t, &rd, &end, -1.0, 1.0);
  check(rstatus == 2 ? status < 2 : rstatus == status);
  float f;
  status = str_to_float(t, &f, &end);
  check(known_status(status));
  float rf;
  rstatus = str_to_float_range(t, &rf, &end, -1.0f, 1.0f);
  check(rstatus == 2 ? status < 2 : rstatus == status);
  decimal_to_double(t);

  // formatting of what was read
  int digits = control % 24 - 2;
  char out[20];
  int length = -1;
  format_g_compact(digits, out, &length, d);
  check(length >= 0 && length <= 19 && static_cast<size_t>(length) == strlen(out));
  check(strstr(out, "e+") == nullptr);
  const char *bytes = format_bytes(digits, d);
  check(strlen(bytes) <= 19);
  char number[12];
  int_to_str(i, number, &length);
  check(length == static_cast<int>(strlen(number)) && length <= 11);
  return 0;
}
