// Leave-one-out runs and the handler of the LeaveOneOut command.
#include "nntrain/leaveoneout.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/net_file.h"
#include "nnengine/pattern_checks.h"
#include "nntrain/arg_scan.h"
#include "nntrain/commands.h"
#include "nntrain/option_table.h"
#include "nntrain/reports.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/memory.h"
#include "support/numtext.h"

constinit char fold_name_buffer[FOLD_NAME_SIZE] = {};

namespace {

constexpr const char* WHERE = "leaveoneout()";
// Characters of the result file's name kept before a repeat's suffix.
constexpr size_t FOLD_BASE_MAX = 75;

// Set while a run's folds execute: a fold's command that starts another
// run would overwrite "loo.net" under the outer run and multiply its work.
constinit bool run_in_progress = false;

// The selection mask of a set, one bit per row; none selects every row.
bool mask_bit(const uint8_t* mask, int64_t r) { return (mask[r / 8] >> (r & 7)) & 1u; }
void set_mask_bit(uint8_t* mask, int64_t r, bool on) {
  const uint8_t bit = static_cast<uint8_t>(1u << (r & 7));
  mask[r / 8] = on ? static_cast<uint8_t>(mask[r / 8] | bit) : static_cast<uint8_t>(mask[r / 8] & ~bit);
}

double* row_of(Matrix* m, int64_t r) { return m->data + r * m->cols; }

// The pattern that is out of the set: its values in a one-row matrix that
// always carries an id and a time (0 when the set has none), and its
// selection bit.
struct HeldRow {
  Matrix* row;
  bool selected;
};

Matrix* alloc_held_row(int32_t cols) {
  Matrix* m = alloc_matrix(1, cols);
  if (m == nullptr) return nullptr;
  m->id = static_cast<uint32_t*>(getmem(nullptr, sizeof(uint32_t)));
  m->time = static_cast<uint64_t*>(getmem(nullptr, sizeof(uint64_t)));
  if (m->id == nullptr || m->time == nullptr) {
    kill_matrix(m);
    return nullptr;
  }
  m->id[0] = 0;
  m->time[0] = 0;
  return m;
}

// Exchanges the held pattern with row r of the set: values, the id and the
// time when the set has them (the whole 64-bit time slot, so nothing is
// lost), and the selection bit when it has a mask.
void swap_held(HeldRow& held, Matrix* set, int64_t r) {
  double* a = held.row->data;
  double* b = row_of(set, r);
  for (int32_t c = 0; c < set->cols; ++c) {
    const double v = a[c];
    a[c] = b[c];
    b[c] = v;
  }
  if (set->id != nullptr) {
    const uint32_t v = held.row->id[0];
    held.row->id[0] = set->id[r];
    set->id[r] = v;
  }
  if (set->time != nullptr) {
    const uint64_t v = held.row->time[0];
    held.row->time[0] = set->time[r];
    set->time[r] = v;
  }
  if (set->selection != nullptr) {
    const bool v = held.selected;
    held.selected = mask_bit(set->selection, r);
    set_mask_bit(set->selection, r, v);
  }
}

// Takes row r out of the set into held (which holds zeros): the rows after
// it, their mask bits included, move up by one. The mask keeps its block,
// so the bit after the last row is free while the pattern is out.
void take_out(HeldRow& held, Matrix* set, int32_t r) {
  swap_held(held, set, r);
  if (set->selection != nullptr) {
    for (int64_t i = r; i + 1 < set->rows; ++i) set_mask_bit(set->selection, i, mask_bit(set->selection, i + 1));
    set_mask_bit(set->selection, set->rows - 1, false);
  }
  // Deleting one of at least two rows keeps values; a shrink that fails
  // keeps the old block, which still holds the rows.
  delete_rows_matrix(set, r, 1);
}

// Puts the held pattern back as row r: the rows from r on, with their mask
// bits, move down by one. 0 when the row cannot be inserted.
int32_t put_back(HeldRow& held, Matrix* set, int32_t r) {
  if (!insert_rows_matrix(set, r, 1)) return 0;
  if (set->selection != nullptr) {
    for (int64_t i = set->rows - 1; i > r; --i) set_mask_bit(set->selection, i, mask_bit(set->selection, i - 1));
    set_mask_bit(set->selection, r, false);
  }
  swap_held(held, set, r);
  return 1;
}

template <class T>
bool copy_block(T** to, const T* from, int64_t count) {
  if (from == nullptr || count <= 0) return true;
  *to = static_cast<T*>(getmem_array(nullptr, count, sizeof(T)));
  if (*to == nullptr) return false;
  std::memcpy(*to, from, static_cast<size_t>(count) * sizeof(T));
  return true;
}

// A copy of the set for one repeat's command: values, ids and times, and
// the column statistics, noise and selection mask that the training
// routines read.
Matrix* copy_fold_set(const Matrix* set) {
  Matrix* m = copy_matrix(set);
  if (m == nullptr) return nullptr;
  const int64_t cols = set->cols;
  const bool ok = (set->rows < 1 || set->id == nullptr || m->id != nullptr) &&
                  (set->rows < 1 || set->time == nullptr || m->time != nullptr) &&
                  copy_block(&m->mean, set->mean, cols) && copy_block(&m->min, set->min, cols) &&
                  copy_block(&m->max, set->max, cols) && copy_block(&m->sdev, set->sdev, cols) &&
                  copy_block(&m->noise, set->noise, cols) &&
                  copy_block(&m->selection, set->selection, (int64_t{set->rows} + 7) / 8);
  if (!ok) {
    kill_matrix(m);
    return nullptr;
  }
  return m;
}

// Runs the command once on a copy of the reduced set, made current for it;
// afterwards whatever set the command left current is freed and the one
// that was current before is put back. 0 when no copy can be made.
int32_t run_command(char* command, const OptionEntry* table, const Matrix* reduced) {
  Matrix* fold_set = copy_fold_set(reduced);
  if (fold_set == nullptr) {
    report_error("Memory allocation error", WHERE, ERR_TEXT);
    return 0;
  }
  Matrix* current = engine_state.pattern_set;
  engine_state.pattern_set = fold_set;
  scan_line(command, table);
  kill_matrix(engine_state.pattern_set);
  engine_state.pattern_set = current;
  return 1;
}

// Closes the result stream, the file that name names (as a rule the last
// ResultFile name).
void close_result_stream(const char* name = engine_state.result_file_name) {
  if (engine_state.result_stream != nullptr) MyCloseFileNamed(engine_state.result_stream, name);
  engine_state.result_stream = nullptr;
}

// A network that can evaluate the held row: activated, with a last layer and
// no more inputs and targets than the row has columns.
bool can_evaluate(const Network* net, const Matrix* row) {
  return net != nullptr && (net->flags & NET_ACTIVATED) != 0 && last_layer(net) != nullptr &&
         int64_t{row->cols} >= int64_t{net->nin} + net->nout;
}

// Appends fold's row of repeat to that repeat's result file: "%3d ", then
// the held pattern's statistics. Nothing, not even the number, when the
// network cannot evaluate it.
void write_fold_row(Network* net, int64_t fold, int32_t repeat, Matrix* held) {
  if (!can_evaluate(net, held)) return;
  const char* name = fold_file_name(engine_state.result_file_name, repeat);
  FILE* fp = MyOpenFile(name, "a");
  if (fp == nullptr) return;
  engine_state.result_stream = fp;
  text_fprintf(fp, "%3d ", static_cast<int32_t>(fold));
  pattern_statistics_row(net, held, net->environment, 0);
  close_result_stream(name);
}

void write_header(FILE* out, const Network* net) {
  std::fputs("#     ", out);
  for (uint32_t j = 0; j < net->nout; ++j) std::fputs("output    target    error     relative% ", out);
  std::fputs("\n", out);
}

}  // namespace

