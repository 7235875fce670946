// The option scanner: applies lines of the option language to a table of
// OptionEntry rows, in place, and lists or prints the rows.
#include "support/options.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/error.h"
#include "support/file_open.h"
#include "support/fileio.h"
#include "support/numtext.h"
#include "support/support_state.h"

namespace {

// Set until the first help listing has printed its header.
bool help_header = true;

// Command files open at this moment (Scanopts levels); a file that names
// itself, directly or through others, stops here instead of recursing on.
int32_t scan_depth = 0;
constexpr int32_t max_scan_depth = 16;
// Command and resume files being read at this moment, and those started
// inside the outermost one since it began (see begin_file_reading).
int32_t file_reading_depth = 0;
int32_t nested_file_readings = 0;

// Command-file lines reach scan_line in pieces of at most this many
// characters plus the terminator, read into a buffer of scan_buffer_size.
constexpr int scan_piece_size = 400;
constexpr size_t scan_buffer_size = 402;

// Stands in for a missing table.
constexpr OptionEntry empty_table[1] = {};

const char* text_or_empty(const char* s) { return s ? s : ""; }

// True when text begins with word (all of word's characters, case-sensitive).
bool begins_with(const char* text, const char* word) {
  if (word == nullptr) return false;
  const size_t n = std::strlen(word);
  return std::strncmp(text, word, n) == 0;
}

bool row_selected(const char* text, const OptionEntry& row) {
  return begins_with(text, row.short_name) || begins_with(text, row.long_name);
}

// The argument description stored after the long name's terminating zero.
const char* argument_description(const OptionEntry& row) {
  if (row.long_name == nullptr) return "";
  return row.long_name + std::strlen(row.long_name) + 1;
}

// Length of a string variable's text, never reading past its array.
int string_length(const OptionEntry& row) {
  if (row.variable == nullptr || row.capacity <= 0) return 0;
  const void* zero = std::memchr(row.variable, 0, static_cast<size_t>(row.capacity));
  if (zero == nullptr) return static_cast<int>(row.capacity);
  return static_cast<int>(static_cast<const char*>(zero) - static_cast<const char*>(row.variable));
}

void copy_string_option(const OptionEntry& row, const char* value) {
  if (row.variable == nullptr || row.capacity <= 0) return;
  const size_t room = static_cast<size_t>(row.capacity) - 1;
  size_t n = std::strlen(value);
  if (n > room) n = room;
  char* target = static_cast<char*>(row.variable);
  std::memmove(target, value, n);
  target[n] = '\0';
}

// The same token boundary as next_token, for a value after "=".
bool ends_token(char c) {
  return c == '\0' || c == '(' || c == '=' || c == '"' || text_is_space(c);
}

// One row's print_option line; false when its type has none.
bool print_row(FILE* stream, const OptionEntry& row) {
  const char* name = text_or_empty(row.long_name);
  const void* v = row.variable;
  switch (row.type) {
    case OPT_INT:
      if (v == nullptr) return false;
      text_fprintf(stream, " %s = %" PRId32 "\n", name, *static_cast<const int32_t*>(v));
      return true;
    case OPT_SHORT:
      if (v == nullptr) return false;
      text_fprintf(stream, " %s = %d\n", name, static_cast<int>(*static_cast<const int16_t*>(v)));
      return true;
    case OPT_LONG:
      if (v == nullptr) return false;
      text_fprintf(stream, " %s = %" PRId32 "\n", name, *static_cast<const int32_t*>(v));
      return true;
    case OPT_FLOAT:
      if (v == nullptr) return false;
      text_fprintf(stream, " %s = %f\n", name, static_cast<double>(*static_cast<const float*>(v)));
      return true;
    case OPT_DOUBLE:
      if (v == nullptr) return false;
      text_fprintf(stream, " %s = %f\n", name, *static_cast<const double*>(v));
      return true;
    case OPT_FUNCTION:
      text_fprintf(stream, " %s(%s)\n", name, argument_description(row));
      return true;
    case OPT_SWITCH:
      if (v == nullptr) return false;
      text_fprintf(stream, " %s = %d\n", name, *static_cast<const int32_t*>(v) != 0 ? 1 : 0);
      return true;
    case OPT_STRING:
      text_fprintf(stream, " %s = \"%.*s\"\n", name, string_length(row),
                   static_cast<const char*>(v ? v : ""));
      return true;
    default:
      return false;
  }
}

// A variable row's value in the help listing.
void print_help_value(const OptionEntry& row) {
  const void* v = row.variable;
  if (v == nullptr && row.type != OPT_STRING) {
    text_fprintf(stderr, "(unknown type)");
    return;
  }
  switch (row.type) {
    case OPT_INT:
      text_fprintf(stderr, "(int) %" PRId32, *static_cast<const int32_t*>(v));
      break;
    case OPT_SHORT:
      text_fprintf(stderr, "(short) %d", static_cast<int>(*static_cast<const int16_t*>(v)));
      break;
    case OPT_LONG:
      text_fprintf(stderr, "(long) %" PRId32, *static_cast<const int32_t*>(v));
      break;
    case OPT_FLOAT:
      text_fprintf(stderr, "(float) %6.3f", static_cast<double>(*static_cast<const float*>(v)));
      break;
    case OPT_DOUBLE:
      text_fprintf(stderr, "(double) %6.3f", *static_cast<const double*>(v));
      break;
    case OPT_SWITCH:
      text_fprintf(stderr, "(switch) %s",
                   *static_cast<const int32_t*>(v) != 0 ? "true/on" : "false/off");
      break;
    case OPT_STRING:
      text_fprintf(stderr, "'%.*s'", string_length(row), static_cast<const char*>(v ? v : ""));
      break;
    default:
      text_fprintf(stderr, "(unknown type)");
      break;
  }
}

// Sets the row from the token at text, by the row's type.
void apply_row(char* text, const OptionEntry& row) {
  switch (row.type) {
    case OPT_INT:
    case OPT_SHORT:
    case OPT_LONG:
    case OPT_FLOAT:
    case OPT_DOUBLE: {
      char* value = option_value(text);
      if (value == nullptr || row.variable == nullptr) return;
      if (row.type == OPT_INT) set_int_option(static_cast<int32_t*>(row.variable), value);
      if (row.type == OPT_SHORT) set_short_option(static_cast<int16_t*>(row.variable), value);
      if (row.type == OPT_LONG) set_long_option(static_cast<int32_t*>(row.variable), value);
      if (row.type == OPT_FLOAT) set_float_option(static_cast<float*>(row.variable), value);
      if (row.type == OPT_DOUBLE) set_double_option(static_cast<double*>(row.variable), value);
      return;
    }
    case OPT_FUNCTION: {
      char* args = option_args(text);
      if (args != nullptr && row.handler != nullptr) call_option_function(row.handler, args);
      return;
    }
    case OPT_SWITCH: {
      if (row.variable == nullptr) return;
      int32_t* flag = static_cast<int32_t*>(row.variable);
      *flag = *flag == 0 ? 1 : 0;
      return;
    }
    case OPT_STRING: {
      char* value = option_value(text);
      if (value != nullptr) copy_string_option(row, value);
      return;
    }
    default:
      return;
  }
}

}  // namespace

