// The records that the host measurement application and the plug-in exchange
// through the analyser calls, and the declarations of the four analyser
// exports with the function-pointer types a host resolves them to.
//
// Calling order seen from the host, per analyser instance (by name):
//   n = GetAnalyserMemoryNeededFilter(context, name)   -1: no such analyser
//   memory = n bytes of the host's own
//   InitializeAnalyser(context, name, memory)          once
//   ExecuteAnalyser(context, value, memory, number, line, callbacks)
//                                                      once per data line
//   CleanUpAnalyser(context, value, memory)            once; then free memory
// The host context, host value and host number are the host's own: the
// plug-in passes them on unchanged and reads none of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/export_api.h"

// Host functions of the callback table. Their results are not used.
// put_value hands the host one value of the line: index 0, or 0 to 7 for
// the plot analyser. put_coded_value hands a value with a status code (the
// battery analyser: 20, 30 or 50).
using AnalyserPutValueFn = int32_t (*)(int32_t index, double value);
using AnalyserPutCodedValueFn = int32_t (*)(int32_t index, int32_t code, double value);
// Entries 0 to 2 of the table belong to the host; the analysers never call them.
using AnalyserHostUnusedFn = void (*)();

// The host's table of functions passed to every ExecuteAnalyser call, entries
// in this order (one pointer each).
struct AnalyserHostCallbacks {
  AnalyserHostUnusedFn unused0;
  AnalyserHostUnusedFn unused1;
  AnalyserHostUnusedFn unused2;
  AnalyserPutValueFn put_value;              // entry 3
  AnalyserPutCodedValueFn put_coded_value;   // entry 4
};
static_assert(offsetof(AnalyserHostCallbacks, put_value) == 3 * sizeof(void*));
static_assert(offsetof(AnalyserHostCallbacks, put_coded_value) == 4 * sizeof(void*));
static_assert(sizeof(AnalyserHostCallbacks) == 5 * sizeof(void*));

// The instance memory starts with an 8-byte head that binds it to its
// analyser; the analyser's state follows at this offset.
inline constexpr int32_t ANALYSER_HEAD_SIZE = 8;

using GetAnalyserMemoryNeededFilterFn = int32_t (*)(uintptr_t context, const char* name);
using InitializeAnalyserFn = void (*)(uintptr_t context, const char* name, void* memory);
using ExecuteAnalyserFn = void (*)(uintptr_t context, uintptr_t host_value, void* memory,
                                   uint32_t host_number, const char* line,
                                   const AnalyserHostCallbacks* callbacks);
using CleanUpAnalyserFn = void (*)(uintptr_t context, uintptr_t host_value, void* memory);

// The bytes of instance memory the analyser of that name needs (its state and
// the 8-byte head): 8 for "Temperature", 10 for "S0", 1192 for "S0_Peaks",
// 2400 for "FireFilter", 2160 for "VentrelPlotFilter". Names are compared
// whole, ASCII letters without regard to case. -1 for a name of no analyser
// or no name.
KELVOR_EXPORT int32_t KELVOR_CALL GetAnalyserMemoryNeededFilter(uintptr_t context,
                                                                const char* name);
// Binds memory (of the size above) to the analyser of that name and sets up
// its state. An unknown name binds it to none, so later calls on it do
// nothing. No memory: does nothing.
KELVOR_EXPORT void KELVOR_CALL InitializeAnalyser(uintptr_t context, const char* name,
                                                  void* memory);
// Runs the bound analyser on one terminated data line; the values it yields
// go to callbacks->put_value (or put_coded_value). Memory bound to none, no
// memory, or a line the analyser refuses: no value. A missing callback table
// or slot: nothing is handed on.
KELVOR_EXPORT void KELVOR_CALL ExecuteAnalyser(uintptr_t context, uintptr_t host_value,
                                               void* memory, uint32_t host_number,
                                               const char* line,
                                               const AnalyserHostCallbacks* callbacks);
// Unbinds memory from its analyser; further ExecuteAnalyser calls on it do
// nothing. Nothing of an instance needs releasing.
KELVOR_EXPORT void KELVOR_CALL CleanUpAnalyser(uintptr_t context, uintptr_t host_value,
                                               void* memory);
