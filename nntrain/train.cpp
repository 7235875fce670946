// The method table and the training driver of the TrainNetwork command: a
// learning function called in blocks of epochs until a target error, the
// epoch budget or the monitor set's early-stop rule ends the run, with the
// learning curves of the training, test and monitor sets on the plot stream.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/pattern_checks.h"
#include "nnengine/pattern_error.h"
#include "nntrain/commands.h"
#include "nntrain/learning.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/numtext.h"

const TrainMethod method_table[4] = {
    {"sab", sab},
    {"bep", bep},
    {"scg", scg},
    {nullptr, nullptr},
};

char training_method_name[80] = "";

LearningFunction find_method(const char* name) {
  if (name == nullptr) return nullptr;
  for (const TrainMethod* row = method_table; row->name != nullptr; ++row) {
    if (std::strcmp(row->name, name) == 0) return row->function;
  }
  return nullptr;
}

void reset_train_state() { training_method_name[0] = '\0'; }

namespace {

// The fields of a TrainNetwork text, "error,maxits,interval,method".
struct TrainArgs {
  double target;
  int32_t maxits;
  int32_t interval;
  char* name;      // the method name: up to the first blank
  char* name_end;
};

// Reads the fields as "%lf,%ld,%ld,%s" would, with the 32-bit fields
// refused when they pass int32_t; the number of fields read (0 to 4).
int32_t scan_train_args(char* args, TrainArgs* out) {
  char* p = args;
  const char* end = nullptr;
  out->target = text_strtod(p, &end);
  if (end == p) return 0;
  p = args + (end - args);
  if (*p++ != ',') return 1;
  if (!text_scan_int32(p, &out->maxits, &end)) return 1;
  p = args + (end - args);
  if (*p++ != ',') return 2;
  if (!text_scan_int32(p, &out->interval, &end)) return 2;
  p = args + (end - args);
  if (*p++ != ',') return 3;
  while (text_is_space(*p)) ++p;
  if (*p == '\0') return 3;
  out->name = p;
  while (*p != '\0' && !text_is_space(*p)) ++p;
  out->name_end = p;
  return 4;
}

// a + b for the 32-bit counters, wrapping instead of overflowing.
int32_t counter_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void write_title(FILE* fp, const char* suffix) {
  if (fp == nullptr) return;
  text_fprintf(fp, "\" MSE_%" PRId32 "%s\n", engine_state.training_run_counter, suffix);
  std::fflush(fp);
}

void write_point(FILE* fp, double error) {
  if (fp == nullptr) return;
  text_fprintf(fp, "%" PRId32 " %lf\n", engine_state.epoch_counter, error);
  std::fflush(fp);
}

// Ends a curve file and copies it to the plot stream in pieces of at most
// 24 characters. Exactly the length that the file has before the copy is
// copied, so a plot stream that writes into the same file cannot make the
// copy chase its own tail.
void append_curve(FILE* curve, FILE* plot) {
  std::fputs("\n", curve);
  std::fflush(curve);
  int64_t remaining = stream_end(curve);
  std::rewind(curve);
  if (plot == nullptr) return;
  char piece[24];
  while (remaining > 0) {
    const size_t want = remaining < 24 ? static_cast<size_t>(remaining) : sizeof piece;
    const size_t got = std::fread(piece, 1, want, curve);
    if (got == 0) break;
    std::fwrite(piece, 1, got, plot);
    remaining -= static_cast<int64_t>(got);
  }
  std::fflush(plot);
}

}  // namespace

void train(Network* net, Matrix* patterns, char* args, Matrix* test, Matrix* monitor) {
  TrainArgs a{};
  // A target that is NaN or infinite can never be met or compared: such a
  // run would end at once or only at its epoch budget, so it is refused
  // like any other text that does not give the fields.
  if (args == nullptr || scan_train_args(args, &a) < 4 || a.interval < 1 ||
      !std::isfinite(a.target)) {
    report_error(args != nullptr ? args : "", "train() - Invalid parms", ERR_TEXT);
    return;
  }
  const size_t name_length = static_cast<size_t>(a.name_end - a.name);
  if (name_length >= sizeof training_method_name) {
    // Too long for the field: no method has such a name. The report shows
    // the whole name, terminated for the moment in the caller's text.
    const char kept = *a.name_end;
    *a.name_end = '\0';
    report_error(a.name, "train() - Unknown method ", ERR_TEXT);
    *a.name_end = kept;
    return;
  }
  std::memcpy(training_method_name, a.name, name_length);
  training_method_name[name_length] = '\0';
  const LearningFunction method = find_method(training_method_name);
  if (method == nullptr) {
    report_error(training_method_name, "train() - Unknown method ", ERR_TEXT);
    return;
  }
  run_training(method, net, patterns, a.target, a.maxits, a.interval, test, monitor);
}