const char* fold_file_name(const char* name, int32_t repeat) {
  if (name == nullptr) name = "";
  if (repeat < 1) return name;
  size_t length = 0;
  while (length < FOLD_BASE_MAX && name[length] != '\0') ++length;
  std::memcpy(fold_name_buffer, name, length);
  fold_name_buffer[length] = '\0';
  char* dot = std::strrchr(fold_name_buffer, '.');
  size_t at = length;
  if (dot != nullptr && dot[1] != '/' && dot[1] != '\\') at = static_cast<size_t>(dot - fold_name_buffer);
  text_snprintf(fold_name_buffer + at, sizeof(fold_name_buffer) - at, ".l%2.2d", repeat);
  return fold_name_buffer;
}

int32_t leaveoneout(Network** netp, Matrix* patterns, int32_t offset, int32_t number,
                    int32_t repeats, char* command, const OptionEntry* table) {
  if (run_in_progress) {
    report_error("Run already in progress", WHERE, ERR_TEXT);
    return 0;
  }
  Network* net = netp != nullptr ? *netp : nullptr;
  if (net == nullptr || (net->flags & NET_ACTIVATED) == 0) {
    report_error("Network not activated", WHERE, ERR_TEXT);
    return 0;
  }
  if (patterns == nullptr || patterns->rows < 2 || patterns->cols < 2 || patterns->data == nullptr) {
    report_error("Can't handle less than 2 patterns", WHERE, ERR_TEXT);
    return 0;
  }
  if (command == nullptr || table == nullptr || std::strlen(command) < 3) {
    report_error("No training function", WHERE, ERR_TEXT);
    return 0;
  }
  const int32_t rows = patterns->rows;
  if (offset < 0 || offset >= rows) {
    char text[96];
    text_snprintf(text, sizeof text, "Offset %" PRId32 " outside the set of %" PRId32 " patterns",
                  offset, rows);
    report_error(text, WHERE, ERR_TEXT);
    return 0;
  }
  // Rows the network cannot evaluate, or values that are not finite, would
  // make every fold fail: the run is refused before anything is written.
  if (!training_set_usable(net, patterns, WHERE)) return 0;
  HeldRow held = {alloc_held_row(patterns->cols), false};
  if (held.row == nullptr) {
    report_error("Memory allocation error", WHERE, ERR_TEXT);
    return 0;
  }
  std::memset(held.row->data, 0, static_cast<size_t>(patterns->cols) * sizeof(double));

  if (number < 0) number = rows;
  if (engine_state.result_stream != nullptr) {
    write_header(engine_state.result_stream, net);
    close_result_stream();
  }
  save_net(net, LOO_NET_FILE);
  engine_state.verbose = 0;
  take_out(held, patterns, offset);

  const int64_t last = std::min<int64_t>(int64_t{offset} + number - 1, rows - 1);
  run_in_progress = true;
  for (int64_t fold = offset; fold <= last; ++fold) {
    kill_net(*netp);
    *netp = load_net(LOO_NET_FILE);
    engine_state.epoch_counter = 0;
    // Without the network of the run the fold has nothing to start from:
    // its command does not run and its files get nothing.
    const bool loaded = *netp != nullptr;
    for (int32_t repeat = 0; loaded && repeat < repeats; ++repeat) {
      const int32_t ran = run_command(command, table, patterns);
      close_result_stream();  // the command may have opened one
      if (ran) write_fold_row(*netp, fold, repeat, held.row);
    }
    if (fold < last) swap_held(held, patterns, fold);
  }
  run_in_progress = false;

  if (!put_back(held, patterns, static_cast<int32_t>(last >= offset ? last : offset))) {
    report_error("Memory allocation error", WHERE, ERR_TEXT);
  }
  kill_matrix(held.row);
  engine_state.result_stream = MyOpenFile(engine_state.result_file_name, "a");
  return 1;
}

void reset_leaveoneout_state() {
  std::memset(fold_name_buffer, 0, sizeof(fold_name_buffer));
  run_in_progress = false;
}

void leaveoneout_command(char* text) {
  const char* args = text != nullptr ? text : "";
  int32_t v[3] = {0, 0, 1};
  char command[LOO_COMMAND_MAX + 1];
  const char* rest = nullptr;
  int64_t length = 0;
  // "offset,number,repeats,command", else "offset,number,command" with one
  // repeat; the command is the word up to the first blank.
  if (scan_int_fields(args, v, 3, &rest) == 3 && *rest == ',') {
    length = scan_word(rest + 1, command, sizeof(command));
  }
  if (length == 0) {
    v[2] = 1;
    if (scan_int_fields(args, v, 2, &rest) == 2 && *rest == ',') {
      length = scan_word(rest + 1, command, sizeof(command));
    }
  }
  if (length <= 0) {
    report_error(args, "leaveoneout() - Invalid parms", ERR_TEXT);
    return;
  }
  if (leaveoneout(&engine_state.current_net, engine_state.pattern_set, v[0], v[1], v[2], command,
                  option_table) == 0) {
    note_failure();
  }
}
