// Locale-independent number text: a printf that formats doubles with
// std::to_chars, and a strtod built on std::from_chars.
#include "support/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Appends to a caller's buffer, always keeping it terminated, and counts the
// full length as vsnprintf does.
struct Sink {
  // buf may be nullptr when size is 0: put then stores nothing and finish writes no terminator, so
  // only length is produced.
  char* buf;
  size_t size;
  size_t length = 0;

  // Keeps one byte free for the terminator but goes on counting past the end. With size 4 and the
  // text "hello", "hel" is stored, length becomes 5, and finish puts the terminator at index 3.
  void put(char c) {
    if (length + 1 < size) buf[length] = c;
    ++length;
  }
  void put(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) put(s[i]);
  }
  void pad(char c, int n) {
    for (int i = 0; i < n; ++i) put(c);
  }
  void finish() {
    // After truncation length lies beyond the buffer, so the terminator goes in the last byte
    // instead.
    if (size > 0) buf[length < size ? length : size - 1] = '\0';
  }
};

// One parsed conversion, filled by text_vsnprintf and read by the formatters. A precision of -1
// means none was given, which differs from an explicit 0.
struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
  char conv = 0;
};

// ASCII-only case mapping. The C library's toupper and tolower follow the locale, which this code
// must not depend on.
constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Writes body (digits without sign) with its sign, padding and justification.
void emit_padded(Sink& out, const Spec& spec, const char* sign, const char* body, size_t body_len,
                 bool allow_zero_pad) {
  // For width 8, sign "-" and body "3.14" the fill is 3: left gives "-3.14   ", zero gives
  // "-0003.14", and the default gives "   -3.14". Zeros go between sign and digits, blanks outside
  // both. A text wider than the field is written whole, never cut.
  size_t sign_len = std::strlen(sign);
  int fill = spec.width - static_cast<int>(sign_len + body_len);
  if (fill < 0) fill = 0;
  if (spec.left) {
    out.put(sign, sign_len);
    out.put(body, body_len);
    out.pad(' ', fill);
  } else if (spec.zero && allow_zero_pad) {
    out.put(sign, sign_len);
    out.pad('0', fill);
    out.put(body, body_len);
  } else {
    out.pad(' ', fill);
    out.put(sign, sign_len);
    out.put(body, body_len);
  }
}

