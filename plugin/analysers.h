// The analyser table: 16 analysers that the host asks for by name, each a
// row with a state size and up to four slots. The exports (analyser_api.h)
// find the row by name and run its slots on the state that follows the
// 8-byte head of the host's instance memory. The head holds the row as a
// checked number (row + 1 with a check word; 0 for none), never a pointer,
// so memory that the host did not initialise calls nothing unless its first
// 8 bytes happen to hold exactly a valid head.
#pragma once

#include <cstdint>

#include "plugin/analyser_api.h"

using AnalyserMemoryFn = int32_t (*)(uintptr_t context, const char* name);
using AnalyserInitFn = void (*)(uintptr_t context, const char* name, void* state);
using AnalyserExecuteFn = void (*)(uintptr_t context, uintptr_t host_value, void* state,
                                   uint32_t host_number, const char* line,
                                   const AnalyserHostCallbacks* callbacks);
using AnalyserCleanupFn = void (*)(uintptr_t context, uintptr_t host_value, void* state);

struct AnalyserEntry {
  const char* name;           // matched without regard to case
  int32_t state_size;         // bytes of state behind the head
  AnalyserMemoryFn get_memory;   // optional size hook; empty in every row
  AnalyserInitFn init;           // run once by InitializeAnalyser
  AnalyserExecuteFn execute;     // run for each data line
  AnalyserCleanupFn cleanup;     // run by CleanUpAnalyser; empty in every row
};

inline constexpr int32_t ANALYSER_COUNT = 16;
// The 16 rows, followed by an empty row.
extern const AnalyserEntry analyser_table[ANALYSER_COUNT + 1];

// The row whose name equals name (whole texts, ASCII letters folded), rows
// 0 to 15 in order; nullptr when none matches or name is null.
const AnalyserEntry* find_analyser(const char* name);

// The two-byte state of the sensor and ADC analysers.
struct ChannelState {
  uint8_t index;  // sample read by the execute slot
  uint8_t flag;   // set by the init slots, read by none
};
static_assert(sizeof(ChannelState) == 2);

// The last value the "SStandby" analysers handed on, shared by all of them;
// initialising an "SStandby" or "ADCStandby" instance invalidates it.
extern double standby_memo;
extern int32_t standby_memo_valid;

// Init slots.
void analyser_channel0_init(uintptr_t context, const char* name, void* state);
void analyser_channel1_init(uintptr_t context, const char* name, void* state);
void analyser_channel2_init(uintptr_t context, const char* name, void* state);
void analyser_standby_init(uintptr_t context, const char* name, void* state);
void analyser_s0_peaks_init(uintptr_t context, const char* name, void* state);
void analyser_s1_peaks_init(uintptr_t context, const char* name, void* state);
void analyser_s2_peaks_init(uintptr_t context, const char* name, void* state);
void analyser_fire_init(uintptr_t context, const char* name, void* state);
void analyser_plot_init(uintptr_t context, const char* name, void* state);

// Execute slots.
void analyser_temperature_execute(uintptr_t context, uintptr_t host_value, void* state,
                                  uint32_t host_number, const char* line,
                                  const AnalyserHostCallbacks* callbacks);
void analyser_humidity_execute(uintptr_t context, uintptr_t host_value, void* state,
                               uint32_t host_number, const char* line,
                               const AnalyserHostCallbacks* callbacks);
void analyser_sensor_execute(uintptr_t context, uintptr_t host_value, void* state,
                             uint32_t host_number, const char* line,
                             const AnalyserHostCallbacks* callbacks);
void analyser_adc_execute(uintptr_t context, uintptr_t host_value, void* state,
                          uint32_t host_number, const char* line,
                          const AnalyserHostCallbacks* callbacks);
void analyser_sensor_standby_execute(uintptr_t context, uintptr_t host_value, void* state,
                                     uint32_t host_number, const char* line,
                                     const AnalyserHostCallbacks* callbacks);
void analyser_adc_standby_execute(uintptr_t context, uintptr_t host_value, void* state,
                                  uint32_t host_number, const char* line,
                                  const AnalyserHostCallbacks* callbacks);
void analyser_battery_standby_execute(uintptr_t context, uintptr_t host_value, void* state,
                                      uint32_t host_number, const char* line,
                                      const AnalyserHostCallbacks* callbacks);
void analyser_peaks_execute(uintptr_t context, uintptr_t host_value, void* state,
                            uint32_t host_number, const char* line,
                            const AnalyserHostCallbacks* callbacks);
void analyser_fire_execute(uintptr_t context, uintptr_t host_value, void* state,
                           uint32_t host_number, const char* line,
                           const AnalyserHostCallbacks* callbacks);
void analyser_plot_execute(uintptr_t context, uintptr_t host_value, void* state,
                           uint32_t host_number, const char* line,
                           const AnalyserHostCallbacks* callbacks);
