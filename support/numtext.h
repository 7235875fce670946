// Locale-independent text of numbers. Every double that the system writes or
// reads as text (matrix files, option values, reports, parameter text, network
// files) goes through here, so a host's locale can never change a file, and
// NaN and the infinities read and write as "nan", "inf" and "-inf" everywhere.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The blank characters of outside text: ' ', '\t', '\n', '\v', '\f', '\r'.
constexpr bool text_is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool text_is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool text_is_hex_digit(char c) {
  return text_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool text_is_print(char c) { return c >= 32 && c <= 126; }

// printf with the C library's format syntax (flags "-+ #0", width and
// precision, '*' included; length modifiers hh h l ll z j t; conversions
// d i u o x X c s p % f F e E g G a A). The argument types are exactly those
// of printf. Doubles are formatted without the locale; NaN prints "nan".
// text_vsnprintf returns the length the full text needs, like vsnprintf.
int text_vsnprintf(char* buf, size_t size, const char* format, va_list args);
int text_snprintf(char* buf, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Writes to a stream; returns the number of characters written, or -1.
int text_vfprintf(FILE* stream, const char* format, va_list args);
int text_fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The shortest text that text_strtod reads back as exactly v: std::to_chars
// without a precision, in fixed or exponent form, whichever is shorter (fixed
// on a tie), so 434003240 gives "434003240" and 1e20 "1e+20"; NaN and the
// infinities give "nan", "inf" and "-inf". buf is always terminated (size >
// 0); the result is the length, at most 24 characters, or -1 when size is
// too small for it (buf then holds "").
int text_shortest(char* buf, size_t size, double v);

// strtod without the locale: skips leading blanks, then reads an optional
// sign and a decimal number with optional fraction and exponent, or "inf",
// "infinity", "nan" (any case; "nan(...)" too). *end (when given) is set past
// the number, or to text when there is none (the result is then 0.0). A value
// out of range gives +-HUGE_VAL or a denormal/zero, as strtod does.
double text_strtod(const char* text, const char** end);
// The same for a float: the text is converted to the nearest float directly
// (never through a double, which would round twice); beyond the float range
// an infinity or zero.
float text_strtof(const char* text, const char** end);

// Reads up to eleven (or any count) numbers as " %lf" repeated would: each
// after optional blanks. Returns how many were read before the first failure.
int text_scan_doubles(const char* text, double* values, int count);

// Decimal signed 32-bit integer after optional blanks and sign, as "%d" would
// read it, but with defined overflow: a value outside int32_t is refused.
// Returns 1 and sets *value (and *end) when a number was read, else 0.
int text_scan_int32(const char* text, int32_t* value, const char** end);

// Unsigned hexadecimal after optional blanks (an optional "0x" prefix), as
// "%lx" reads it; a number longer than 8 digits keeps its low 32 bits.
// Returns 1 when at least one digit was read.
int text_scan_hex32(const char* text, uint32_t* value, const char** end);
