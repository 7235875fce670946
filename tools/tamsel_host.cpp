// Stand-in caller of the feature library. Loads the library by its path at
// run time, feeds GetNumers the cycles of a text file and prints every
// answer exactly (result code, then each feature as its bit pattern and as
// "%.17g"), so that the outputs of the native library and of the Windows
// DLLs under wine can be compared byte for byte.
//
//   tamsel-host <library> <cycles file>
//
// The cycles file holds one cycle per line: 32 numbers separated by blanks.
// Blank lines and lines that begin with "#" are skipped. Before the cycles
// the host makes the two calls with a null address. The record is filled
// with a marker pattern before each call, so a call that writes nothing
// shows the marker.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "features/tamsel_api.h"
#include "support/numtext.h"
#include "tools/tool_args.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

constexpr int kSamples = 32;
constexpr uint64_t kMarker = 0x5A5A5A5A5A5A5A5AULL;

constexpr const char* kFeatureNames[7] = {"peak",      "span",      "slope", "hysteresis",
                                          "deviation", "magnitude", "angle"};

GetNumersFn load_get_numers(const char* path) {
#if defined(_WIN32)
  HMODULE library = LoadLibraryA(path);
  if (!library) return nullptr;
  FARPROC proc = GetProcAddress(library, "GetNumers");
  // Through void(*)(), the function type that converts to any other without
  // a warning.
  return reinterpret_cast<GetNumersFn>(reinterpret_cast<void (*)()>(proc));
#else
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  return reinterpret_cast<GetNumersFn>(dlsym(library, "GetNumers"));
#endif
}

bool read_file(const char* path, std::string& text) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

void fill_marker(FeatureRecord& record) {
  double* fields = &record.peak;
  for (int k = 0; k < 7; ++k) std::memcpy(&fields[k], &kMarker, sizeof kMarker);
}

void print_call(const char* label, int32_t result, const FeatureRecord& record) {
  std::printf("%s: result %" PRId32 "\n", label, result);
  const double* fields = &record.peak;
  for (int k = 0; k < 7; ++k) {
    uint64_t bits = 0;
    std::memcpy(&bits, &fields[k], sizeof bits);
    char text[64];
    text_snprintf(text, sizeof text, "%.17g", fields[k]);
    std::printf("  %-10s %08" PRIX32 "%08" PRIX32 " %s\n", kFeatureNames[k],
                static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits), text);
  }
}

// Parses one line of numbers; returns how many were read (up to max + 1, so
// that a line with too many shows), or -1 when something else stands in it.
int parse_line(const char* line, const char* end, double* values, int max) {
  int count = 0;
  const char* p = line;
  for (;;) {
    while (p < end && text_is_space(*p)) ++p;
    if (p >= end) return count;
    const char* after = p;
    const double v = text_strtod(p, &after);
    if (after == p || after > end) return -1;
    if (after < end && !text_is_space(*after)) return -1;
    if (count < max) values[count] = v;
    if (count <= max) ++count;
    p = after;
  }
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The same bytes on every platform: no CR before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const char usage[] =
      "usage: tamsel-host <library> <cycles file>\n"
      "Feeds GetNumers of the library (libtamsel.so, Tamsel.dll) every cycle of the file\n"
      "(32 numbers a line; blank lines and lines beginning with # skipped) and prints each\n"
      "answer exactly: the result code, then each feature as bits and as %.17g.\n";
  if (int rc = tool_check_args(argc, argv, usage); rc >= 0) return rc;
  if (argc != 3) {
    std::fputs(usage, stderr);
    return 2;
  }
  GetNumersFn get_numers = load_get_numers(argv[1]);
  if (!get_numers) {
    std::fprintf(stderr, "tamsel-host: cannot load GetNumers from %s\n", argv[1]);
    return 1;
  }
  std::string text;
  if (!read_file(argv[2], text)) {
    std::fprintf(stderr, "tamsel-host: cannot read %s\n", argv[2]);
    return 2;
  }

  double values[kSamples] = {};
  FeatureRecord record;
  fill_marker(record);
  print_call("null values", get_numers(nullptr, &record), record);
  print_call("null record", get_numers(values, nullptr), record);

  int32_t line_number = 0;
  int32_t cycles = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    ++line_number;
    const char* line = text.data() + start;
    const char* end = text.data() + stop;
    start = stop + 1;
    const char* first = line;
    while (first < end && text_is_space(*first)) ++first;
    if (first == end || *first == '#') continue;
    const int count = parse_line(first, end, values, kSamples);
    if (count != kSamples) {
      std::fprintf(stderr, "tamsel-host: line %" PRId32 " does not hold %d numbers\n",
                   line_number, kSamples);
      return 2;
    }
    fill_marker(record);
    char label[32];
    std::snprintf(label, sizeof label, "line %" PRId32, line_number);
    print_call(label, get_numers(values, &record), record);
    ++cycles;
  }
  std::printf("%" PRId32 " cycles\n", cycles);
  return 0;
}
