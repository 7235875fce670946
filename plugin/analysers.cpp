// The 16 analysers, their table and the four analyser exports. Each analyser
// turns a data line into one value (eight for the plot analyser) that it
// hands to the host through the host's callback table.
#include "plugin/analysers.h"

#include <cstring>

#include "plugin/instance_memory.h"
#include "plugin/net_filters.h"
#include "records/measurement.h"
#include "records/trackers.h"

double standby_memo = 0.0;
int32_t standby_memo_valid = 0;

namespace {

constexpr int32_t STANDBY_SAMPLE = 4;

// The trackers of the peak and fire analysers: window 10, minimum count 2,
// maximum slope 0.1. The scale of S0 (3.0) differs from that of filter 2 and
// the slope from filter 3 on purpose; the analysers keep their own tuning.
constexpr int32_t ANALYSER_WINDOW = 10;
constexpr int32_t ANALYSER_MIN_COUNT = 2;
constexpr double ANALYSER_MAX_SLOPE = 0.1;

// State sizes of the rows. The host allocates each plus the 8-byte head:
// 10 bytes for the channel analysers, 1192 for a peak analyser, 2400 for
// "FireFilter" and 2160 for "VentrelPlotFilter".
constexpr int32_t CHANNEL_STATE_SIZE = 2;
constexpr int32_t PEAKS_STATE_SIZE = 1184;
constexpr int32_t FIRE_STATE_SIZE = 2392;
constexpr int32_t PLOT_STATE_SIZE = 2152;  // the estimator state of the network filters
static_assert(sizeof(ChannelState) == CHANNEL_STATE_SIZE);
static_assert(sizeof(PeakTracker) == PEAKS_STATE_SIZE);
static_assert(sizeof(FireTracker) == FIRE_STATE_SIZE);
static_assert(CHANNEL_STATE_SIZE + ANALYSER_HEAD_SIZE == 10);
static_assert(PEAKS_STATE_SIZE + ANALYSER_HEAD_SIZE == 1192);
static_assert(FIRE_STATE_SIZE + ANALYSER_HEAD_SIZE == 2400);
static_assert(PLOT_STATE_SIZE + ANALYSER_HEAD_SIZE == 2160);

constexpr int32_t PLOT_OUTPUTS = 8;

void put(const AnalyserHostCallbacks* callbacks, int32_t index, double value) {
  if (callbacks != nullptr && callbacks->put_value != nullptr) callbacks->put_value(index, value);
}

void put_coded(const AnalyserHostCallbacks* callbacks, int32_t index, int32_t code,
               double value) {
  if (callbacks != nullptr && callbacks->put_coded_value != nullptr) {
    callbacks->put_coded_value(index, code, value);
  }
}

void set_channel(void* state, uint8_t index, uint8_t flag) {
  ChannelState* c = static_cast<ChannelState*>(state);
  c->index = index;
  c->flag = flag;
}

void peaks_init(void* state, int32_t channel, double scale) {
  with_instance<PeakTracker>(state, [&](PeakTracker& t) {
    peak_tracker_init(&t, ANALYSER_WINDOW, ANALYSER_MAX_SLOPE, ANALYSER_MIN_COUNT, channel, 0.0,
                      scale);
  });
}

// ---------------------------------------------------------------------------
// The plot analyser runs the estimator of the filter "Ventrel sinoids rbfsig"
// on its estimator state, sharing that filter's pairing flags: net_state_init
// at initialisation, then estimate_sinoids_rbfsig for every line, with the
// state's eight outputs (the gas-8 column order) copied into out.
static_assert(sizeof(NetState) <= PLOT_STATE_SIZE);
static_assert(PLOT_OUTPUTS == NET_OUTPUTS);

void plot_state_init(void* state) { net_plot_init(state); }

int32_t plot_estimate(void* state, const char* line, double out[PLOT_OUTPUTS]) {
  return net_plot_estimate(state, line, out);
}
// ---------------------------------------------------------------------------

bool ascii_equal_folded(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = *a;
    char cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
}

// The head of the instance memory: 0 for none; for a row, row + 1 in the
// low 32 bits and a check word made from it in the high 32 bits, so that
// memory the host never initialised (zeros, fill patterns, old small
// numbers) is not taken for an instance. Read and written bytewise, so the
// host's memory needs no particular alignment for it.
constexpr uint64_t HEAD_CHECK = 0x4B564C41u;  // "AVLK"

uint64_t read_head(const void* memory) {
  uint64_t head = 0;
  std::memcpy(&head, memory, sizeof head);
  return head;
}

void write_head(void* memory, uint64_t head) { std::memcpy(memory, &head, sizeof head); }

const AnalyserEntry* row_of_head(uint64_t head) {
  const uint64_t number = head & 0xFFFFFFFFu;
  if (number < 1 || number > ANALYSER_COUNT) return nullptr;
  if ((head >> 32) != (HEAD_CHECK ^ number)) return nullptr;
  return &analyser_table[number - 1];
}

uint64_t head_of_row(const AnalyserEntry* row) {
  if (row == nullptr) return 0;
  const uint64_t number = static_cast<uint64_t>(row - analyser_table) + 1;
  return ((HEAD_CHECK ^ number) << 32) | number;
}

void* state_of(void* memory) { return static_cast<unsigned char*>(memory) + ANALYSER_HEAD_SIZE; }

}  // namespace

