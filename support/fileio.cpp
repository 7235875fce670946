// MyOpenFile and MyCloseFile: the standard stream names, binary mode, and
// backslashes as path separators outside Windows.
#include "support/fileio.h"

#include <cstdlib>
#include <cstring>

#include "support/error.h"

#if !defined(_WIN32)
#include <sys/types.h>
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
  return std::fopen(name, native_mode);
#else
  const size_t length = std::strlen(name);
  char* path = static_cast<char*>(std::malloc(length + 1));
  if (path == nullptr) return nullptr;
  for (size_t i = 0; i <= length; ++i) path[i] = name[i] == '\\' ? '/' : name[i];
  FILE* file = std::fopen(path, native_mode);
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

FILE* MyOpenFileQuiet(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  FILE* standard = standard_stream(name, mode[0]);
  if (standard != nullptr) return standard;
  return open_named_file(name, mode);
}

FILE* MyOpenFile(const char* name, const char* mode) {
  FILE* file = MyOpenFileQuiet(name, mode);
  if (file == nullptr) report_error(name, "MyOpenFile()", ERR_OPEN);
  return file;
}

void MyCloseFile(FILE* stream) {
  if (stream == nullptr || stream == stdin || stream == stdout || stream == stderr) return;
  // The stream does not know its name.
  if (std::fclose(stream) != 0) report_error("<XX>", "MyCloseFile()", ERR_CLOSE);
}

namespace {

int seek_to(FILE* stream, int64_t offset, int whence) {
#if defined(_WIN32)
  return _fseeki64(stream, offset, whence);
#else
  return fseeko(stream, static_cast<off_t>(offset), whence);
#endif
}

}  // namespace

int64_t stream_tell(FILE* stream) {
  if (stream == nullptr) return -1;
#if defined(_WIN32)
  return _ftelli64(stream);
#else
  return static_cast<int64_t>(ftello(stream));
#endif
}

int64_t stream_end(FILE* stream) {
  const int64_t here = stream_tell(stream);
  if (here < 0 || seek_to(stream, 0, SEEK_END) != 0) return -1;
  const int64_t end = stream_tell(stream);
  if (seek_to(stream, here, SEEK_SET) != 0) return -1;
  return end;
}
