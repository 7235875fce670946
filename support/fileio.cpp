// MyOpenFile and MyCloseFile with their reports, and the stream positions
// (the opening itself is support/file_open.cpp).
#include "support/fileio.h"

#include "support/error.h"

#if !defined(_WIN32)
#include <sys/types.h>
#endif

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

int32_t MyCloseFileNamed(FILE* stream, const char* name) {
  if (stream == nullptr || stream == stdin || stream == stdout || stream == stderr) return 1;
  // The error flag stays set after a write that failed, even once the
  // buffer has been dropped, so it is read before the last flush.
  const bool written = std::ferror(stream) == 0 && std::fflush(stream) == 0;
  const bool closed = std::fclose(stream) == 0;
  const char* shown = name != nullptr ? name : "";
  if (!written) {
    report_error(shown, "MyCloseFile()", ERR_WRITE);
    return 0;
  }
  if (!closed) {
    report_error(shown, "MyCloseFile()", ERR_CLOSE);
    return 0;
  }
  return 1;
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
