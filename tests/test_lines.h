// Instrument data lines built field by field for the records and plug-in
// tests: hexadecimal fields of a fixed width, the short 0xBB stepped line and
// the step record (type 0x16). The layouts are those the decoder reads; the
// tests build their lines here so that every suite writes a field the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testlines {

// v as exactly digits upper-case hexadecimal digits: the low ones, with
// leading zeros (a negative number cast to uint32_t gives its two's complement).
inline std::string hex(uint32_t v, int digits) {
  static const char d[] = "0123456789ABCDEF";
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = d[v & 15];
  return s;
}

// A short 0xBB line: status byte, flag digit, number 001, device DEADBEEF,
// Unix time t, humidity and temperature bytes, then 4-digit samples (raw
// count 4 * (v & 0x3FF); loads 220k, 5k, 5k by sample index mod 3).
inline std::string bb_line(uint32_t t, char flag, const std::vector<uint32_t>& samples,
                           uint32_t status = 0x63, uint32_t rh = 0x32, uint32_t temp = 0x16) {
  std::string s = "BB" + hex(status, 2) + flag + "001" + "DEADBEEF" + hex(t, 8) + hex(rh, 2) + hex(temp, 2);
  for (uint32_t v : samples) s += hex(v, 4);
  return s;
}

// A step record: device id, Unix time t, auxiliary code, channel count, then
// 4-digit samples (three a channel).
inline std::string step_record(uint32_t t, uint32_t channels, const std::vector<uint32_t>& samples,
                               uint32_t id = 0xCAFEF00Du, uint32_t aux = 0) {
  std::string s = "16" + hex(id, 8) + hex(t, 8) + hex(aux, 2) + hex(channels, 2);
  for (uint32_t v : samples) s += hex(v, 4);
  return s;
}

}  // namespace testlines
