// Reading the argument text of the report and leave-one-out commands: lists
// of integers separated by commas, as the C formats "%d,%d" read them, and a
// blank-delimited word as "%s" reads it, with defined overflow and bounded
// copies.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to count decimal integers separated by single commas: blanks may
// come before each number, never before a comma. A number outside the
// 32-bit range ends the list. Returns how many numbers were read (a none
// text reads none); *end, when given, is set just past the last one read
// (to text when none was).
int32_t scan_int_fields(const char* text, int32_t* values, int32_t count, const char** end);

// The word that starts after any blanks at text and runs up to the next
// blank or the end. Copies it with its terminating zero into out (size
// bytes) and returns its length; 0 when there is no word; -1, with out
// left empty, when it needs more than size - 1 characters.
int64_t scan_word(const char* text, char* out, size_t size);