// ---------------------------------------------------------------------------
// Init slots.

void analyser_channel0_init(uintptr_t context, const char* name, void* state) {
  set_channel(state, 9, 1);
}

void analyser_channel1_init(uintptr_t context, const char* name, void* state) {
  set_channel(state, 10, 0);
}

void analyser_channel2_init(uintptr_t context, const char* name, void* state) {
  set_channel(state, 11, 0);
}

void analyser_standby_init(uintptr_t context, const char* name, void* state) {
  set_channel(state, STANDBY_SAMPLE, 1);
  standby_memo_valid = 0;
}

void analyser_s0_peaks_init(uintptr_t context, const char* name, void* state) {
  peaks_init(state, 15, 3.0);
}

void analyser_s1_peaks_init(uintptr_t context, const char* name, void* state) {
  peaks_init(state, 16, 1.0);
}

void analyser_s2_peaks_init(uintptr_t context, const char* name, void* state) {
  peaks_init(state, 17, 1.0);
}

void analyser_fire_init(uintptr_t context, const char* name, void* state) {
  with_instance<FireTracker>(state, [](FireTracker& f) {
    fire_tracker_init(&f, ANALYSER_WINDOW, ANALYSER_MAX_SLOPE, ANALYSER_MIN_COUNT);
  });
}

void analyser_plot_init(uintptr_t context, const char* name, void* state) {
  plot_state_init(state);
}

// ---------------------------------------------------------------------------
// Execute slots. All but the tracker and plot slots decode the line first and
// hand nothing for a rejected line.

void analyser_temperature_execute(uintptr_t context, uintptr_t host_value, void* state,
                                  uint32_t host_number, const char* line,
                                  const AnalyserHostCallbacks* callbacks) {
  MeasurementRecord mycp{};
  if (!decode_data_line(line, &mycp)) return;
  put(callbacks, 0, mycp.temperature);
}

void analyser_humidity_execute(uintptr_t context, uintptr_t host_value, void* state,
                               uint32_t host_number, const char* line,
                               const AnalyserHostCallbacks* callbacks) {
  MeasurementRecord mycp{};
  if (!decode_data_line(line, &mycp)) return;
  put(callbacks, 0, mycp.humidity);
}

