// An arctangent that gives the same bits on every platform. The C library's
// atan differs in the last bit between runtimes for about one argument in a
// hundred, which would make the angle feature differ between the native
// library and the Windows DLLs; this one uses only additions,
// multiplications and divisions of doubles, which IEEE arithmetic rounds the
// same everywhere (given SSE2 arithmetic and no contraction into fma).
// Its error stays below one unit in the last place (tests measure it
// against the long-double arctangent).
#pragma once

namespace tamsel {

// The arctangent of x in [-pi/2, pi/2]; NaN gives NaN, +-inf gives +-pi/2.
double portable_atan(double x);

}  // namespace tamsel
