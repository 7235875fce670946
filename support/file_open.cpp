// MyOpenFileQuiet: the standard stream names, binary mode, and backslashes
// as path separators outside Windows.
#include "support/file_open.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// Opens a real file: binary mode always (so CRLF and LF files read alike and
// nothing is translated on Windows), and outside Windows every backslash of
// the name becomes a slash, since network file names are built with them.
FILE* open_named_file(const char* name, const char* mode) {
  char native_mode[16];
  size_t n = 0;
  bool has_b = false;
  for (; mode[n] != '\0' && n + 2 < sizeof native_mode; ++n) {
    native_mode[n] = mode[n];
    if (mode[n] == 'b') has_b = true;
  }
  if (mode[n] != '\0') return nullptr;  // no mode of the C library is this long
  if (!has_b) native_mode[n++] = 'b';
  native_mode[n] = '\0';

#if defined(_WIN32)
  return open_file_not_directory(name, native_mode);
#else
  const size_t length = std::strlen(name);
  char* path = static_cast<char*>(std::malloc(length + 1));
  if (path == nullptr) return nullptr;
  for (size_t i = 0; i <= length; ++i) path[i] = name[i] == '\\' ? '/' : name[i];
  FILE* file = open_file_not_directory(path, native_mode);
  std::free(path);
  return file;
#endif
}

// The standard stream that name and mode stand for, or nullptr.
FILE* standard_stream(const char* name, char first) {
  if (first != 'a' && first != 'w' && std::strcmp(name, "stdin") == 0) return stdin;
  if (first != 'r') {
    if (std::strcmp(name, "stdout") == 0) return stdout;
    if (std::strcmp(name, "stderr") == 0) return stderr;
  }
  return nullptr;
}

}  // namespace

FILE* open_file_not_directory(const char* path, const char* mode) {
  FILE* file = std::fopen(path, mode);
#if !defined(_WIN32)
  struct stat info;
  if (file != nullptr && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
#endif
  return file;
}

FILE* MyOpenFileQuiet(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  FILE* standard = standard_stream(name, mode[0]);
  if (standard != nullptr) return standard;
  return open_named_file(name, mode);
}
