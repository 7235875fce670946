// Option tables and the option language: one ordered array of OptionEntry
// rows names the variables that text may set and the commands it may run;
// scan_line applies one line of text to such a table, Scanopts a whole
// command file. The scanner works in place: it writes zero bytes into the
// line it is given and hands out pointers into it.
//
// One line of the language holds any number of tokens:
//   name = value        sets a variable (a value in double quotes keeps its
//                       blanks and ends the line)
//   name(arguments)     runs a command with the text between the parentheses
//                       (nested parentheses stay in it; "(\"...\")" quotes it)
//   name                toggles a switch
//   ?name               prints every row that the rest of the line selects
//   -h / -v             lists the commands / the variables and flags
//   cmd(file)           runs a command file line by line (at most 16 deep)
//   #...                ends the line
// A row name matches any text that begins with it (case-sensitively); the
// first matching row of the table wins, its short name tested before its
// long name. Listings and queries go to the standard error stream.
#pragma once

#include <cstdint>
#include <cstdio>

// Type codes of a row.
enum : int32_t {
  OPT_END = 0,       // closes the table; no other field is read
  OPT_INT = 1,       // int32_t variable
  OPT_SHORT = 2,     // int16_t variable
  OPT_LONG = 3,      // int32_t variable (the language's "long" is 32 bits)
  OPT_FLOAT = 4,     // float variable
  OPT_DOUBLE = 5,    // double variable
  OPT_FUNCTION = 6,  // a command: handler set, no variable
  OPT_SWITCH = 7,    // int32_t variable, 0 off, anything else on; toggled
  OPT_STRING = 8,    // char array of `capacity` bytes, terminator included
};

// A command: receives the writable, zero-terminated argument text (valid
// until the scanner's buffer is reused) and may change it in place.
using CommandHandler = void (*)(char* args);

// One row of an option table. Every field has a default, so a row may be
// written {OPT_DOUBLE, &var, nullptr, "ilo", "InputLo"} and the end row {}.
// long_name continues, after its terminating zero, with the argument
// description of a command row, so a command row's long name must be written
// "ResultFile\0filename" (the printers read the text past the first zero);
// variable rows need no description.
struct OptionEntry {
  int32_t type = OPT_END;
  void* variable = nullptr;          // null in command rows
  CommandHandler handler = nullptr;  // null in variable rows
  const char* short_name = nullptr;  // "lrn"
  const char* long_name = nullptr;   // "LearningRate"
  // OPT_STRING rows only: size in bytes of the variable's char array; a set
  // value is cut to capacity - 1 characters and always terminated.
  int32_t capacity = 0;
};
static_assert(sizeof(OptionEntry) == 6 * sizeof(void*), "OptionEntry layout");

// Applies every token of one writable line; 0, or -1 when the sum of the
// token results is not 0 (a help listing or a query that printed gives -1).
int32_t scan_line(char* line, const OptionEntry* table);
// scan_line for the lines that a person writes (a command file's lines, the
// command runner's arguments): the same scan and result, and every token
// that no row and none of the language's own words takes is reported
// through unknown_option. Not reported: "-h", "-v", "?...", "cmd", comments,
// values after "=", quoted texts, and the later words of a multi-word row
// name just taken ("Kohonen" and "maps" of "Circular Kohonen maps = 1").
// scan_line itself stays silent about such tokens: the heads of resume
// files may name any row, and are read by the plug-in too.
int32_t scan_line_reporting(char* line, const OptionEntry* table);
// Applies the one token that begins at text (the text runs on to the end of
// the line): 1 for a help token, otherwise 0 or -1.
int32_t scan_option(char* text, const OptionEntry* table);
// Runs each line of a command file through scan_line_reporting, in pieces of
// at most 399 characters; 0, or -1 when the sum of the line results is not
// 0. The file is read up to the end it had when scanning began. A file that
// cannot be opened (a directory does not open), nesting deeper than 16
// files, or a refusal of begin_file_reading give 0 after a message on the
// standard error stream, which counts as a failure (note_failure).
int32_t Scanopts(const char* file_name, const OptionEntry* table);

// Command files and resume files run commands that read further command and
// resume files. Their depth limits alone do not bound the work (a file that
// names itself three times would be read 3^16 times), so within one
// outermost reading at most this many files are read inside it, whatever
// their nesting and kind.
constexpr int32_t MAX_NESTED_FILE_READINGS = 4096;
// Called before a command or resume file is read: 1, or 0 when the file is
// read inside another one and the outermost reading has already started
// MAX_NESTED_FILE_READINGS (the file is then not read). Every 1 is matched
// by one end_file_reading when the file has been read.
int32_t begin_file_reading();
void end_file_reading();
// Prints the line of every row whose short or long name begins name (the
// whole text, not cut at a token's end); 1 when a row was printed, else 0
// after an "Unknown option" report of name.
int32_t print_option(FILE* stream, const char* name, const OptionEntry* table);
// The help listing on the standard error stream: mode 0 the command rows,
// any other mode the variable and switch rows with their values. Returns 1.
int32_t print_options_help(const OptionEntry* table, int32_t mode);
// Reports text with the location "Unknown option" (ERR_TEXT).
void unknown_option(const char* text);

// Setters: scan the value text with the type's conversion; when that does
// not give a value (or it is out of the type's range) the text is reported
// through unknown_option and the variable keeps its value.
void set_int_option(int32_t* variable, const char* text);
void set_short_option(int16_t* variable, const char* text);
void set_long_option(int32_t* variable, const char* text);
void set_float_option(float* variable, const char* text);
void set_double_option(double* variable, const char* text);

// Text primitives of the scanner; all work in place on the caller's text.
// First non-blank position at or after p (blanks: space, \t, \n, \v, \f, \r).
char* skip_space(char* p);
// First position at or after p that holds c or the terminating zero.
char* find_char(char* p, char c);
// Steps over a "(" at p, then the ")" that balances it, or the terminating
// zero. Double quotes are not special.
char* find_close_paren(char* p);
// Skips blanks at *p; the token runs up to the first "(", "=", '"', blank or
// zero. *p is set to the token's end (nothing is written); returns its start.
char* next_token(char** p);
// The value after the "=" of text (quoted or a token), terminated in place;
// nullptr when text has no "=".
char* option_value(char* text);
// The argument text inside the first "(" of text (quoted, or up to the
// balancing ")"), terminated in place; nullptr when text has no "(".
char* option_args(char* text);
// Calls a command row's handler with its argument text.
void call_option_function(CommandHandler handler, char* args);
