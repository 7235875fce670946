// The exported entry points of the filter family and the two general calls.
// The filter calls only walk the catalogue (catalogue.h): they declare what a
// row lists, run its generic set-up and call its hooks; no filter's own rule
// is written here.
#include <cstring>

#include "plugin/catalogue.h"
#include "plugin/converters.h"
#include "plugin/host_api.h"
#include "records/measurement.h"

char data_directory[DATA_DIRECTORY_SIZE] = ".\\";

int32_t load_notification_stub(void* module, uint32_t reason, void* reserved) {
  return 1;
}

namespace {

// Length of a terminated text, counting no further than limit characters
// (limit when the text is at least that long): the text may be longer than
// any buffer of ours, so it is never scanned past what matters.
size_t bounded_length(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

void declare_to_host(const FilterEntry& entry, const FilterHostCallbacks* host) {
  if (host == nullptr) return;
  const bool data = entry.kind == DATA_FILTER;
  if (host->set_mode != nullptr) host->set_mode(data ? 1 : 0);
  if (data) {
    if (host->set_column_name == nullptr) return;
    for (uint32_t i = 0; i < entry.columns.count; ++i) {
      host->set_column_name(static_cast<int32_t>(i), entry.columns.names[i]);
    }
  } else if (host->add_series != nullptr && entry.series != nullptr) {
    host->add_series(0, entry.series);
  }
}

}  // namespace

KELVOR_EXPORT void KELVOR_CALL InitializeDll(const char* directory) {
  if (directory == nullptr) return;
  const size_t n = bounded_length(directory, DATA_DIRECTORY_SIZE);
  if (n < 1 || n >= DATA_DIRECTORY_SIZE) return;
  std::memcpy(data_directory, directory, n + 1);
}

KELVOR_EXPORT double KELVOR_CALL GetMeasurementTimeStamp(uintptr_t host, uint32_t host_value,
                                                         const char* line) {
  MeasurementRecord mycp{};
  if (!decode_data_line(line, &mycp)) return 0.0;
  return mycp.time_stamp;
}

KELVOR_EXPORT int32_t KELVOR_CALL DiscoverFilter(uint32_t index, FilterDescriptor* descriptor) {
  const FilterEntry* entry = filter_entry(index);
  if (entry == nullptr || descriptor == nullptr) return 0;
  descriptor->kind = entry->kind;
  std::memset(descriptor->name, 0, sizeof descriptor->name);
  std::memcpy(descriptor->name, entry->name,
              bounded_length(entry->name, sizeof descriptor->name - 1));
  descriptor->memory_needed = entry->memory_needed;
  if (entry->default_text != nullptr && descriptor->parameters != nullptr) {
    // The host's buffer holds FILTER_PARAMETERS_MIN bytes; no text is longer.
    const size_t n = bounded_length(entry->default_text, FILTER_PARAMETERS_MIN - 1);
    std::memcpy(descriptor->parameters, entry->default_text, n);
    descriptor->parameters[n] = '\0';
  }
  return 1;
}

KELVOR_EXPORT void KELVOR_CALL InitializeFilter(uint32_t index, void* memory, const char* text,
                                                const FilterHostCallbacks* host) {
  const FilterEntry* entry = filter_entry(index);
  if (entry == nullptr) {
    if (memory != nullptr) static_cast<unsigned char*>(memory)[0] = 0;
    return;
  }
  if (entry->prepare != nullptr) entry->prepare(entry->sensor);
  declare_to_host(*entry, host);
  if (entry->reads_concentrations) read_filter_concentrations(text);
  if (memory == nullptr) return;
  if (entry->sensor != FILTER_NO_SENSOR) {
    static_cast<unsigned char*>(memory)[0] = static_cast<unsigned char>(entry->sensor);
  }
  if (entry->init != nullptr) entry->init(memory, text);
}

KELVOR_EXPORT void KELVOR_CALL ExecuteFilter(uint32_t index, void* memory, uint32_t host_value,
                                             const void* input, FilterOutputFn out) {
  const FilterEntry* entry = filter_entry(index);
  if (entry == nullptr || entry->execute == nullptr) return;
  if (memory == nullptr || input == nullptr || out == nullptr) return;
  double row[FILTER_ROW_SIZE] = {};
  double work[FILTER_ROW_SIZE] = {};
  const int32_t n = entry->execute(memory, input, row, work);
  if (n > 0 && n <= FILTER_ROW_SIZE) out(n, row);
}

KELVOR_EXPORT void KELVOR_CALL CleanUpFilter(uint32_t index, void* memory, uintptr_t host) {}
