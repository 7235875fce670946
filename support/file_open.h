// Opening a file or standard stream by name, without any report: the layer
// below the error reporter (which opens its own stream with it) and
// MyOpenFile (support/fileio.h, which reports a failed open through the
// reporter). The names "stdin", "stdout" and "stderr" stand for the standard
// streams; files are always opened in binary mode, and on builds other than
// Windows a backslash in a name is taken as a path separator, so the network
// file names built with backslashes open. A directory is not a file: naming
// one fails as a missing file does, on every platform.
#pragma once

#include <cstdio>

// Opens name with mode. Only the first character of mode decides the
// standard names: "stdin" unless it is 'a' or 'w'; "stdout" and "stderr"
// unless it is 'r'. Any other name (or a standard name with a mode that does
// not suit it) opens a file of that name. A failed open gives nullptr and
// reports nothing: for the reporter itself and for files whose absence the
// caller handles.
FILE* MyOpenFileQuiet(const char* name, const char* mode);
// std::fopen of a path as it stands, except that a directory does not open
// (Windows refuses one itself; elsewhere a directory opened for reading
// would read as an empty file). MyOpenFileQuiet and the command-file reader
// open their files through it.
FILE* open_file_not_directory(const char* path, const char* mode);
