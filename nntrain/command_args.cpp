// sscanf-like reading of command argument texts.
#include "nntrain/command_args.h"

#include <cstdarg>

#include "support/numtext.h"

namespace {

// Reads one conversion at *p; false when the text holds none there.
bool scan_one(const char** p, char conversion, va_list* args) {
  const char* end = nullptr;
  switch (conversion) {
    case 'f': {
      double* out = va_arg(*args, double*);
      const double v = text_strtod(*p, &end);
      if (end == *p) return false;
      *out = v;
      break;
    }
    case 'd': {
      int32_t* out = va_arg(*args, int32_t*);
      if (text_scan_int32(*p, out, &end) == 0) return false;
      break;
    }
    case 's': {
      char* field = va_arg(*args, char*);
      const int32_t size = va_arg(*args, int32_t);
      const char* q = *p;
      while (text_is_space(*q)) ++q;
      if (*q == '\0' || size < 1) return false;
      int32_t n = 0;
      // Only a blank ends the word, so commas belong to it, and the loop runs on past a full
      // field: with size 4, "scg,1 2" stores "scg" and the scan resumes at the blank.
      for (; *q != '\0' && !text_is_space(*q); ++q) {
        if (n < size - 1) field[n++] = *q;
      }
      field[n] = '\0';
      end = q;
      break;
    }
    default:
      return false;
  }
  *p = end;
  return true;
}

}  // namespace

int32_t scan_command_args(const char* text, const char* format, ...) {
  if (text == nullptr || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  int32_t stored = 0;
  const char* p = text;
  for (const char* f = format; *f != '\0';) {
    if (*f == '%') {
      ++f;
      if (*f == 'l') ++f;
      const char conversion = *f == 'd' || *f == 's' ? *f : (*f == 'f' ? 'f' : '\0');
      // args goes by pointer so that each call takes up the argument list where the previous one
      // left it; a %s uses up two arguments, the field and its size.
      if (conversion == '\0' || !scan_one(&p, conversion, &args)) break;
      ++stored;
      ++f;
    } else if (text_is_space(*f)) {
      while (text_is_space(*p)) ++p;
      ++f;
    } else {
      // At the end of the text *p is zero and differs from every format character, so the scan
      // stops here without passing the terminator.
      if (*p != *f) break;
      ++p;
      ++f;
    }
  }
  va_end(args);
  return stored;
}