// Converts the magnitude with std::to_chars, which ignores the locale, then adds what it does not
// supply: the sign, the '#' point, capitals and the hexadecimal prefix. emit_padded does the
// justification.
void format_double(Sink& out, const Spec& spec, double v) {
  const bool up = spec.conv == 'F' || spec.conv == 'E' || spec.conv == 'G' || spec.conv == 'A';
  const char conv = lower(spec.conv);
  // signbit rather than v < 0, so that negative zero keeps its minus. A NaN never shows one,
  // whatever its sign bit.
  const bool negative = std::signbit(v) && !std::isnan(v);
  const char* sign = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";

  if (!std::isfinite(v)) {
    const char* body = std::isnan(v) ? (up ? "NAN" : "nan") : (up ? "INF" : "inf");
    // Zero padding is refused here, so "%06f" of an infinity gives "   inf" and not "000inf".
    emit_padded(out, spec, sign, body, 3, false);
    return;
  }

  // 1e308 in fixed notation with a large precision needs about 330 + precision
  // characters; the precision is clamped so the buffer always suffices.
  char body[720];
  // Six decimals is the printf default when the format names no precision.
  int precision = spec.precision < 0 ? 6 : spec.precision;
  if (precision > 350) precision = 350;
  const double magnitude = std::fabs(v);
  std::to_chars_result r{};
  // The bytes held back leave room for the point that the '#' flag may insert below.
  char* end = body + sizeof body - 2;
  switch (conv) {
    case 'f': r = std::to_chars(body, end, magnitude, std::chars_format::fixed, precision); break;
    case 'e': r = std::to_chars(body, end, magnitude, std::chars_format::scientific, precision); break;
    case 'a':
      r = spec.precision < 0 ? std::to_chars(body, end, magnitude, std::chars_format::hex)
                             : std::to_chars(body, end, magnitude, std::chars_format::hex, precision);
      break;
    default:
      // printf counts a %g precision of 0 as 1, since at least one significant digit must appear.
      r = std::to_chars(body, end, magnitude, std::chars_format::general, precision == 0 ? 1 : precision);
      break;
  }
  size_t n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - body) : 0;
  // '#' keeps the decimal point of a number printed without fraction digits.
  if (spec.alt && conv != 'g' && std::memchr(body, '.', n) == nullptr) {
    // The point belongs before the exponent: "%#.0e" of 3 turns "3e+00" into "3.e+00". In
    // hexadecimal the exponent letter is 'p', because 'e' is a digit there. Fixed text has no
    // exponent, so the point goes at the end.
    char* e = static_cast<char*>(std::memchr(body, conv == 'a' ? 'p' : 'e', n));
    size_t at = e ? static_cast<size_t>(e - body) : n;
    std::memmove(body + at + 1, body + at, n - at);
    body[at] = '.';
    ++n;
  }
  // Capitals come after the exponent search above, which looks for the lower-case letters that
  // to_chars writes.
  if (up) {
    for (size_t i = 0; i < n; ++i) body[i] = upper(body[i]);
  }
  if (conv == 'a') {
    // to_chars writes hexadecimal without "0x", so the prefix is added in a buffer two bytes
    // larger than body.
    char prefixed[sizeof body + 2];
    prefixed[0] = '0';
    prefixed[1] = up ? 'X' : 'x';
    std::memcpy(prefixed + 2, body, n);
    emit_padded(out, spec, sign, prefixed, n + 2, true);
    return;
  }
  emit_padded(out, spec, sign, body, n, true);
}

// The length modifier of a conversion. It decides which type va_arg reads and is copied into the
// format rebuilt for the C library; the two must agree.
enum class Length { none, hh, h, l, ll, z, j, t };

