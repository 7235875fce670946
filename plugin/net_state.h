// NetState: the per-instance state of every network filter (4 to 7, 23, 24,
// 26) and of the plot analyser "VentrelPlotFilter". It lives in the instance
// memory that the host allocates and frees, holds plain values only (no
// pointers, nothing owned) and carries the values of the last decoded line,
// the eight gas estimates, the fallback level and the instance's network
// load state. The estimators that fill it are in plugin/estimators.h and
// plugin/sinoid_pair.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/catalogue.h"

// Samples a state keeps: one line of up to 64, or two sinoid halves of 32.
inline constexpr int32_t NET_STATE_SAMPLES = 64;
// Gas columns of the network filters ("ether" ... "Aceton").
inline constexpr int32_t NET_OUTPUTS = 8;
// Values of the row that extract_rbfsig_data leaves: AH, AVG0, AVG2 and the
// 32 + 32 ratios of a sinoid pair.
inline constexpr int32_t RBFSIG_ROW_SIZE = 67;
// Capacity of the input and output vectors of one evaluation. A network whose
// input or output count reaches it is refused at the instance's load.
inline constexpr int32_t NET_VECTOR_SIZE = 80;

// NetState.load_state
enum : int32_t {
  NET_LOAD_FAILED = -1,  // the instance's one load failed; it hands the fallback level
  NET_NOT_LOADED = 0,    // no accepted line yet
  NET_LOADED = 1,        // evaluates with the process's current network
};

struct NetState {
  double enabled;       // 1.0 when the line (or pair) asks for an estimate
  double device_id;     // the line's instrument id as a signed 32-bit value
  double humidity;      // relative humidity, percent
  double temperature;   // degrees Celsius
  double abs_humidity;  // g/m^3, from the two fields above
  double time_stamp;    // OLE date; value 0 of every row the filters hand on
  double raw[NET_STATE_SAMPLES];    // ADC counts; entries past sample_count are stale
  double value[NET_STATE_SAMPLES];  // converted sample values; likewise
  int32_t sample_count;             // entries the last line filled (64 for a pair)
  double outputs[NET_OUTPUTS];      // the estimates in gas-8 column order
  double rbfsig_row[RBFSIG_ROW_SIZE];  // the row of extract_rbfsig_data
  double fallback;                  // stands in for the outputs when no network runs
  int32_t load_state;               // NET_NOT_LOADED, NET_LOADED or NET_LOAD_FAILED
  int32_t ni;                       // input count that this instance's load accepted
  int32_t no;                       // output count of that network
};

static_assert(offsetof(NetState, raw) == 48);
static_assert(offsetof(NetState, value) == 560);
static_assert(offsetof(NetState, sample_count) == 1072);
static_assert(offsetof(NetState, outputs) == 1080);
static_assert(offsetof(NetState, rbfsig_row) == 1144);
static_assert(offsetof(NetState, fallback) == 1680);
static_assert(offsetof(NetState, load_state) == 1688);
static_assert(offsetof(NetState, ni) == 1692);
static_assert(offsetof(NetState, no) == 1696);
static_assert(sizeof(NetState) == 1704);

// The state must fit the instance memory of the network filters and the
// state that the analyser "VentrelPlotFilter" asks for behind its 8-byte head.
inline constexpr size_t NET_STATE_ANALYSER_SIZE = 2152;
static_assert(sizeof(NetState) <= FILTER_MEMORY_NETSTATE);
static_assert(sizeof(NetState) <= NET_STATE_ANALYSER_SIZE);
