// The data-line decoder: finds the record proper behind the optional prefix
// and markers, picks the layout by record type and length, and reads the
// fields of that layout into the caller's MeasurementRecord.
#include <cstring>

#include "records/measurement.h"
#include "records/samples.h"
#include "records/timeconv.h"
#include "support/numtext.h"

int32_t is_hex_digit(int32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ? 1 : 0;
}

uint32_t parse_hex_field(const char* text, int32_t n) {
  if (text == nullptr || n < 1 || n > 14) return HEX_FIELD_UNREAD;
  char buf[16];
  int32_t k = 0;
  while (k < n && text[k] != '\0') {
    buf[k] = text[k];
    ++k;
  }
  buf[k] = '\0';
  uint32_t rc = 0;
  if (!text_scan_hex32(buf, &rc, nullptr)) return HEX_FIELD_UNREAD;
  return rc;
}

uint32_t hex_field_at(const char* line, size_t length, size_t pos, int32_t n) {
  if (pos >= length) return HEX_FIELD_UNREAD;
  return parse_hex_field(line + pos, n);
}

namespace {

// The record proper: its text and its length. Every field read goes through
// here, so nothing is read past the terminator.
struct LineView {
  const char* text;
  size_t length;

  uint32_t hex(size_t k, int32_t n) const { return hex_field_at(text, length, k, n); }
  uint8_t hex_u8(size_t k) const { return static_cast<uint8_t>(hex(k, 2)); }
  int8_t hex_s8(size_t k) const { return static_cast<int8_t>(static_cast<uint8_t>(hex(k, 2))); }
  int16_t hex_s16(size_t k) const { return static_cast<int16_t>(static_cast<uint16_t>(hex(k, 2))); }
};

constexpr double OLE_WINDOW_FIRST = 36526.0;  // 1 January 2000
constexpr double OLE_WINDOW_LAST = 50041.0;   // 1 January 2037

bool starts_with(const char* text, const char* word) {
  return std::strncmp(text, word, std::strlen(word)) == 0;
}

// Skips the bracketed prefix "[.........>........]" with the blanks and tabs
// after it, then ">D:" and, after that, ">S:".
const char* skip_prefix_and_markers(const char* line) {
  const char* p = line;
  if (std::strlen(p) >= 20 && p[0] == '[' && p[10] == '>' && p[19] == ']') {
    p += 20;
    while (*p == ' ' || *p == '\t') ++p;
  }
  if (starts_with(p, ">D:")) p += 3;
  if (starts_with(p, ">S:")) p += 3;
  return p;
}

// Copies at most max characters from k into sample_text, cut at the first
// character that is not a hexadecimal digit; empty when k is at or past the end.
void copy_sample_text(const LineView& v, size_t k, size_t max, MeasurementRecord* r) {
  size_t n = 0;
  if (k < v.length) {
    const char* s = v.text + k;
    while (n < max && n + 1 < sizeof r->sample_text && is_hex_digit(static_cast<unsigned char>(s[n])))
      ++n;
    std::memcpy(r->sample_text, s, n);
  }
  r->sample_text[n] = '\0';
}

void set_load(MeasurementRecord* r, double r0, double r1, double r2) {
  r->load_resistance[0] = r0;
  r->load_resistance[1] = r1;
  r->load_resistance[2] = r2;
}

// Status byte at 2: WA and battery. Every accepted layout but 0x16 ends here.
int32_t accept_with_status(const LineView& v, MeasurementRecord* r) {
  const uint8_t s = v.hex_u8(2);
  r->wa = s > 127 ? 1 : 0;
  r->battery = static_cast<uint8_t>(s & 127);
  return 1;
}

// Unix time (hex 8 at k, signed) into time_stamp; false when it is rejected.
bool read_unix_time(const LineView& v, size_t k, bool window, MeasurementRecord* r) {
  const int32_t t = static_cast<int32_t>(v.hex(k, 8));
  r->time_text[0] = '\0';
  r->time_stamp = time_to_ole_date(t);
  if (r->time_stamp == 0.0) return false;
  if (window && (r->time_stamp < OLE_WINDOW_FIRST || r->time_stamp > OLE_WINDOW_LAST)) return false;
  return true;
}

// The 12-character time text at k into time_text and time_stamp.
bool read_time_text(const LineView& v, size_t k, MeasurementRecord* r) {
  size_t n = 0;
  if (k < v.length) {
    while (n < 12 && v.text[k + n] != '\0') ++n;
    std::memcpy(r->time_text, v.text + k, n);
  }
  r->time_text[n] = '\0';
  r->time_stamp = parse_time_stamp(r->time_text);
  return r->time_stamp != 0.0;
}

// Heater fields at k, k+2, k+4; tc below 100 stands for 256 more.
void read_heater(const LineView& v, size_t k, MeasurementRecord* r) {
  r->tc = v.hex_s16(k);
  if (r->tc < 100) r->tc = static_cast<int16_t>(r->tc + 256);
  r->td = v.hex_s16(k + 2);
  r->fr = v.hex_s16(k + 4);
}

// Sine-heater layouts (0x4x, 0x6x, 0xF0-0xF2, 0x8x): everything after the
// full scale and the load resistances.
int32_t decode_sine_layout(const LineView& v, bool window, int32_t mode, MeasurementRecord* r) {
  r->device_id = v.hex(4, 8);
  r->flags = 0;
  r->number = 0;
  if (!read_unix_time(v, 12, window, r)) return 0;
  r->humidity = v.hex_u8(20);
  r->temperature = v.hex_s8(22);
  read_heater(v, 24, r);
  copy_sample_text(v, 30, 127, r);
  decode_samples(r, mode);
  return accept_with_status(v, r);
}

// Pulse layouts (0xAB, 0xCC-0xCF): the time text and the fields after it,
// from the time position on.
int32_t decode_pulse_tail(const LineView& v, size_t time_at, MeasurementRecord* r) {
  if (!read_time_text(v, time_at, r)) return 0;
  r->humidity = v.hex_u8(time_at + 12);
  r->temperature = v.hex_s8(time_at + 14);
  copy_sample_text(v, time_at + 16, 63, r);
  decode_samples(r, 0);
  return accept_with_status(v, r);
}

// 0xCC-0xCF flag and number: flag 4 for the odd types, 15-bit number at 4.
void read_cc_flags_number(const LineView& v, MeasurementRecord* r) {
  r->flags = (r->type & 1) ? RECORD_ESTIMATE_FLAG : 0;
  r->number = static_cast<uint16_t>(v.hex(4, 4) & 0x7FFF);
}

// Short stepped layouts (0xBB/0xBC and short 0xEB/0xEC); low is 0xBB or 0xEB.
int32_t decode_stepped(const LineView& v, bool low, MeasurementRecord* r) {
  r->full_scale = 3300;
  set_load(r, low ? 220000 : 4990, 4990, 4990);
  r->device_id = v.hex(8, 8);
  r->flags = static_cast<uint8_t>(v.hex(4, 1));
  r->number = static_cast<uint16_t>(v.hex(5, 3));
  if (!read_unix_time(v, 16, false, r)) return 0;
  r->humidity = v.hex_u8(24);
  r->temperature = v.hex_s8(26);
  copy_sample_text(v, 28, 127, r);
  decode_samples(r, low ? 2 : 3);
  return accept_with_status(v, r);
}

// Long 0xEB/0xEC lines: sine heater, 255 sample digits.
int32_t decode_long_eb(const LineView& v, MeasurementRecord* r) {
  r->full_scale = 3000;
  set_load(r, 4990, 4990, 4990);
  r->device_id = v.hex(8, 8);
  uint32_t f = v.hex(4, 1);
  if (f == 5) f = RECORD_ESTIMATE_FLAG;
  else if ((f & RECORD_STANDBY_FLAG) == 0) f = 0;
  r->flags = static_cast<uint8_t>(f);
  r->number = static_cast<uint16_t>(v.hex(5, 3));
  if (!read_unix_time(v, 16, false, r)) return 0;
  r->humidity = v.hex_u8(24);
  r->temperature = v.hex_s8(26);
  read_heater(v, 28, r);
  copy_sample_text(v, 34, 255, r);
  decode_samples(r, 5);
  return accept_with_status(v, r);
}

// Step record: Unix time kept unsigned, samples three per channel.
int32_t decode_step(const LineView& v, MeasurementRecord* r) {
  r->full_scale = 5120;
  r->device_id = v.hex(2, 8);
  r->flags = 0;
  r->number = 0;
  r->unix_time = v.hex(10, 8);
  r->time_text[0] = '\0';
  r->time_stamp = time_to_ole_date(static_cast<int64_t>(r->unix_time));
  if (r->time_stamp == 0.0 || r->time_stamp < OLE_WINDOW_FIRST || r->time_stamp > OLE_WINDOW_LAST)
    return 0;
  r->humidity = 0;
  r->temperature = 0;
  r->aux_code = v.hex(18, 2) & 255;
  r->channel_count = v.hex(20, 2) & 255;
  copy_sample_text(v, 22, 127, r);
  decode_samples_16(r);
  return static_cast<uint32_t>(r->sample_count) == 3 * r->channel_count ? 1 : 0;
}

}  // namespace

