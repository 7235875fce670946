// Integer lists and words of command argument texts.
#include "nntrain/arg_scan.h"

#include <cstring>

#include "support/numtext.h"

int32_t scan_int_fields(const char* text, int32_t* values, int32_t count, const char** end) {
  if (end != nullptr) *end = text;
  if (text == nullptr) return 0;
  const char* p = text;
  int32_t read = 0;
  while (read < count) {
    if (read > 0) {
      if (*p != ',') break;
      ++p;
    }
    const char* after = nullptr;
    // *end moves only after a number has been read, so a comma with no number behind it stays
    // unread for the caller: "7,x" answers 1 with *end at the comma.
    if (!text_scan_int32(p, &values[read], &after)) break;
    p = after;
    ++read;
    if (end != nullptr) *end = p;
  }
  return read;
}

int64_t scan_word(const char* text, char* out, size_t size) {
  if (size > 0) out[0] = '\0';
  if (text == nullptr) return 0;
  const char* p = text;
  while (text_is_space(*p)) ++p;
  const char* start = p;
  while (*p != '\0' && !text_is_space(*p)) ++p;
  const size_t length = static_cast<size_t>(p - start);
  if (length == 0) return 0;
  // The terminating zero needs a byte too: size 4 takes a word of 3 characters and refuses one of
  // 4, and size 0 refuses every word.
  if (length >= size) return -1;
  std::memcpy(out, start, length);
  out[length] = '\0';
  return static_cast<int64_t>(length);
}