char* skip_space(char* p) {
  while (text_is_space(*p)) ++p;
  return p;
}

char* find_char(char* p, char c) {
  while (*p != '\0' && *p != c) ++p;
  return p;
}

char* find_close_paren(char* p) {
  if (*p == '(') ++p;
  int64_t depth = 1;
  for (; *p != '\0'; ++p) {
    if (*p == '(') {
      ++depth;
    } else if (*p == ')') {
      if (--depth < 1) break;
    }
  }
  return p;
}

namespace {

char* end_of_token(char* p) {
  while (!ends_token(*p)) ++p;
  return p;
}

}  // namespace

char* next_token(char** p) {
  char* start = skip_space(*p);
  *p = end_of_token(start);
  return start;
}

namespace {

// The text after the first `mark` in text: quoted (up to the closing quote)
// or up to where `end_of` says it ends; terminated there. None without mark.
char* marked_text(char* text, char mark, char* (*end_of)(char*)) {
  char* p = find_char(text, mark);
  if (*p == '\0') return nullptr;
  p = skip_space(p + 1);
  char* start;
  char* end;
  if (*p == '"') {
    start = p + 1;
    end = find_char(start, '"');
  } else {
    start = p;
    end = end_of(start);
  }
  *end = '\0';
  return start;
}

}  // namespace

char* option_value(char* text) { return marked_text(text, '=', end_of_token); }

char* option_args(char* text) { return marked_text(text, '(', find_close_paren); }

void call_option_function(CommandHandler handler, char* args) { handler(args); }

void unknown_option(const char* text) {
  report_error(text_or_empty(text), "Unknown option", ERR_TEXT);
}

void set_int_option(int32_t* variable, const char* text) {
  int32_t v;
  if (text_scan_int32(text, &v, nullptr) == 1) {
    *variable = v;
  } else {
    unknown_option(text);
  }
}