int32_t decode_data_line(const char* line, MeasurementRecord* record) {
  if (line == nullptr || record == nullptr) return 0;
  MeasurementRecord* r = record;
  r->tc = 0;
  r->td = 0;
  r->fr = 0;
  r->range_factor = 0;
  r->full_scale = 4095;

  const char* text = skip_prefix_and_markers(line);
  const LineView v{text, std::strlen(text)};
  r->type = static_cast<uint8_t>(v.hex(0, 2));
  const uint32_t type = r->type;
  const size_t len = v.length;

  if (len < 16) return 0;  // the shortest layout
  if ((type & 0xF0) == 0x40 || (type & 0xF0) == 0x60) {
    r->full_scale = 3300;
    set_load(r, 0, 0, 0);
    // Low nibbles 0xA to 0xF have no range factor: range_factor stays 0, so
    // adc_to_ratio marks every sample of such a line as out of range.
    const uint32_t nibble = type & 15;
    if (nibble < static_cast<uint32_t>(RANGE_FACTOR_COUNT)) r->range_factor = range_factor_table[nibble];
    return decode_sine_layout(v, true, (type & 0xF0) == 0x40 ? 6 : 7, r);
  }
  if (type == 0xAB && len >= 77) {
    r->full_scale = 4095;
    r->device_id = v.hex(8, 8);
    r->flags = static_cast<uint8_t>(v.hex(4, 1));
    r->number = static_cast<uint16_t>(v.hex(5, 3));
    return decode_pulse_tail(v, 16, r);
  }
  if ((type == 0xCC || type == 0xCD || type == 0xCE || type == 0xCF) && len >= 77) {
    r->type = static_cast<uint8_t>(type & 0xFD);  // a long 0xCE/0xCF reads as 0xCC/0xCD
    r->full_scale = 4095;
    r->device_id = v.hex(8, 8);
    read_cc_flags_number(v, r);
    return decode_pulse_tail(v, 16, r);
  }
  if ((type == 0xCE || type == 0xCF) && len >= 69) {
    r->full_scale = 4095;
    r->device_id = 0;
    read_cc_flags_number(v, r);
    return decode_pulse_tail(v, 8, r);
  }
  if (type == 0xBB || type == 0xBC) return decode_stepped(v, type == 0xBB, r);
  if (type == 0x16) return decode_step(v, r);
  if ((type == 0xEB || type == 0xEC) && len >= 120) return decode_long_eb(v, r);
  if (type == 0xEB || type == 0xEC) return decode_stepped(v, type == 0xEB, r);
  if (type == 0xF0 || type == 0xF1 || type == 0xF2) {
    r->full_scale = 3300;
    set_load(r, 4990, 4990, 4990);
    return decode_sine_layout(v, false, 4, r);
  }
  if ((type & 0xF0) == 0x80) {
    r->full_scale = (type & 8) ? 3000 : 4095;
    set_load(r, (type & 4) ? 220000 : 4990, 4990, 4990);
    return decode_sine_layout(v, false, 4, r);
  }
  return 0;
}