// Formats one non-double conversion with the C library: integers, characters,
// strings and pointers do not depend on the locale.
void format_other(Sink& out, const Spec& spec, Length len, va_list& args) {
  // The conversion is rebuilt with '*' for width and precision, so the text stays short whatever
  // the numbers are: a percent sign, at most five flags, "*", ".*", two length letters and the
  // conversion letter.
  char fmt[32];
  size_t k = 0;
  fmt[k++] = '%';
  if (spec.left) fmt[k++] = '-';
  if (spec.plus) fmt[k++] = '+';
  if (spec.space) fmt[k++] = ' ';
  if (spec.alt) fmt[k++] = '#';
  if (spec.zero) fmt[k++] = '0';
  fmt[k++] = '*';
  if (spec.precision >= 0) {
    fmt[k++] = '.';
    fmt[k++] = '*';
  }
  const char conv = spec.conv;
  const bool is_int = std::strchr("diouxX", conv) != nullptr;
  if (is_int) {
    switch (len) {
      case Length::hh: fmt[k++] = 'h'; fmt[k++] = 'h'; break;
      case Length::h: fmt[k++] = 'h'; break;
      case Length::l: fmt[k++] = 'l'; break;
      case Length::ll: fmt[k++] = 'l'; fmt[k++] = 'l'; break;
      case Length::z: fmt[k++] = 'z'; break;
      case Length::j: fmt[k++] = 'j'; break;
      case Length::t: fmt[k++] = 't'; break;
      case Length::none: break;
    }
  }
  fmt[k++] = conv;
  fmt[k] = '\0';

  const int w = spec.width;
  const int p = spec.precision;
  if (conv == 's') {
    const char* s = va_arg(args, const char*);
    if (s == nullptr) s = "(null)";
    size_t slen = std::strlen(s);
    // A precision shortens the string: "%.2s" of "abc" prints "ab".
    if (p >= 0 && static_cast<size_t>(p) < slen) slen = static_cast<size_t>(p);
    Spec plain = spec;
    plain.zero = false;
    emit_padded(out, plain, "", s, slen, false);
    return;
  }
  if (conv == 'c') {
    char c = static_cast<char>(va_arg(args, int));
    Spec plain = spec;
    plain.zero = false;
    // The length is passed as 1 rather than measured, so a '\0' character is written and counted
    // like any other.
    emit_padded(out, plain, "", &c, 1, false);
    return;
  }
  // Formats into a small buffer, or a block of the needed size for a very
  // wide field.
  auto print = [&](auto value) {
    char small[128];
    auto render = [&](char* dst, size_t cap) {
      // The precision argument may be passed only when fmt holds ".*"; otherwise snprintf would
      // take it for the value.
      return p >= 0 ? std::snprintf(dst, cap, fmt, w, p, value) : std::snprintf(dst, cap, fmt, w, value);
    };
    const int n = render(small, sizeof small);
    if (n < 0) return;
    // snprintf returns the full length without the terminator, so up to 127 characters fit here. A
    // longer text is rendered again into a block of n + 1 bytes.
    if (static_cast<size_t>(n) < sizeof small) {
      out.put(small, static_cast<size_t>(n));
      return;
    }
    char* big = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (big == nullptr) return;
    render(big, static_cast<size_t>(n) + 1);
    out.put(big, static_cast<size_t>(n));
    std::free(big);
  };
  if (conv == 'p') {
    print(va_arg(args, void*));
  } else if (conv == 'd' || conv == 'i') {
    switch (len) {
      case Length::l: print(va_arg(args, long)); break;
      case Length::ll: print(va_arg(args, long long)); break;
      case Length::z: print(va_arg(args, ptrdiff_t)); break;
      case Length::j: print(va_arg(args, intmax_t)); break;
      case Length::t: print(va_arg(args, ptrdiff_t)); break;
      // char and short arguments are promoted to int when passed through "...", so they must be
      // read as int. The h or hh kept in fmt makes snprintf narrow them again.
      default: print(va_arg(args, int)); break;
    }
  } else {
    switch (len) {
      case Length::l: print(va_arg(args, unsigned long)); break;
      case Length::ll: print(va_arg(args, unsigned long long)); break;
      case Length::z: print(va_arg(args, size_t)); break;
      case Length::j: print(va_arg(args, uintmax_t)); break;
      case Length::t: print(va_arg(args, size_t)); break;
      default: print(va_arg(args, unsigned int)); break;
    }
  }
}

}  // namespace

