// Fuzz target of the widget options parser of zdialog_add_widget: any text
// either parses into five sane values or is refused, without crashing.

#include <cstdint>
#include <string>

#include "dialogs/zdialog_internal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zlog_level = 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  int values[5];
  int status = zdialog_parse_options(text.c_str(), values);
  check(status == 0 || status == 1);
  if (status == 0) {
    for (int flag : {values[1], values[2], values[4]})
      check(flag == 0 || flag == 1);  // homog, expand, wrap are set by presence
    // a text that parsed parses again to the same values
    int again[5];
    check(zdialog_parse_options(text.c_str(), again) == 0);
    for (int k = 0; k < 5; k++) check(again[k] == values[k]);
  }
  return 0;
}
