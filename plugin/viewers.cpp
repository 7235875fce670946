// The seven sinoid viewers: 32 chart points of one heater cycle.
#include "plugin/viewers.h"

#include "plugin/sinoid_rows.h"

const double viewer_sine_table[VIEWER_POINTS] = {
    0.0,  0.195,  0.383,  0.556,  0.707,  0.831,  0.924,  0.981,
    1.0,  0.981,  0.924,  0.831,  0.707,  0.556,  0.383,  0.195,
    0.0,  -0.195, -0.383, -0.556, -0.707, -0.831, -0.924, -0.981,
    -1.0, -0.981, -0.924, -0.831, -0.707, -0.556, -0.383, -0.195,
};

uint32_t delta_call_count = 0;
double delta_reference[VIEWER_POINTS] = {};

namespace {

// What a viewer puts on each axis; the six stateless viewers differ only here.
enum class Axis {
  heater,        // x: Tc + Td * sine phase of the sample
  index,         // x: the sample number
  sample,        // y: the sample as it is
  mean_scaled,   // y: the sample over the cycle's mean
  min_max,       // y: the sample scaled to 0..1 over the cycle
  min_max_diff,  // y: the cyclic differences scaled to 0..1
};

double cycle_mean(const double* s) {
  double sum = 0.0;
  for (int32_t i = 0; i < SINOID_CYCLE; ++i) sum += s[i];
  const double m = sum / SINOID_CYCLE;
  return m == 0.0 ? 1.0 : m;
}

// out[i] := (v[i] - lo) / range over the cycle; range 0.0 counts as 1.0.
void min_max_scale(const double* v, double* out) {
  double lo = 0.0;
  double hi = 0.0;
  sinoid_min_max(v, &lo, &hi);
  double range = hi - lo;
  if (range == 0.0) range = 1.0;
  for (int32_t i = 0; i < SINOID_CYCLE; ++i) out[i] = (v[i] - lo) / range;
}

// The y values of a cycle in work[0..31], as the axis asks.
void cycle_values(Axis y, const double* s, double* work) {
  switch (y) {
    case Axis::mean_scaled: {
      const double m = cycle_mean(s);
      for (int32_t i = 0; i < SINOID_CYCLE; ++i) work[i] = s[i] / m;
      break;
    }
    case Axis::min_max:
      min_max_scale(s, work);
      break;
    case Axis::min_max_diff: {
      // The last difference closes the cycle: from s(31) back to s(0).
      double d[SINOID_CYCLE];
      for (int32_t i = 0; i + 1 < SINOID_CYCLE; ++i) d[i] = s[i + 1] - s[i];
      d[SINOID_CYCLE - 1] = s[0] - s[SINOID_CYCLE - 1];
      min_max_scale(d, work);
      break;
    }
    default:
      copy_doubles(work, s, SINOID_CYCLE);
      break;
  }
}

// Interleaves the x of every point with y[i] into the 64 chart values.
int32_t put_points(Axis x, const double* input, const double* y, double* row) {
  const double tc = input[SINOID_TC];
  const double td = input[SINOID_TD];
  for (int32_t i = 0; i < VIEWER_POINTS; ++i) {
    row[2 * i] = x == Axis::heater ? tc + td * viewer_sine_table[i] : static_cast<double>(i);
    row[2 * i + 1] = y[i];
  }
  return VIEWER_VALUES;
}

int32_t draw(Axis x, Axis y, const void* input, double* row, double* work) {
  const double* in = static_cast<const double*>(input);
  cycle_values(y, in + SINOID_FIRST_SAMPLE, work);
  return put_points(x, in, work, row);
}

}  // namespace

int32_t viewer_loop_execute(void* memory, const void* input, double* row, double* work) {
  return draw(Axis::heater, Axis::sample, input, row, work);
}

int32_t viewer_scaled_loop_execute(void* memory, const void* input, double* row, double* work) {
  return draw(Axis::heater, Axis::mean_scaled, input, row, work);
}

int32_t viewer_cutopen_execute(void* memory, const void* input, double* row, double* work) {
  return draw(Axis::index, Axis::sample, input, row, work);
}

int32_t viewer_surface_cutopen_execute(void* memory, const void* input, double* row,
                                       double* work) {
  return draw(Axis::index, Axis::mean_scaled, input, row, work);
}

int32_t viewer_scaled_cutopen_execute(void* memory, const void* input, double* row,
                                      double* work) {
  return draw(Axis::index, Axis::min_max, input, row, work);
}

int32_t viewer_derivative_execute(void* memory, const void* input, double* row, double* work) {
  return draw(Axis::index, Axis::min_max_diff, input, row, work);
}

void viewer_delta_prepare(int8_t sensor) { delta_call_count = 0; }

int32_t viewer_delta_execute(void* memory, const void* input, double* row, double* work) {
  const double* in = static_cast<const double*>(input);
  double* n = work;
  min_max_scale(in + SINOID_FIRST_SAMPLE, n);
  const bool first_of_pair = delta_call_count % 2 == 0;
  ++delta_call_count;
  if (first_of_pair) {
    copy_doubles(delta_reference, n, VIEWER_POINTS);
    return 0;
  }
  double* y = work + VIEWER_POINTS;
  for (int32_t i = 0; i < VIEWER_POINTS; ++i) y[i] = n[i] - delta_reference[i];
  return put_points(Axis::index, in, y, row);
}
