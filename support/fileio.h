// Opening and closing the toolkit's files. The names "stdin", "stdout" and
// "stderr" stand for the standard streams. Files are always opened in binary
// mode, and on builds other than Windows a backslash in a name is taken as a
// path separator, so the network file names built with backslashes open.
#pragma once

#include <cstdint>
#include <cstdio>

#include "support/file_open.h"

// Opens name with mode. Only the first character of mode decides the
// standard names: "stdin" unless it is 'a' or 'w'; "stdout" and "stderr"
// unless it is 'r'. Any other name (or a standard name with a mode that does
// not suit it) opens a file of that name. A failed open is reported
// ("Could not open file", location "MyOpenFile()"; ends the process under
// the initial abort mask unless reports are off) and gives nullptr.
FILE* MyOpenFile(const char* name, const char* mode);
// MyOpenFileQuiet (support/file_open.h) is MyOpenFile without the report.
// Closes a stream that MyOpenFile gave; the standard streams stay open.
// A failed close is reported ("Could not close file '<XX>'").
void MyCloseFile(FILE* stream);
// MyCloseFile for a stream that was written, by a caller that knows the
// file's name: what was written must reach the file. A stream whose writes
// or final flush failed is reported as "Could not write to file '<name>'",
// a close that fails otherwise as "Could not close file '<name>'" (location
// "MyCloseFile()" for both). The standard streams stay open and are not
// touched. 1 when all went well, else 0.
int32_t MyCloseFileNamed(FILE* stream, const char* name);

// The stream's position in bytes, or -1 when it has none (a pipe, a
// terminal). 64-bit on every platform.
int64_t stream_tell(FILE* stream);
// The length in bytes of the file behind the stream, the position left as it
// was; -1 when the stream cannot seek. Readers that must not follow a file
// while it grows (the error stream may be appending to the very file being
// read) stop at this end.
int64_t stream_end(FILE* stream);