void analyser_sensor_execute(uintptr_t context, uintptr_t host_value, void* state,
                             uint32_t host_number, const char* line,
                             const AnalyserHostCallbacks* callbacks) {
  MeasurementRecord mycp{};
  if (!decode_data_line(line, &mycp)) return;
  const int32_t k = static_cast<const ChannelState*>(state)->index;
  if (k < mycp.sample_count && k < MEASUREMENT_MAX_SAMPLES) put(callbacks, 0, mycp.value[k]);
}

void analyser_adc_execute(uintptr_t context, uintptr_t host_value, void* state,
                          uint32_t host_number, const char* line,
                          const AnalyserHostCallbacks* callbacks) {
  MeasurementRecord mycp{};
  if (!decode_data_line(line, &mycp)) return;
  const int32_t k = static_cast<const ChannelState*>(state)->index;
  if (k < mycp.sample_count && k < MEASUREMENT_MAX_SAMPLES) put(callbacks, 0, mycp.raw[k]);
}

void analyser_sensor_standby_execute(uintptr_t context, uintptr_t host_value, void* state,
                                     uint32_t host_number, const char* line,
                                     const AnalyserHostCallbacks* callbacks) {
  MeasurementRecord mycp{};
  if (!decode_data_line(line, &mycp)) return;
  if ((standby_flags(mycp) & RECORD_SENSOR_BITS) == 0) {
    standby_memo = mycp.value[STANDBY_SAMPLE];
    put(callbacks, 0, standby_memo);
    standby_memo_valid = 1;
  } else if (standby_memo_valid == 1) {
    put(callbacks, 0, standby_memo);
  }
}

void analyser_adc_standby_execute(uintptr_t context, uintptr_t host_value, void* state,
                                  uint32_t host_number, const char* line,
                                  const AnalyserHostCallbacks* callbacks) {
  MeasurementRecord mycp{};
  if (!decode_data_line(line, &mycp)) return;
  if ((standby_flags(mycp) & RECORD_SENSOR_BITS) == 0) put(callbacks, 0, mycp.raw[STANDBY_SAMPLE]);
}

void analyser_battery_standby_execute(uintptr_t context, uintptr_t host_value, void* state,
                                      uint32_t host_number, const char* line,
                                      const AnalyserHostCallbacks* callbacks) {
  MeasurementRecord mycp{};
  if (!decode_data_line(line, &mycp)) return;
  const int32_t b = mycp.battery;
  int32_t code = 20;
  if (!mycp.wa) {
    if (b < 15) {
      code = 50;
    } else if (b < 35) {
      code = 30;
    }
  }
  put_coded(callbacks, 0, code, b);
}

void analyser_peaks_execute(uintptr_t context, uintptr_t host_value, void* state,
                            uint32_t host_number, const char* line,
                            const AnalyserHostCallbacks* callbacks) {
  with_instance<PeakTracker>(state, [&](PeakTracker& t) {
    if (step_record_peaks(&t, line)) put(callbacks, 0, t.peak);
  });
}

void analyser_fire_execute(uintptr_t context, uintptr_t host_value, void* state,
                           uint32_t host_number, const char* line,
                           const AnalyserHostCallbacks* callbacks) {
  with_instance<FireTracker>(state, [&](FireTracker& f) {
    if (step_record_fire_peaks(&f, line)) put(callbacks, 0, f.fire_peak);
  });
}

void analyser_plot_execute(uintptr_t context, uintptr_t host_value, void* state,
                           uint32_t host_number, const char* line,
                           const AnalyserHostCallbacks* callbacks) {
  double outputs[PLOT_OUTPUTS] = {};
  if (plot_estimate(state, line, outputs) != 1) return;
  for (int32_t i = 0; i < PLOT_OUTPUTS; ++i) put(callbacks, i, outputs[i]);
}

// ---------------------------------------------------------------------------
// The table.

