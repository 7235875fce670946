// The engine's process-wide state: the option variables that the option
// table sets by name (their rows are the first 25 of option_table, in
// nntrain/option_table.h), and EngineState, the current network, pattern
// sets, output streams and run counters shared by the engine, the commands
// and the embedding calls. Everything here is constant-initialised plain
// data that lives from load to process end; readers and writers use the
// variables directly.
#pragma once

#include <cstdint>
#include <cstdio>

#include "support/matrix.h"

struct Network;

// Option variables, in the order of their rows (defaults in the comments).
extern double InputLo;             // 0.1   target range of scaled inputs
extern double InputHi;             // 1.0
extern double TargetLo;            // 0.1   range of scaled targets
extern double TargetHi;            // 0.9
extern double HysteresisLo;        // -1e8  band below which an output gives no error
extern double HysteresisHi;        // 1e8   band above which an output gives no error
extern int32_t ScalePatterns;      // 1     0 none, 1 min-max, 2 autoscale, 3 uniform, 4 unit length
extern double LearningRate;        // 1.0
extern double Moment;              // 0.0
extern double SigmaRBFrate;        // 1.0   rate of the radial-basis width gradient
extern double MonitorFactor;       // 1.1
extern int32_t MAXITS;             // 10000 (the language's "long", 32 bits)
extern int32_t ErrorFunction;      // 0     bits 1, 2, 4 reshape each output error
extern double RelFactor;           // 2.0   scale of the error-function bits
extern double EpsilonStart;        // 1.0
extern double EpsilonStop;         // 0.05
extern double SigmaStart;          // 5.0
extern double SigmaStop;           // 0.01
extern double HrsStopLimit;        // 1e-5
extern double STSOM_stparam_begin;  // 1.0
extern double STSOM_stparam_end;    // 0.1
extern double STSOM_wfparam;        // 0.1
extern double STSOM_activitydecay;  // 0.9
extern int32_t Kohonen2RBFtransform;  // 1  Kohonen outputs as exp(-d / width)
extern int32_t circ;               // 0     "Circular Kohonen maps": grid distance wraps

// The resume options are the first rows of the table that are not
// commands: InputLo to ScalePatterns. Every resume file carries them.
constexpr int32_t resume_option_count = 7;

// Length of EngineState.result_file_name, terminator included.
constexpr int32_t RESULT_FILE_NAME_SIZE = 80;

struct EngineState {
  Network* current_net;   // the network every command and NN_Evaluate use
  Matrix* pattern_set;    // training set, or NN_Load's one-row evaluation buffer
  Matrix* test_set;       // test (reference) set of the trainer
  Matrix* monitor_set;    // monitor set of the trainer
  FILE* result_stream;    // none until ResultFile; output for none is dropped
  FILE* logging_stream;   // none until LoggingFile
  FILE* plot_stream;      // none until PlotFile
  char result_file_name[RESULT_FILE_NAME_SIZE];  // last ResultFile name, "stdout" at start
  int32_t verbose;        // progress reports of build, activation, kill, loading
  int32_t epoch_counter;  // epochs trained so far
  int32_t training_run_counter;  // finished train runs
};

extern EngineState engine_state;

// Puts the engine back as the library loads: frees the current network and
// the three pattern sets, closes the result, logging and plot streams, sets
// every option variable to its default and EngineState to its load-time
// values, then resets the support library (support/support_state.h). Tests
// and fuzz targets call it (or a reset above it) before each run.
void reset_engine_state();
