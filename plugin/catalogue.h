// The filter catalogue: one constant row per filter 0 to 27 with everything
// that DiscoverFilter answers (kind, display name, instance memory, default
// parameter text), what InitializeFilter declares (columns or chart series),
// the generic set-up steps (parameter text, sensor byte) and the filter's own
// hooks. The entry points in entry.cpp only walk this table.
//
// Plugging a filter in
// --------------------
// A filter's own code lives in a file of its group (trackers, estimators,
// viewers, extractors) and is reached through two hook slots of its row in
// filter_catalogue (catalogue.cpp). To plug a filter in, declare its functions
// in the group's header, include that header in catalogue.cpp and put the
// function names into the row's `prepare`, `init` and `execute` slots; nothing
// in entry.cpp changes.
//
// InitializeFilter(index, memory, text, host) runs, for a valid index:
//   1. `prepare(sensor)`, when set, before anything else: the filter's
//      process-wide resets (the delta viewer's call count, the sinoid memos
//      of the extractors and the overview), given the row's `sensor`. They
//      touch no instance memory and happen whatever memory the host passes;
//   2. host->set_mode(1) for a data filter, 0 for a viewer;
//   3. data filters: host->set_column_name(i, columns[i]) for every column in
//      ascending order; viewers: host->add_series(0, series);
//   4. when `reads_concentrations` is set and a text is given, the text is
//      read into filter_concentrations (converters.h);
//   5. when `sensor` is 0, 1 or 2, that number goes into byte 0 of the
//      instance memory;
//   6. `init(memory, text)`, when set: the filter's own set-up of its instance
//      memory (tracker and estimator set-up).
// Steps 5 and 6 touch the instance memory and are skipped when the host
// passes none; `init` and `execute` are therefore never given a null
// `memory`.
//
// ExecuteFilter(index, memory, -, input, out) calls `execute(memory, input,
// row, work)` with two row buffers of FILTER_ROW_SIZE doubles, both cleared.
// The hook writes the row it hands on into `row` (value 0 the time stamp for
// data filters, 64 chart values for viewers) and returns its length; 0 (or a
// negative count) hands nothing on. The frame calls the host's output
// function once with `row` when the count is 1 to FILTER_ROW_SIZE, and never
// otherwise, so a hook cannot call the host twice or hand on a row that
// overruns the buffers. `input` is a terminated text line for a data filter
// and a pointer to doubles (a sinoid converter row) for a viewer; it is never
// null. `work` is the second buffer, free for the hook's own use.
//
// An `execute` slot left null means the filter is not built into this
// library: it is still listed and initialised (columns, parameter text,
// sensor byte), but it hands nothing on.
//
// Instance memory holds plain values only. A hook's record must fit in the
// row's memory_needed; static_assert it against the FILTER_MEMORY_* constants
// below (e.g. three PeakTracker records in FILTER_MEMORY_PEAKS).
#pragma once

#include <cstdint>

#include "plugin/host_api.h"

// The two row buffers of every ExecuteFilter call; no row is longer.
inline constexpr int32_t FILTER_ROW_SIZE = 300;

// Instance memory that the host allocates, by the filters' needs.
inline constexpr uint32_t FILTER_MEMORY_SMALL = 400;     // converters, viewers, extractors
inline constexpr uint32_t FILTER_MEMORY_PEAKS = 3552;    // filter 2: three peak trackers
inline constexpr uint32_t FILTER_MEMORY_FIRE = 2392;     // filter 3: one fire tracker
inline constexpr uint32_t FILTER_MEMORY_NETSTATE = 2252; // network filters (and 25)

// Runs first in InitializeFilter (step 1 above) with the row's sensor.
using FilterPrepareHook = void (*)(int8_t sensor);
// Runs inside InitializeFilter (step 6 above). `text` is the host's
// parameter text or nullptr.
using FilterInitHook = void (*)(void* memory, const char* text);
// Runs inside ExecuteFilter; returns the number of values of `row` to hand on.
using FilterExecuteFn = int32_t (*)(void* memory, const void* input, double* row,
                                    double* work);

// A bounded list of column names (or, with count 0, none).
struct FilterColumns {
  const char* const* names;
  uint32_t count;
};

inline constexpr int8_t FILTER_NO_SENSOR = -1;

struct FilterEntry {
  uint32_t kind;                 // DATA_FILTER or VIEWER_FILTER
  const char* name;              // display name (shorter than FILTER_NAME_SIZE)
  uint32_t memory_needed;        // bytes of instance memory
  const char* default_text;      // written into `parameters`; nullptr leaves it untouched
  FilterColumns columns;         // data filters: the columns in ascending order
  const char* series;            // viewers: "Points" or "FastLine"
  bool reads_concentrations;     // the parameter text sets filter_concentrations
  int8_t sensor;                 // sensor byte 0..2, or FILTER_NO_SENSOR
  FilterPrepareHook prepare;     // before set_mode, whatever the memory; may be null
  FilterInitHook init;           // after the generic set-up; may be null
  FilterExecuteFn execute;       // null: not built, hands nothing on
};

extern const FilterEntry filter_catalogue[FILTER_COUNT];

// The row of a filter, or nullptr for an index of FILTER_COUNT or more.
const FilterEntry* filter_entry(uint32_t index);
