// The matrix text format: one line per row, values separated by blanks,
// '!', '"', '#' and indented '$' lines as comments, "?id" and "@time" row
// labels in hexadecimal, "*" for a missing value, a "$ noise =" line, and a
// line whose first column is '$' that ends the matrix (and is consumed), so
// matrices can sit inside larger files such as network save files.
#pragma once

#include <cstdio>

#include "support/fileio.h"
#include "support/matrix.h"

// Reads one matrix from the stream's current position up to and including
// its "$" end line, or to the end of the stream (for a stream that can seek,
// the end it had when the call began). The result always has id
// and time arrays (0 for unlabelled rows) and noise when a noise line was
// read. nullptr when the stream is nullptr or no data line was read. A line
// whose value count differs from the first one's is reported "Error in
// line N" (N counts every line read by this call).
Matrix* fload_matrix(FILE* stream);
// Writes the header ("# name[rows]" or "[rows]", then "[cols]" when
// cols > 1), then one line per row: "?%X " for a non-zero id, "@%X " for a
// non-zero time, and every value as "% 9.6f ". name is never nullptr.
// 0 when stream or m is nullptr, else 1.
int32_t fwrite_matrix(FILE* stream, const Matrix* m, const char* name);
// The writer's layout on the standard output, with "# name[rows]" always,
// a blank before each row and an empty line after the last row.
void print_matrix(const Matrix* m, const char* name);
// Reads the file name as one matrix; gives it when it has one row or one
// column, else reports "File contains matrix, not vector" and gives nullptr.
Matrix* load_vector(const char* name);
