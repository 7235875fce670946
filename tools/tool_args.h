// The command-line rule that every tool program of tools/ keeps: --help (or
// -h) prints the tool's usage on standard output and ends with 0; an
// argument that begins with "-" and is none of the tool's own options is
// refused with the usage on standard error and exit code 2.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>

// -1 when the arguments may be used, else the exit code to end with (after
// printing usage). options: the tool's own flag options ("--crt").
inline int tool_check_args(int argc, char** argv, const char* usage,
                           std::initializer_list<const char*> options = {}) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') continue;
    bool known = false;
    for (const char* o : options) known = known || std::strcmp(argv[i], o) == 0;
    if (!known) {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      std::fputs(usage, stderr);
      return 2;
    }
  }
  return -1;
}
