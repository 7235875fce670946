// Sample decoding in the eight sample modes, the step-record samples, and the
// two ADC conversions.
#include <cstring>

#include "records/measurement.h"
#include "records/samples.h"

namespace {

void clear_samples(MeasurementRecord* r) {
  for (int32_t i = 0; i < MEASUREMENT_MAX_SAMPLES; ++i) {
    r->heater_temperature[i] = 0;
    r->raw[i] = 0;
    r->value[i] = 0;
  }
}

// Length of sample_text, bounded by its array even if a caller left it
// unterminated.
size_t sample_text_length(const MeasurementRecord* r) {
  size_t n = 0;
  while (n < sizeof r->sample_text && r->sample_text[n] != '\0') ++n;
  return n;
}

// Heater temperature of sample i of a sinusoidal heater cycle: tc + sine * td,
// truncated, 0 below 104 and at most 355.
double sine_heater(const MeasurementRecord* r, int32_t i) {
  const double h = static_cast<double>(r->tc) + sine_table[i % 32] * static_cast<double>(r->td);
  const int32_t t = static_cast<int32_t>(h);  // |h| <= 32767 + 32768: always in range
  if (t < 104) return 0;
  if (t > 355) return 355;
  return t;
}

}  // namespace

double adc_to_conductance(double raw, double R, double fs) {
  if (raw < 1) return 0;
  const double v = raw * fs / 4096;
  if (v < 0 || v > 3299) return -1;
  const double c = 1000000 * v / (R * (3350 - v));
  if (c < 1) return 1;
  return c;
}

double adc_to_ratio(double raw, double fs, double factor) {
  const double v = raw * (fs / 1000) / 4095;
  if (v < 0 || v > 3.299) return -1;
  if (factor < 1) return -1;
  const double r = 1000000 / (v / (factor / 1000000));
  if (r < 0.1) return 0.1;
  if (r > 500000) return 500000;
  return r;
}

double scale_12bit(double x, double y) { return x * y / 4095; }

int32_t decode_samples(MeasurementRecord* record, int32_t mode) {
  if (record == nullptr) return 1;
  MeasurementRecord* r = record;
  clear_samples(r);
  if (mode < 0 || mode >= SAMPLE_MODE_COUNT) return 1;

  const bool stepped = mode == 2 || mode == 3;
  const size_t digits = stepped ? 4 : 3;
  const size_t length = sample_text_length(r);
  int32_t i = 0;
  // Invariant: pos = i * digits, and pos + digits <= length.
  for (size_t pos = 0; i < MEASUREMENT_MAX_SAMPLES && pos + digits <= length; pos += digits, ++i) {
    const uint32_t v = parse_hex_field(r->sample_text + pos, static_cast<int32_t>(digits));
    switch (mode) {
      case 0:
      case 1:
        r->raw[i] = v;
        r->value[i] = adc_to_conductance(r->raw[i], i % 3 == 0 ? 220000 : 4990, r->full_scale);
        break;
      case 2:
      case 3: {
        const uint32_t code = v & 0xFC00;
        r->raw[i] = (v & 0x3FF) * 4;
        r->heater_temperature[i] = code != 0 ? 100 + 4 * (code >> 10) : 0;
        r->value[i] = adc_to_conductance(r->raw[i], r->load_resistance[i % 3], r->full_scale);
        break;
      }
      case 4:
      case 5:
        r->raw[i] = v & 0xFFF;
        r->heater_temperature[i] = sine_heater(r, i);
        r->value[i] = adc_to_conductance(r->raw[i], r->load_resistance[0], r->full_scale);
        break;
      case 6:
        r->raw[i] = v & 0xFFF;
        r->heater_temperature[i] = sine_heater(r, i);
        r->value[i] = adc_to_ratio(r->raw[i], r->full_scale, r->range_factor);
        break;
      default:  // 7
        r->raw[i] = v & 0xFFF;
        r->heater_temperature[i] = sine_heater(r, i);
        r->value[i] = r->raw[i] / 70;
        break;
    }
  }
  r->sample_count = i;
  return 1;
}

int32_t decode_samples_16(MeasurementRecord* record) {
  if (record == nullptr) return 1;
  MeasurementRecord* r = record;
  clear_samples(r);
  const uint64_t wanted = 3 * static_cast<uint64_t>(r->channel_count);
  const size_t length = sample_text_length(r);
  int32_t i = 0;
  for (size_t pos = 0; static_cast<uint64_t>(i) < wanted && i < MEASUREMENT_MAX_SAMPLES &&
                       pos + 4 <= length;
       pos += 4, ++i) {
    const uint32_t v = parse_hex_field(r->sample_text + pos, 4);
    r->raw[i] = v;
    r->value[i] = v * 5.12 / 4095;
  }
  r->sample_count = i;
  return 1;
}
