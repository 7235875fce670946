// Fixed-width number printing for the tables and network files: a number
// always takes the same field, with as many decimals as fit, or stars.
#pragma once

#include <cstdint>
#include <cstdio>

// Prints a blank and then x right-aligned in width - 1 characters with at
// most prec decimals (fewer when the integer digits leave less room, none
// when not even one fits); a number whose integer digits fill the field
// prints as a blank and width - 1 stars. NaN and the infinities print as
// "nan", "inf", "-inf" right-aligned (stars when too wide). A width below 4
// prints nothing and reports "Field too small". A rounding carry (9.9999996
// with six decimals) can make the text one character wider than its field.
void ffpout(FILE* stream, double x, int32_t width, int32_t prec);

// True when ffpout(stream, x, width, prec) prints x itself, false when it
// prints stars (or nothing, for a width below 4). The precision plays no
// part: the decimals shrink to fit, only the integer digits can fill the
// field.
bool ffpout_fits(double x, int32_t width);
