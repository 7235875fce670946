// Data lines through the decoder and the time stamp call.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugin/host_api.h"
#include "records/measurement.h"
#include "records/records_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_records_state();
  const std::string line(reinterpret_cast<const char*>(data), size);
  MeasurementRecord record{};
  decode_data_line(line.c_str(), &record);
  GetMeasurementTimeStamp(0, 0, line.c_str());
  return 0;
}