constinit const AnalyserEntry analyser_table[ANALYSER_COUNT + 1] = {
    {"Temperature", 0, nullptr, nullptr, analyser_temperature_execute, nullptr},
    {"Humidity", 0, nullptr, nullptr, analyser_humidity_execute, nullptr},
    {"S0", CHANNEL_STATE_SIZE, nullptr, analyser_channel0_init, analyser_sensor_execute, nullptr},
    {"S1", CHANNEL_STATE_SIZE, nullptr, analyser_channel1_init, analyser_sensor_execute, nullptr},
    {"S2", CHANNEL_STATE_SIZE, nullptr, analyser_channel2_init, analyser_sensor_execute, nullptr},
    {"SStandby", CHANNEL_STATE_SIZE, nullptr, analyser_standby_init, analyser_sensor_standby_execute, nullptr},
    {"ADC0", CHANNEL_STATE_SIZE, nullptr, analyser_channel0_init, analyser_adc_execute, nullptr},
    {"ADC1", CHANNEL_STATE_SIZE, nullptr, analyser_channel1_init, analyser_adc_execute, nullptr},
    {"ADC2", CHANNEL_STATE_SIZE, nullptr, analyser_channel2_init, analyser_adc_execute, nullptr},
    {"ADCStandby", CHANNEL_STATE_SIZE, nullptr, analyser_standby_init, analyser_adc_standby_execute, nullptr},
    {"BatteryStandby", 0, nullptr, nullptr, analyser_battery_standby_execute, nullptr},
    {"S0_Peaks", PEAKS_STATE_SIZE, nullptr, analyser_s0_peaks_init, analyser_peaks_execute, nullptr},
    {"S1_Peaks", PEAKS_STATE_SIZE, nullptr, analyser_s1_peaks_init, analyser_peaks_execute, nullptr},
    {"S2_Peaks", PEAKS_STATE_SIZE, nullptr, analyser_s2_peaks_init, analyser_peaks_execute, nullptr},
    {"FireFilter", FIRE_STATE_SIZE, nullptr, analyser_fire_init, analyser_fire_execute, nullptr},
    // Runs the estimator of "Ventrel sinoids rbfsig" (see plot_estimate above).
    {"VentrelPlotFilter", PLOT_STATE_SIZE, nullptr, analyser_plot_init, analyser_plot_execute,
     nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

const AnalyserEntry* find_analyser(const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < ANALYSER_COUNT; ++i) {
    if (ascii_equal_folded(analyser_table[i].name, name)) return &analyser_table[i];
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The exports.

KELVOR_EXPORT int32_t KELVOR_CALL GetAnalyserMemoryNeededFilter(uintptr_t context,
                                                                const char* name) {
  const AnalyserEntry* row = find_analyser(name);
  if (row == nullptr) return -1;
  if (row->get_memory != nullptr && row->get_memory(context, name) < 0) return -1;
  return row->state_size + ANALYSER_HEAD_SIZE;
}

KELVOR_EXPORT void KELVOR_CALL InitializeAnalyser(uintptr_t context, const char* name,
                                                  void* memory) {
  if (memory == nullptr) return;
  const AnalyserEntry* row = find_analyser(name);
  write_head(memory, head_of_row(row));
  if (row != nullptr && row->init != nullptr) row->init(context, name, state_of(memory));
}

KELVOR_EXPORT void KELVOR_CALL ExecuteAnalyser(uintptr_t context, uintptr_t host_value,
                                               void* memory, uint32_t host_number,
                                               const char* line,
                                               const AnalyserHostCallbacks* callbacks) {
  if (memory == nullptr) return;
  const AnalyserEntry* row = row_of_head(read_head(memory));
  if (row == nullptr || row->execute == nullptr) return;
  row->execute(context, host_value, state_of(memory), host_number, line, callbacks);
}

KELVOR_EXPORT void KELVOR_CALL CleanUpAnalyser(uintptr_t context, uintptr_t host_value,
                                               void* memory) {
  if (memory == nullptr) return;
  const AnalyserEntry* row = row_of_head(read_head(memory));
  write_head(memory, 0);
  if (row != nullptr && row->cleanup != nullptr) row->cleanup(context, host_value, state_of(memory));
}