// Walks the format once, copying plain text and sending each conversion to format_double or
// format_other. As with vsnprintf, the result is the length of the full text even when buf was too
// small, so a caller can measure first and format again.
int text_vsnprintf(char* buf, size_t size, const char* format, va_list args_in) {
  Sink out{buf, size};
  va_list args;
  // Working on a copy leaves the caller's list unread. format_other takes this copy by reference,
  // so the arguments it reads are also consumed here and the next conversion finds its own.
  va_copy(args, args_in);
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      out.put(*f);
      continue;
    }
    ++f;
    if (*f == '%') {
      out.put('%');
      continue;
    }
    Spec spec;
    // Flags may come in any order and may repeat. A '0' at this place is a flag, so "%08d" means
    // zero padding with width 8.
    for (;; ++f) {
      if (*f == '-') spec.left = true;
      else if (*f == '+') spec.plus = true;
      else if (*f == ' ') spec.space = true;
      else if (*f == '#') spec.alt = true;
      else if (*f == '0') spec.zero = true;
      else break;
    }
    if (*f == '*') {
      spec.width = va_arg(args, int);
      // A negative '*' width means left justification: -8 acts as "-8" in the format. INT32_MIN
      // has no positive counterpart in 32 bits, so it becomes width 0.
      if (spec.width < 0) {
        spec.left = true;
        spec.width = spec.width == INT32_MIN ? 0 : -spec.width;
      }
      ++f;
    } else {
      while (text_is_digit(*f)) {
        // Further digits are skipped once the value reaches 100000, so it stays at or below 999999
        // and cannot overflow an int. The precision below is bounded in the same way.
        if (spec.width < 100000) spec.width = spec.width * 10 + (*f - '0');
        ++f;
      }
    }
    if (*f == '.') {
      ++f;
      // A point without digits means precision 0, not the default.
      spec.precision = 0;
      if (*f == '*') {
        spec.precision = va_arg(args, int);
        // A negative '*' precision counts as none given.
        if (spec.precision < 0) spec.precision = -1;
        ++f;
      } else {
        while (text_is_digit(*f)) {
          if (spec.precision < 100000) spec.precision = spec.precision * 10 + (*f - '0');
          ++f;
        }
      }
    }
    Length len = Length::none;
    if (*f == 'h') {
      ++f;
      len = Length::h;
      if (*f == 'h') { ++f; len = Length::hh; }
    } else if (*f == 'l') {
      ++f;
      len = Length::l;
      if (*f == 'l') { ++f; len = Length::ll; }
    } else if (*f == 'z') { ++f; len = Length::z; }
    else if (*f == 'j') { ++f; len = Length::j; }
    else if (*f == 't') { ++f; len = Length::t; }
    else if (*f == 'L') { ++f; }
    spec.conv = *f;
    // The format ended inside a conversion. Leaving the loop here keeps ++f from stepping past the
    // terminator.
    if (spec.conv == '\0') break;
    // '-' overrides '0', since zeros after the digits would change the number.
    if (spec.left) spec.zero = false;
    switch (spec.conv) {
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        format_double(out, spec, va_arg(args, double));
        break;
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c': case 's': case 'p':
        // An integer precision already sets the number of digits, so it cancels the zero flag:
        // "%05.3d" of 7 gives "  007".
        if (spec.precision >= 0 && spec.conv != 's' && spec.conv != 'p' && spec.conv != 'c') spec.zero = false;
        format_other(out, spec, len, args);
        break;
      default:
        // Not a conversion: print it as it stands.
        out.put('%');
        out.put(spec.conv);
        break;
    }
  }
  va_end(args);
  out.finish();
  // The result is an int, so a longer text can only be reported as a failure.
  return out.length > INT32_MAX ? -1 : static_cast<int>(out.length);
}

int text_snprintf(char* buf, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = text_vsnprintf(buf, size, format, args);
  va_end(args);
  return n;
}

// Formats into a local buffer first, and takes a heap block only for texts of 1024 characters or
// more. Gives the number of characters written, or -1 when formatting, allocation or the write
// fails.
int text_vfprintf(FILE* stream, const char* format, va_list args) {
  char local[1024];
  va_list again;
  va_copy(again, args);
  int n = text_vsnprintf(local, sizeof local, format, args);
  if (n < 0) {
    va_end(again);
    return -1;
  }
  const char* text = local;
  char* big = nullptr;
  // A length equal to the buffer size is already too long, because the terminator needs a byte as
  // well.
  if (static_cast<size_t>(n) >= sizeof local) {
    big = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (big == nullptr) {
      va_end(again);
      return -1;
    }
    text_vsnprintf(big, static_cast<size_t>(n) + 1, format, again);
    text = big;
  }
  va_end(again);
  size_t written = std::fwrite(text, 1, static_cast<size_t>(n), stream);
  std::free(big);
  return written == static_cast<size_t>(n) ? n : -1;
}

int text_fprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = text_vfprintf(stream, format, args);
  va_end(args);
  return n;
}

// Writes the fewest digits that read back as the same double. Gives the length, or -1 with an
// empty string when the text does not fit; nothing is written when buf is nullptr or size is 0.
int text_shortest(char* buf, size_t size, double v) {
  if (buf == nullptr || size == 0) return -1;
  char text[32];
  size_t n = 0;
  if (!std::isfinite(v)) {
    const char* name = std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
    n = std::strlen(name);
    std::memcpy(text, name, n);
  } else {
    // The longest shortest form of a double has 24 characters, as in "-2.2250738585072014e-308",
    // so 32 bytes are enough.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    if (r.ec != std::errc()) {
      buf[0] = '\0';
      return -1;
    }
    n = static_cast<size_t>(r.ptr - text);
  }
  // The terminator must fit too: "0.5" needs a size of 4.
  if (n >= size) {
    buf[0] = '\0';
    return -1;
  }
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

