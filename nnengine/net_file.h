// Network save files and resume files.
//
// Save file: an empty line, "# Network save file version 3.1", "# Date: "
// with the date text, a "#" line, then the body. Resume file: an empty line,
// "# Lumanet resume file version 3.1", "# Date: " with the date text, the
// resume options as "$ " lines of print_option, "# <End>", then the body.
// Body: "$ Network(" with the layer names joined by "," and ")" (the build
// string), "$ Weights[N]" and N weights one per line ("% 9.6f "), and, when
// the network has an Environment, a "$" line, "$ Environment[n]" and n lines
// of min, max, mean and sdev (ffpout, width 10, precision 6; a value too wide
// for that field, which ffpout would print as stars, is written as a blank
// and its shortest text that reads back as the same double). The reader
// takes a field of stars, as older files hold, as 0.0.
//
// Readers take lines into buffers of their own call, so a resume-file head
// that loads another network file cannot disturb the reader that runs it:
// lines up to the weights whole (the build string of a "$ Network(" line
// has at most NET_BUILD_STRING_MAX characters), later lines and the head in
// pieces of at most 99 characters, each piece read as a line.
// Loading a resume file runs the option and command lines of its head: the
// files are trusted configuration. Nested loads stop at a depth of 16.
#pragma once

#include <cstdint>
#include <cstdio>

#include "nnengine/network.h"
#include "support/options.h"

// The longest build string (layer names joined by ',') that a network file
// holds. The writers refuse a longer one, so every file they write reads
// back: a network of more than about 200 layers with long names.
constexpr uint64_t NET_BUILD_STRING_MAX = 4096;

// Deepest nesting of resume-file loads (a head that loads another file).
constexpr int32_t RESUME_FILE_MAX_DEPTH = 16;

// Writes the body; a none fp means the standard output. 0 (and nothing
// written) for a none network or one whose build string passes
// NET_BUILD_STRING_MAX, else 1.
int32_t write_net_body(const Network* net, FILE* fp);

// Writes a save file to name (the standard output for an empty name). 0
// when the network is none or not activated ("Network not activated",
// location "Cannot save state"), its build string passes
// NET_BUILD_STRING_MAX ("Build string too long", the same location; no
// file is made) or the file does not open.
int32_t save_net(Network* net, const char* name);

// Writes a resume file to name with the option head from table. 0 when the
// network is none or not activated ("Network not activated", location
// "SaveResumeFile()"), its build string passes NET_BUILD_STRING_MAX ("Build
// string too long", the same location; no file is made) or the file does
// not open.
int32_t SaveResumeFile(Network* net, const char* name, const OptionEntry* table);

// Reads a body from fp's position (lines before "$ Network(" are skipped):
// builds and activates the network of the build string, reads its weights
// and the last "$ Environment" matrix. None when no network is built or
// activated, there is no weight matrix, its count differs from the
// network's ("Damaged network file"), the "$ Network(" line holds no ")"
// or is longer than any the writers make ("Damaged network file"), or an
// Environment has fewer than four columns ("Damaged network file"). A
// network whose weights the rest of the file cannot hold (two characters
// each) is "Damaged network file" before it is activated, so nothing is
// allocated for it; as after the other damaged "$ Network(" lines, a later
// one may still give the network.
Network* read_net(FILE* fp);

// Opens a save file and reads it: "Illegal file spec" for an empty name or
// a file that does not open, "Incorrect network file" when read_net fails.
Network* load_net(const char* name);

// Writes the first resume_option_count variable rows of table as "$ "
// lines; a none fp means the standard output.
void write_resume_options(FILE* fp, const OptionEntry* table);

// Runs the "$" lines of a head through scan_line up to "# <End>" or the end
// of the file; 1, or 0 for a none stream.
int32_t read_resume_options(FILE* fp, const OptionEntry* table);

// Opens name, runs its head, reads its body and closes it. None without a
// report for a none or empty name; none after MyOpenFile's report when it
// does not open; none after a report (location "LoadResumeFile()") when the
// nesting passes RESUME_FILE_MAX_DEPTH ("Resume files nested too deeply") or
// begin_file_reading (support/options.h) refuses the file ("Too many files
// read inside one file").
Network* LoadResumeFile(const char* name, const OptionEntry* table);