void set_short_option(int16_t* variable, const char* text) {
  int32_t v;
  if (text_scan_int32(text, &v, nullptr) == 1 && v >= INT16_MIN && v <= INT16_MAX) {
    *variable = static_cast<int16_t>(v);
  } else {
    unknown_option(text);
  }
}

void set_long_option(int32_t* variable, const char* text) {
  // The language's "long" is 32 bits on every platform; a value outside
  // that range is refused rather than wrapped.
  set_int_option(variable, text);
}

void set_float_option(float* variable, const char* text) {
  const char* end = text;
  const float f = text_strtof(text, &end);
  if (end == text) {
    unknown_option(text);
    return;
  }
  *variable = f;
}

void set_double_option(double* variable, const char* text) {
  const char* end = text;
  const double d = text_strtod(text, &end);
  if (end == text) {
    unknown_option(text);
    return;
  }
  *variable = d;
}

namespace {

// What one token did: its result, and whether anything took it. A token is
// taken by a row (name_length is then the length of the row name that
// selected it, which may span several words) or by the language's own
// words: a help or query token (a query's name is the rest of the line),
// or "cmd".
struct TokenUse {
  int32_t result = 0;
  bool taken = false;
  size_t name_length = 0;
};

TokenUse apply_token(char* text, const OptionEntry* table) {
  TokenUse use;
  if (text == nullptr) return use;
  if (table == nullptr) table = empty_table;
  use.taken = true;
  if (begins_with(text, "-h")) {
    use.result = print_options_help(table, 0);
    return use;
  }
  if (begins_with(text, "-v")) {
    use.result = print_options_help(table, 1);
    return use;
  }
  int32_t r = 0;
  const bool command_file = begins_with(text, "cmd");
  if (command_file) {
    char* file_name = option_args(text);
    if (file_name != nullptr) r = Scanopts(file_name, table);
  }
  if (*text == '?') {
    // The query's name is the whole rest of the line.
    r += print_option(stderr, text + 1, table);
    use.result = r != 0 ? -1 : 0;
    use.name_length = std::strlen(text);
    return use;
  }
  use.taken = command_file;
  for (const OptionEntry* row = table; row->type != OPT_END; ++row) {
    if (row_selected(text, *row)) {
      use.taken = true;
      const char* name = begins_with(text, row->short_name) ? row->short_name : row->long_name;
      use.name_length = std::strlen(name);
      apply_row(text, *row);
      break;
    }
  }
  use.result = r != 0 ? -1 : 0;
  return use;
}

// Reports a token that nothing took, cut to a bounded copy: the token's
// name, or for a token without one (a stray "(" or "=") its text up to the
// next blank.
void report_unmatched(const char* token, const char* token_end) {
  constexpr size_t shown_limit = 64;
  char shown[shown_limit + 1];
  const char* end = token_end;
  if (end == token) {
    while (*end != '\0' && !text_is_space(*end)) ++end;
  }
  size_t n = static_cast<size_t>(end - token);
  if (n > shown_limit) n = shown_limit;
  std::memcpy(shown, token, n);
  shown[n] = '\0';
  unknown_option(shown);
}

// scan_line, and with report_unmatched set the same scan that also reports
// every token that nothing took. Not reported: a quoted text (an empty token
// at a double quote), and a word that lies inside the multi-word name of the
// row taken last ("Kohonen" and "maps" after "Circular Kohonen maps") or
// inside a query; a word that is itself a row's name is applied as ever.
int32_t scan_tokens(char* line, const OptionEntry* table, bool report_unmatched_tokens) {
  if (line == nullptr) return 0;
  int64_t sum = 0;
  char* p = line;
  const char* name_end = line;  // end of the row name taken last
  while (*p != '\0') {
    char* token = next_token(&p);
    if (*token == '\0' || *token == '#') break;
    const char* token_end = p;
    // Move past the token's value or argument text before the token is
    // applied: applying writes zeros behind the position, never ahead of it.
    p = skip_space(p);
    if (*p == '"') {
      p = find_char(p + 1, '"');
      if (*p != '\0') ++p;
      p = skip_space(p);
    } else if (*p == '(') {
      p = find_close_paren(p);
      if (*p != '\0') ++p;
      p = skip_space(p);
    } else if (*p == '=') {
      ++p;
      next_token(&p);
      p = skip_space(p);
    }
    const TokenUse use = apply_token(token, table);
    sum += use.result;
    if (use.taken && use.name_length > 0) {
      name_end = token + use.name_length;
    } else if (!use.taken && report_unmatched_tokens && *token != '"' && token >= name_end) {
      report_unmatched(token, token_end);
    }
  }
  return sum == 0 ? 0 : -1;
}

}  // namespace