void run_training(LearningFunction method, Network* net, Matrix* patterns, double target,
                  int32_t maxits, int32_t interval, Matrix* test, Matrix* monitor) {
  if (method == nullptr || interval < 1) return;  // train refuses both before this
  // A training set that does not fit the network, or holds a value that is
  // not finite, would only give failure points or spread NaN through the
  // weights: the run is refused before anything is written or changed.
  // Without a network or a set the run goes ahead and plots the failure
  // values, as it always has.
  if (net != nullptr && patterns != nullptr && !training_set_usable(net, patterns, "train()")) {
    return;
  }
  // A test or monitor set that does not fit keeps its curve (of failure
  // values), but its error means nothing: the monitor rule leaves it out.
  bool monitor_fits = true;
  if (net != nullptr) {
    if (test != nullptr) pattern_set_fits(test, supervised_columns(net), "test set", "train()");
    if (monitor != nullptr) {
      monitor_fits = pattern_set_fits(monitor, supervised_columns(net), "monitor set", "train()");
    }
  }
  FILE* plot = engine_state.plot_stream;
  FILE* ref = test != nullptr ? MyOpenFile("ref.plt", "w+") : nullptr;
  FILE* mon = monitor != nullptr ? MyOpenFile("mon.plt", "w+") : nullptr;
  write_title(plot, "");
  write_title(ref, "_ref");
  write_title(mon, "_mon");

  if (engine_state.epoch_counter == 0) {
    // The training error is measured even without a plot stream: it leaves
    // the summed gradient in the network, whatever is written.
    const double error = epoch_error_gradient(net, patterns);
    write_point(plot, error);
    if (ref != nullptr) write_point(ref, mean_pattern_error(net, test));
    if (mon != nullptr) write_point(mon, mean_pattern_error(net, monitor));
  }

  double err = target + 1.0;
  int64_t its = 0;  // 64 bits: maxits plus one interval passes int32_t
  bool first_block = true;
  double best = 0.0;
  while (its < maxits && err > target && err != -1.0 && err != -2.0) {
    err = method(net, patterns, target, interval);
    engine_state.epoch_counter = counter_add(engine_state.epoch_counter, interval);
    its += interval;
    write_point(plot, err);
    if (ref != nullptr) write_point(ref, mean_pattern_error(net, test));
    if (monitor != nullptr) {
      const double m = mean_pattern_error(net, monitor);
      write_point(mon, m);
      if (monitor_fits) {
        if (first_block) {
          best = m;
        } else if (m > MonitorFactor * best) {
          // The early stop ends a run that went as planned: no error.
          report_warning("Error in monitor set increasing too much", "train()", ERR_TEXT);
          break;
        }
        if (m < best) best = m;
      }
    }
    first_block = false;
  }

  if (err == -2.0) note_failure();  // the learning function could not run
  if (plot != nullptr) {
    std::fputs("\n", plot);
    std::fflush(plot);
  }
  if (ref != nullptr) append_curve(ref, plot);
  if (mon != nullptr) append_curve(mon, plot);
  if (ref != nullptr) MyCloseFileNamed(ref, "ref.plt");
  if (mon != nullptr) MyCloseFileNamed(mon, "mon.plt");
  engine_state.training_run_counter = counter_add(engine_state.training_run_counter, 1);
}

void train_network_command(char* args) {
  char empty[] = "";
  train(engine_state.current_net, engine_state.pattern_set, args != nullptr ? args : empty,
        engine_state.test_set, engine_state.monitor_set);
}