namespace {

// Case-insensitive match of an ASCII word at p.
bool match_word(const char* p, const char* word) {
  // Only the text is lowered, so word must be given in lower case. It matches as a prefix, so
  // "info" matches "inf". A text that ends early differs at its terminator, and the loop reads no
  // further.
  for (; *word != '\0'; ++p, ++word) {
    if (lower(*p) != *word) return false;
  }
  return true;
}

bool is_alnum(char c) {
  return text_is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

namespace {

// The scanner of text_strtod and text_strtof: the text is converted straight
// to the target type, so a float never passes through a double (which would
// round twice).
template <class Real>
Real scan_real(const char* text, const char** end) {
  constexpr Real infinity = std::numeric_limits<Real>::infinity();
  const char* p = text;
  // Set first, so that each return without a number leaves *end at the very start of text, before
  // blanks and sign. Callers detect failure by this.
  if (end) *end = text;
  if (p == nullptr) return Real{0};
  while (text_is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (match_word(p, "inf")) {
    // The longer word is tried first: "infinity" takes 8 characters, while "info" takes 3 and
    // leaves "o" unread.
    p += match_word(p, "infinity") ? 8 : 3;
    if (end) *end = p;
    return negative ? -infinity : infinity;
  }
  if (match_word(p, "nan")) {
    p += 3;
    if (*p == '(') {
      const char* q = p + 1;
      while (is_alnum(*q)) ++q;
      // The bracketed part counts only when it is closed. For "nan(12" the end stays just after
      // "nan".
      if (*q == ')') p = q + 1;
    }
    if (end) *end = p;
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    return negative ? -nan : nan;
  }

  const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  // from_chars accepts neither a plus sign nor a "0x" prefix, so both are skipped by hand and the
  // sign is applied to the result.
  const char* start = hex ? p + 2 : p;
  const char* q = start;
  const auto is_mant = [hex](char c) { return hex ? text_is_hex_digit(c) : text_is_digit(c); };
  size_t digits = 0;
  // Decimal exponent of the leading significant digit, for the range check.
  int64_t lead_exp = 0;
  bool seen_nonzero = false;
  int64_t int_digits = 0;
  while (is_mant(*q)) {
    if (*q != '0') seen_nonzero = true;
    // Counts from the first significant digit, so "00123" gives 3. Leading zeros must not raise
    // the estimated magnitude.
    if (seen_nonzero) ++int_digits;
    ++q;
    ++digits;
  }
  int64_t frac_zeros = 0;
  if (*q == '.') {
    ++q;
    while (is_mant(*q)) {
      if (!seen_nonzero) {
        // Zeros between the point and the first significant digit, 2 for "0.005". They matter only
        // when the integer part is all zeros.
        if (*q == '0') ++frac_zeros;
        else seen_nonzero = true;
      }
      ++q;
      ++digits;
    }
  }
  if (digits == 0) {
    if (hex) {
      // "0x" without digits reads as the number 0 followed by 'x'.
      if (end) *end = p + 1;
      return negative ? -Real{0} : Real{0};
    }
    return Real{0};
  }
  const char* mant_end = q;
  int64_t exponent = 0;
  const char exp_char = hex ? 'p' : 'e';
  if (lower(*q) == exp_char) {
    const char* e = q + 1;
    bool eneg = false;
    if (*e == '+' || *e == '-') {
      eneg = *e == '-';
      ++e;
    }
    // The exponent letter belongs to the number only when a digit follows. For "1e+" q stays at
    // the 'e', and the value is 1.
    if (text_is_digit(*e)) {
      while (text_is_digit(*e)) {
        // Stops growing at nine digits, which avoids overflow and is still far outside the range
        // of either type.
        if (exponent < 100000000) exponent = exponent * 10 + (*e - '0');
        ++e;
      }
      if (eneg) exponent = -exponent;
      q = e;
    }
  }
  if (end) *end = q;

  Real value = 0;
  const auto fmt = hex ? std::chars_format::hex : std::chars_format::general;
  const auto r = std::from_chars(start, q, value, fmt);
  // from_chars does not say whether the number was too large or too small and leaves value alone,
  // so the direction is worked out from the digit counts.
  if (r.ec == std::errc::result_out_of_range || r.ptr != q) {
    // Outside the range of the type: overflow gives an infinity, underflow 0.
    (void)mant_end;
    // A zero stays zero whatever its exponent, as in "0e999999".
    if (!seen_nonzero) {
      value = 0;
    } else {
      // Estimates the power of the leading digit: "123e400" gives 2 + 400 = 402 and becomes
      // infinity, "0.005e-400" gives -3 - 400 = -403 and becomes 0. A hexadecimal digit is worth
      // four powers of two, hence the factor 4.
      lead_exp = hex ? (int_digits > 0 ? (int_digits - 1) * 4 : -(frac_zeros + 1) * 4) + exponent
                     : (int_digits > 0 ? int_digits - 1 : -(frac_zeros + 1)) + exponent;
      value = lead_exp > 0 ? infinity : Real{0};
    }
  }
  return negative ? -value : value;
}

}  // namespace

double text_strtod(const char* text, const char** end) { return scan_real<double>(text, end); }

float text_strtof(const char* text, const char** end) { return scan_real<float>(text, end); }

// Reads up to count numbers separated by optional blanks and gives how many were stored. It stops
// at the first text that is not a number; the remaining elements of values are left as they were.
int text_scan_doubles(const char* text, double* values, int count) {
  if (text == nullptr || values == nullptr) return 0;
  const char* p = text;
  int i = 0;
  for (; i < count; ++i) {
    const char* e = p;
    double v = text_strtod(p, &e);
    // An end that has not moved means no number was found.
    if (e == p) break;
    values[i] = v;
    p = e;
  }
  return i;
}

// Gives 1 and sets *value and *end, or gives 0 and leaves both unchanged when there is no digit or
// the number does not fit. Either pointer may be nullptr.
int text_scan_int32(const char* text, int32_t* value, const char** end) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (text_is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (!text_is_digit(*p)) return 0;
  int64_t v = 0;
  while (text_is_digit(*p)) {
    v = v * 10 + (*p - '0');
    // Lets 2147483648 through, because it is valid after a minus sign; the check after the
    // negation rejects it without one. Testing at each digit also keeps v from overflowing 64 bits
    // on long input.
    if (v > static_cast<int64_t>(INT32_MAX) + 1) return 0;
    ++p;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  if (value) *value = static_cast<int32_t>(v);
  if (end) *end = p;
  return 1;
}

// Same result contract as text_scan_int32, but a number too long for 32 bits is not refused: the
// shift drops its upper digits, so "123456789" gives 0x23456789.
int text_scan_hex32(const char* text, uint32_t* value, const char** end) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (text_is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // The prefix is skipped only when a hexadecimal digit follows. "0xg" therefore reads as 0 with
  // the end at the 'x'.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && text_is_hex_digit(p[2])) p += 2;
  if (!text_is_hex_digit(*p)) return 0;
  uint32_t v = 0;
  while (text_is_hex_digit(*p)) {
    const char c = *p;
    const uint32_t d = text_is_digit(c) ? static_cast<uint32_t>(c - '0')
                                        : static_cast<uint32_t>(lower(c) - 'a' + 10);
    v = (v << 4) | d;
    ++p;
  }
  // Negation modulo 2^32: "-1" gives 0xFFFFFFFF.
  if (negative) v = 0u - v;
  if (value) *value = v;
  if (end) *end = p;
  return 1;
}