int32_t scan_option(char* text, const OptionEntry* table) { return apply_token(text, table).result; }

int32_t scan_line(char* line, const OptionEntry* table) { return scan_tokens(line, table, false); }

int32_t scan_line_reporting(char* line, const OptionEntry* table) {
  return scan_tokens(line, table, true);
}

int32_t begin_file_reading() {
  if (file_reading_depth == 0) {
    nested_file_readings = 0;
  } else if (nested_file_readings >= MAX_NESTED_FILE_READINGS) {
    return 0;
  } else {
    ++nested_file_readings;
  }
  ++file_reading_depth;
  return 1;
}

void end_file_reading() {
  if (file_reading_depth > 0) --file_reading_depth;
}

int32_t Scanopts(const char* file_name, const OptionEntry* table) {
  const char* name = text_or_empty(file_name);
  if (scan_depth >= max_scan_depth) {
    text_fprintf(stderr, "%sCommand files nested deeper than %" PRId32 " levels, %s not scanned\n",
                 "Scanopts():", max_scan_depth, name);
    note_failure();
    return 0;
  }
  if (!begin_file_reading()) {
    text_fprintf(stderr, "%sMore than %" PRId32 " files read inside one file, %s not scanned\n",
                 "Scanopts():", MAX_NESTED_FILE_READINGS, name);
    note_failure();
    return 0;
  }
  FILE* file = open_file_not_directory(name, "rb");
  if (file == nullptr) {
    text_fprintf(stderr, "%sCould not open %s for scanning\n", "Scanopts():", name);
    note_failure();
    end_file_reading();
    return 0;
  }
  char* buffer = static_cast<char*>(std::calloc(scan_buffer_size, 1));
  if (buffer == nullptr) {
    text_fprintf(stderr, "%sCould not allocate memory for buffer\n", "Scanopts():");
    note_failure();
    std::fclose(file);
    end_file_reading();
    return 0;
  }
  ++scan_depth;
  int64_t sum = 0;
  // The file is scanned as it stands now: its lines may report into the
  // error stream, and that stream may be this very file.
  const int64_t end = stream_end(file);
  while ((end < 0 || stream_tell(file) < end) &&
         std::fgets(buffer, scan_piece_size, file) != nullptr) {
    sum += scan_line_reporting(buffer, table);
  }
  --scan_depth;
  end_file_reading();
  std::free(buffer);
  std::fclose(file);
  return sum == 0 ? 0 : -1;
}

int32_t print_option(FILE* stream, const char* name, const OptionEntry* table) {
  const char* text = text_or_empty(name);
  if (table == nullptr) table = empty_table;
  int32_t printed = 0;
  if (stream != nullptr) {
    for (const OptionEntry* row = table; row->type != OPT_END; ++row) {
      if (row_selected(text, *row) && print_row(stream, *row)) printed = 1;
    }
  }
  if (printed == 0) unknown_option(text);
  return printed;
}

int32_t print_options_help(const OptionEntry* table, int32_t mode) {
  if (table == nullptr) table = empty_table;
  if (help_header) {
    if (mode == 0) {
      text_fprintf(stderr, "\nAvailable options are:\n");
      text_fprintf(stderr, "  %s\tthis help\n  %s\tvariables and flags\n  %s\tCommandFile(filename)\n",
                   "-h", "-v", "cmd");
    } else {
      text_fprintf(stderr, "\nModifiable variables and flags are:\n");
    }
    help_header = false;
  } else {
    text_fprintf(stderr, "\n");
  }
  for (const OptionEntry* row = table; row->type != OPT_END; ++row) {
    const bool command = row->type == OPT_FUNCTION;
    if (mode == 0 && command) {
      text_fprintf(stderr, "  %s\t%s(%s)\n", text_or_empty(row->short_name),
                   text_or_empty(row->long_name), argument_description(*row));
    } else if (mode != 0 && !command) {
      text_fprintf(stderr, "  %s\t%s = ", text_or_empty(row->short_name),
                   text_or_empty(row->long_name));
      print_help_value(*row);
      text_fprintf(stderr, "\n");
    }
  }
  return 1;
}

void reset_option_state() {
  help_header = true;
  scan_depth = 0;
  file_reading_depth = 0;
  nested_file_readings = 0;
}
