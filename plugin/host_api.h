// The records that the host measurement application and the plug-in exchange
// through the filter calls, and the declarations of the plug-in's exports.
// Their layout is part of the interface: the host allocates and reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/export_api.h"

enum : uint32_t {
  DATA_FILTER = 1,    // text line in, row of doubles out (value 0: time stamp)
  VIEWER_FILTER = 3,  // converter row in, 32 chart points (64 doubles) out
};

inline constexpr uint32_t FILTER_COUNT = 28;
inline constexpr size_t FILTER_NAME_SIZE = 128;
// The longest default parameter text is 91 characters: the host provides 92 bytes.
inline constexpr size_t FILTER_PARAMETERS_MIN = 92;

struct FilterDescriptor {
  uint32_t kind;                 // DATA_FILTER or VIEWER_FILTER
  char name[FILTER_NAME_SIZE];   // display name, terminated
  uint32_t memory_needed;        // instance memory the host allocates
  char* parameters;              // host buffer; default text written where one exists
};
static_assert(offsetof(FilterDescriptor, kind) == 0);
static_assert(offsetof(FilterDescriptor, name) == 4);
static_assert(offsetof(FilterDescriptor, memory_needed) == 132);
static_assert(offsetof(FilterDescriptor, parameters) == 136);
static_assert(sizeof(FilterDescriptor) == 136 + sizeof(char*));

using HostSetModeFn = int32_t (*)(int32_t mode);
using HostSetColumnNameFn = int32_t (*)(int32_t column, const char* name);
using HostAddSeriesFn = int32_t (*)(int32_t series, const char* type);

// Slots in this order; their results are not used.
struct FilterHostCallbacks {
  HostSetModeFn set_mode;                 // 1 data filter, 0 viewer
  HostSetColumnNameFn set_column_name;    // column i receives value i+1 of a row
  HostAddSeriesFn add_series;             // viewers: series 0, "Points" or "FastLine"
};

// Receives a row; the values are valid only during the call.
using FilterOutputFn = int32_t (*)(int32_t count, const double* values);

// The data directory that begins every network file name: a dot and a
// backslash at load, replaced by InitializeDll with a text of 1 to 999
// characters. The network estimators read it when they load a network.
inline constexpr size_t DATA_DIRECTORY_SIZE = 1000;
extern char data_directory[DATA_DIRECTORY_SIZE];

// Shaped like the platform's library load notification (module handle, reason
// code, reserved pointer); returns 1 and does nothing else. Nothing calls it:
// loading and unloading the library run none of the system's code.
int32_t load_notification_stub(void* module, uint32_t reason, void* reserved);

// The exported entry points, as the host resolves them by name.
using InitializeDllFn = void (*)(const char* directory);
using GetMeasurementTimeStampFn = double (*)(uintptr_t host, uint32_t host_value, const char* line);
using DiscoverFilterFn = int32_t (*)(uint32_t index, FilterDescriptor* descriptor);
using InitializeFilterFn = void (*)(uint32_t index, void* memory, const char* text,
                                    const FilterHostCallbacks* host);
using ExecuteFilterFn = void (*)(uint32_t index, void* memory, uint32_t host_value,
                                 const void* input, FilterOutputFn out);
using CleanUpFilterFn = void (*)(uint32_t index, void* memory, uintptr_t host);

// Copies the directory text (with its terminator) into data_directory when
// it is given and 1 to 999 characters long; otherwise changes nothing.
KELVOR_EXPORT void KELVOR_CALL InitializeDll(const char* directory);
// The time stamp (OLE date) of a data line, 0.0 for a line the decoder
// rejects. Only the line is read; nothing is kept.
KELVOR_EXPORT double KELVOR_CALL GetMeasurementTimeStamp(uintptr_t host, uint32_t host_value,
                                                         const char* line);
// Fills the descriptor of filter index (0 to 27) and returns 1; writes the
// default parameter text into descriptor->parameters (at least 92 bytes of
// the host) only for the filters that have one and only when it is not null.
// Returns 0 and touches nothing for a larger index or a null descriptor.
KELVOR_EXPORT int32_t KELVOR_CALL DiscoverFilter(uint32_t index, FilterDescriptor* descriptor);
// Declares the filter's columns (or chart series) to the host, reads the
// parameter text where the filter takes one and sets up the instance memory.
// An index above 27 only sets the first byte of the memory to 0.
KELVOR_EXPORT void KELVOR_CALL InitializeFilter(uint32_t index, void* memory, const char* text,
                                                const FilterHostCallbacks* host);
// Runs the filter on one input (a text line, or a converter row for a
// viewer) and hands the row it yields, if any, to out exactly once.
KELVOR_EXPORT void KELVOR_CALL ExecuteFilter(uint32_t index, void* memory, uint32_t host_value,
                                             const void* input, FilterOutputFn out);
// Nothing of an instance needs releasing: does nothing.
KELVOR_EXPORT void KELVOR_CALL CleanUpFilter(uint32_t index, void* memory, uintptr_t host);
