// The measurement record and the data-line decoder. An instrument data line
// is a record type in two hexadecimal digits followed by hexadecimal fields at
// fixed character positions (twelve layouts), optionally preceded by a
// bracketed 20-character prefix and the markers ">D:" and ">S:".
// decode_data_line is the one reader of such lines for every filter,
// analyser and estimator of the plug-in.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t MEASUREMENT_MAX_SAMPLES = 64;
inline constexpr size_t MEASUREMENT_TIME_TEXT_SIZE = 13;     // 12 characters and the terminator
inline constexpr size_t MEASUREMENT_SAMPLE_TEXT_SIZE = 257;  // up to 255 digits and the terminator

// The bits of MeasurementRecord.flags.
inline constexpr uint8_t RECORD_SENSOR_BITS = 3;     // bits 0-1: the sensor of a standby record
inline constexpr uint8_t RECORD_ESTIMATE_FLAG = 4;   // the line asks for network estimates
inline constexpr uint8_t RECORD_STANDBY_FLAG = 8;    // a standby record

// What a hexadecimal field that cannot be read yields: all ones, of which the
// caller keeps the width of the field that receives it.
inline constexpr uint32_t HEX_FIELD_UNREAD = 0xFFFFFFFFu;

// A plain record owned by the caller (kept as a local, zeroed before use).
// It holds no pointers and needs no clean-up.
struct MeasurementRecord {
  uint8_t type;      // record type (a long 0xCE/0xCF line is stored as 0xCC/0xCD)
  uint8_t wa;        // 1 when the status byte is above 127 ("WA")
  uint8_t battery;   // status byte AND 127 ("BAT")
  uint8_t flags;     // bit 3 standby, bit 2 network estimates, bits 0-1 sensor index
  uint16_t number;   // running number of the line ("Nr")
  double load_resistance[3];  // ohms, sensor channels 0, 1 and 2
  uint32_t device_id;         // instrument id
  double time_stamp;          // OLE date (days since 30 December 1899)
  char time_text[MEASUREMENT_TIME_TEXT_SIZE];  // hhmmssddMMyy, or "" for a Unix time
  uint8_t humidity;           // relative humidity, percent
  int8_t temperature;         // degrees Celsius, two's complement
  char sample_text[MEASUREMENT_SAMPLE_TEXT_SIZE];  // sample digits of the line, terminated
  int32_t sample_count;       // decoded samples, 0 to 64
  double heater_temperature[MEASUREMENT_MAX_SAMPLES];
  double raw[MEASUREMENT_MAX_SAMPLES];    // ADC count of each sample
  double value[MEASUREMENT_MAX_SAMPLES];  // converted value of each sample
  int16_t tc;                 // heater centre ("Tc"), 100 to 355 where carried
  int16_t td;                 // heater amplitude ("Td")
  int16_t fr;                 // third heater field ("Fr")
  double full_scale;          // ADC full scale of the line's type
  double range_factor;        // range factor of the 0x4x and 0x6x types, else 0
  uint32_t channel_count;     // step record (0x16): channel count
  uint32_t unix_time;         // step record (0x16): Unix time
  uint32_t aux_code;          // step record (0x16): extra pair, stored only
};

static_assert(offsetof(MeasurementRecord, number) == 4);
static_assert(offsetof(MeasurementRecord, load_resistance) == 8);
static_assert(offsetof(MeasurementRecord, device_id) == 32);
static_assert(offsetof(MeasurementRecord, time_stamp) == 40);
static_assert(offsetof(MeasurementRecord, time_text) == 48);
static_assert(offsetof(MeasurementRecord, humidity) == 61);
static_assert(offsetof(MeasurementRecord, temperature) == 62);
static_assert(offsetof(MeasurementRecord, sample_text) == 63);
static_assert(offsetof(MeasurementRecord, sample_count) == 320);
static_assert(offsetof(MeasurementRecord, heater_temperature) == 328);
static_assert(offsetof(MeasurementRecord, raw) == 840);
static_assert(offsetof(MeasurementRecord, value) == 1352);
static_assert(offsetof(MeasurementRecord, tc) == 1864);
static_assert(offsetof(MeasurementRecord, full_scale) == 1872);
static_assert(offsetof(MeasurementRecord, range_factor) == 1880);
static_assert(offsetof(MeasurementRecord, channel_count) == 1888);
static_assert(offsetof(MeasurementRecord, aux_code) == 1896);
static_assert(sizeof(MeasurementRecord) == 1904);

// The flags as the standby readers take them: a record without the standby
// bit counts as a standby record of sensor 0.
inline uint8_t standby_flags(const MeasurementRecord& r) {
  return (r.flags & RECORD_STANDBY_FLAG) ? r.flags : RECORD_STANDBY_FLAG;
}

// Decodes the terminated data line into record. Returns 1 when the line is
// accepted and the record filled, 0 when it is rejected (the record is then
// partly written). Every call first resets tc, td, fr and range_factor to 0
// and full_scale to 4095; other fields are written only by the layouts that
// carry them. A null line or record returns 0 and writes nothing. A field
// that starts at or past the end of the line reads as all ones.
int32_t decode_data_line(const char* line, MeasurementRecord* record);

// Reads the hexadecimal number in the first n characters of text (n from 1
// to 14; stops early at the terminator and at the first non-hex character,
// after optional leading blanks). Returns HEX_FIELD_UNREAD when n is outside
// 1 to 14, text is null, or no digit can be read; callers keep the low bits
// in the width of their field, so a failed field reads as all ones there.
uint32_t parse_hex_field(const char* text, int32_t n);

// The field of n digits at pos of a line of the given length, read by
// parse_hex_field; a field that starts at or past the end of the line reads
// as HEX_FIELD_UNREAD (all ones), so nothing past the line is read.
uint32_t hex_field_at(const char* line, size_t length, size_t pos, int32_t n);

// 1 for '0'-'9', 'A'-'F' and 'a'-'f', else 0.
int32_t is_hex_digit(int32_t c);
