// The argument text of the training commands ("0.1,0.5,20,1,scg") read the
// way sscanf reads it with formats such as "%lf,%lf,%d,%d,%s", but through
// the project's locale-free number scanners and with a defined result for
// every text: a number out of range ends the scan, and a word never passes
// its field.
#pragma once

#include <cstdint>

// Conversions: "%lf" (double*), "%d" and "%ld" (int32_t*), each after
// optional blanks; "%s" (char* field, int32_t size): the word up to the next
// blank, after optional blanks, cut to size - 1 characters (the rest of the
// word is passed over). A blank in the format skips blanks of the text; any
// other character must match the text's next one. Answers the number of
// conversions stored before the first one that failed.
int32_t scan_command_args(const char* text, const char* format, ...);
