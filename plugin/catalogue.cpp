// The table of the 28 filters and their column names. Everything here is
// constant data, built at compile time: loading the library runs nothing.
#include "plugin/catalogue.h"

#include <array>
#include <cstddef>

#include "plugin/converters.h"
#include "plugin/extractors.h"
#include "plugin/net_filters.h"
#include "plugin/tracker_filters.h"
#include "plugin/viewers.h"

namespace {

// "S0_00" to "S2_31": the sample columns of the sinoid tables, made once.
struct SampleNames {
  char text[3][32][6];
};

constexpr SampleNames make_sample_names() {
  SampleNames s{};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 32; ++i) {
      char* t = s.text[k][i];
      t[0] = 'S';
      t[1] = static_cast<char>('0' + k);
      t[2] = '_';
      t[3] = static_cast<char>('0' + i / 10);
      t[4] = static_cast<char>('0' + i % 10);
      t[5] = '\0';
    }
  }
  return s;
}

constexpr SampleNames sample_names = make_sample_names();

template <size_t A, size_t B>
constexpr std::array<const char*, A + B> join(const std::array<const char*, A>& a,
                                              const std::array<const char*, B>& b) {
  std::array<const char*, A + B> c{};
  for (size_t i = 0; i < A; ++i) c[i] = a[i];
  for (size_t i = 0; i < B; ++i) c[A + i] = b[i];
  return c;
}

constexpr std::array<const char*, 32> sample_columns(int sensor) {
  std::array<const char*, 32> c{};
  for (size_t i = 0; i < 32; ++i) c[i] = sample_names.text[sensor][i];
  return c;
}

constexpr std::array<const char*, 5> head_columns = {"WA", "BAT", "RH%", "T", "AH"};

constexpr std::array<const char*, 18> stepped_samples = {
    "S0_0", "S1_0", "S2_0", "S0_1", "S1_1", "S2_1", "S0_2", "S1_2", "S2_2",
    "S0_3", "S1_3", "S2_3", "S0_4", "S1_4", "S2_4", "S0_5", "S1_5", "S2_5"};

constexpr std::array<const char*, 15> pulse_samples = {
    "S0_0", "S0_H", "S0_1", "S0_2", "S0_3", "S1_0", "S1_H", "S1_1",
    "S1_2", "S1_3", "S2_0", "S2_H", "S2_1", "S2_2", "S2_3"};

constexpr std::array<const char*, 11> gas_columns = {
    "Acet", "Ether", "EtOH", "MeOH", "CHCL3", "NH3", "FORM", "HCL", "Fac", "IPA", "PMK"};

constexpr std::array<const char*, 12> peaks_columns = {
    "S0",      "S1",      "S2",      "S0_avg",  "S1_avg",  "S2_avg",
    "S0_base", "S1_base", "S2_base", "S0_peak", "S1_peak", "S2_peak"};

constexpr std::array<const char*, 7> fire_columns = {
    "S0_avg", "S2_avg", "S0_peak", "S2_peak", "fire_angle", "fire_length", "fire_peak"};

constexpr std::array<const char*, 8> gas8_columns = {
    "ether", "MeOH", "EtOH", "CHCl3", "IPA", "NH3", "Form", "Aceton"};

constexpr std::array<const char*, 3> heater_columns = {"Tc", "Td", "Fr"};

constexpr std::array<const char*, 2> label_columns = {"Conc1", "Conc2"};

constexpr std::array<const char*, 4> processed_columns = {"AbsHum", "Raw", "Match1", "Match2"};

constexpr std::array<const char*, 6> overview_sensor_columns = {
    "S0_lo", "S0_hi", "S1_lo", "S1_hi", "S2_lo", "S2_hi"};

constexpr std::array<const char*, 1> standby_columns = {"Standby Sensor"};

constexpr std::array<const char*, 3> rbfsig_head = {"AH", "AVG0", "AVG2"};

constexpr auto stepped_table = join(join(head_columns, stepped_samples), gas_columns);
constexpr auto pulse_table = join(join(head_columns, pulse_samples), gas_columns);

constexpr auto s0_sinoid_table = join(join(head_columns, heater_columns), sample_columns(0));
constexpr auto s1_sinoid_table = join(join(head_columns, heater_columns), sample_columns(1));
constexpr auto s2_sinoid_table = join(join(head_columns, heater_columns), sample_columns(2));

constexpr auto s0_extractor_table = join(s0_sinoid_table, label_columns);
constexpr auto s1_extractor_table = join(s1_sinoid_table, label_columns);
constexpr auto s2_extractor_table = join(s2_sinoid_table, label_columns);

constexpr auto overview_table = join(head_columns, overview_sensor_columns);

constexpr auto rbfsig_table = join(join(rbfsig_head, sample_columns(0)), sample_columns(2));

static_assert(stepped_table.size() == 34 && pulse_table.size() == 31);
static_assert(s0_sinoid_table.size() == 40 && s0_extractor_table.size() == 42);
static_assert(overview_table.size() == 11 && rbfsig_table.size() == 67);

template <size_t N>
constexpr FilterColumns columns_of(const std::array<const char*, N>& names) {
  return FilterColumns{names.data(), static_cast<uint32_t>(N)};
}

constexpr FilterColumns no_columns{nullptr, 0};

// The default text of filters 0 and 1: the eleven concentrations as numbers,
// with an abbreviation below each (91 characters).
constexpr char concentration_template[] =
    " 000 000 000 000 000 000 000 000 000 000 000\n"
    " Ace Aet EtO MeO CCL NH3 FAM HCL MIE BMK PMK\n\n";
static_assert(sizeof concentration_template == FILTER_PARAMETERS_MIN);

constexpr const char* untouched = nullptr;
constexpr const char* empty_text = "";
constexpr const char* one_newline = "\n";

// Shorthands for the rows below.
constexpr FilterEntry data(const char* name, uint32_t memory, const char* text,
                           FilterColumns columns, bool reads_concentrations, int8_t sensor,
                           FilterInitHook init, FilterExecuteFn execute,
                           FilterPrepareHook prepare = nullptr) {
  return FilterEntry{DATA_FILTER, name,  memory, text,    columns,
                     nullptr,     reads_concentrations, sensor, prepare, init, execute};
}

constexpr FilterEntry viewer(const char* name, const char* series, FilterPrepareHook prepare,
                             FilterExecuteFn execute) {
  return FilterEntry{VIEWER_FILTER, name,  FILTER_MEMORY_SMALL, empty_text, no_columns,
                     series,        false, FILTER_NO_SENSOR,    prepare,    nullptr, execute};
}

constexpr bool CONC = true;     // the parameter text sets filter_concentrations
constexpr bool NO_CONC = false;
constexpr int8_t NS = FILTER_NO_SENSOR;

}  // namespace

// Rows whose hooks are null belong to filters whose code is not in this build;
// the comment on each names what its hooks are to do.
constinit const FilterEntry filter_catalogue[FILTER_COUNT] = {
    /* 0 */ data("Convert V2 Stepped records to conductance values", FILTER_MEMORY_SMALL,
                 concentration_template, columns_of(stepped_table), CONC, NS, nullptr,
                 converter_stepped_execute),
    /* 1 */ data("Convert V2 pulse records (220k,5k,5k) to conductance value and add concs",
                 FILTER_MEMORY_SMALL, concentration_template, columns_of(pulse_table), CONC, NS,
                 nullptr, converter_pulse_execute),
    // 2: init sets up the three peak trackers (S0, S1, S2); execute runs them.
    /* 2 */ data("Convert step records to peaks for S0,S1 and S2", FILTER_MEMORY_PEAKS,
                 untouched, columns_of(peaks_columns), NO_CONC, NS, tracker_peaks_init,
                 tracker_peaks_execute),
    // 3: init sets up the fire tracker; execute runs it.
    /* 3 */ data("Convert step records to fire peaks for S0(220k),S1(5k)", FILTER_MEMORY_FIRE,
                 untouched, columns_of(fire_columns), NO_CONC, NS, tracker_fire_init,
                 tracker_fire_execute),
    // 4 to 7: init sets up the estimator state; execute runs the estimator.
    /* 4 */ data("Ventrel plain", FILTER_MEMORY_NETSTATE, untouched, columns_of(gas8_columns),
                 NO_CONC, NS, net_filter_init, net_plain_execute),
    /* 5 */ data("Ventrel plain sqrt", FILTER_MEMORY_NETSTATE, untouched,
                 columns_of(gas8_columns), NO_CONC, NS, net_filter_init, net_plain_sqrt_execute),
    /* 6 */ data("Ventrel relative", FILTER_MEMORY_NETSTATE, untouched,
                 columns_of(gas8_columns), NO_CONC, NS, net_filter_init, net_relative_execute),
    /* 7 */ data("Ventrel relative sqrt", FILTER_MEMORY_NETSTATE, untouched,
                 columns_of(gas8_columns), NO_CONC, NS, net_filter_init,
                 net_relative_sqrt_execute),
    /* 8 */ data("S0 Sinoid converter", FILTER_MEMORY_SMALL, empty_text,
                 columns_of(s0_sinoid_table), CONC, 0, nullptr, converter_sinoid_execute),
    /* 9 */ data("S1 Sinoid converter", FILTER_MEMORY_SMALL, empty_text,
                 columns_of(s1_sinoid_table), CONC, 1, nullptr, converter_sinoid_execute),
    /* 10 */ data("S2 Sinoid converter", FILTER_MEMORY_SMALL, empty_text,
                  columns_of(s2_sinoid_table), CONC, 2, nullptr, converter_sinoid_execute),
    /* 11 */ data("Processed", FILTER_MEMORY_SMALL, empty_text, columns_of(processed_columns),
                  NO_CONC, 2, nullptr, converter_processed_execute),
    // 12 to 17 and 21: execute draws the 32 chart points of a sinoid row.
    /* 12 */ viewer("Sinoid loop viewer", "Points", nullptr, viewer_loop_execute),
    /* 13 */ viewer("Scaled sinoid loop viewer", "Points", nullptr,
                    viewer_scaled_loop_execute),
    /* 14 */ viewer("Cutopen sinoid viewer", "FastLine", nullptr, viewer_cutopen_execute),
    /* 15 */ viewer("Surface normalized cutopen sinoid viewer", "FastLine", nullptr,
                    viewer_surface_cutopen_execute),
    /* 16 */ viewer("Scaled cutopen sinoid viewer", "FastLine", nullptr,
                    viewer_scaled_cutopen_execute),
    /* 17 */ viewer("Normalized cutopen sinoid viewer 1st derivative", "FastLine", nullptr,
                    viewer_derivative_execute),
    // 18 to 20: prepare clears that sensor's sinoid memo; execute extracts.
    /* 18 */ data("S0 Sinoid extractor", FILTER_MEMORY_SMALL, one_newline,
                  columns_of(s0_extractor_table), NO_CONC, 0, nullptr, extractor_execute,
                  extractor_prepare),
    /* 19 */ data("S1 Sinoid extractor", FILTER_MEMORY_SMALL, one_newline,
                  columns_of(s1_extractor_table), NO_CONC, 1, nullptr, extractor_execute,
                  extractor_prepare),
    /* 20 */ data("S2 Sinoid extractor", FILTER_MEMORY_SMALL, one_newline,
                  columns_of(s2_extractor_table), NO_CONC, 2, nullptr, extractor_execute,
                  extractor_prepare),
    // 21: prepare sets the delta viewer's call count to 0.
    /* 21 */ viewer("Delta viewer of two normalized cutopen sinoids", "FastLine",
                    viewer_delta_prepare, viewer_delta_execute),
    // 22: prepare clears all three sinoid memos; execute builds the overview.
    /* 22 */ data("Overview all sensors", FILTER_MEMORY_SMALL, empty_text,
                  columns_of(overview_table), NO_CONC, NS, nullptr, overview_execute,
                  overview_prepare),
    // 23, 24, 26: init sets up the estimator state; execute runs the estimator.
    /* 23 */ data("Ventrel sinoids", FILTER_MEMORY_NETSTATE, untouched, columns_of(gas8_columns),
                  NO_CONC, NS, net_filter_init, net_sinoids_execute),
    /* 24 */ data("Ventrel sinoids rbfsig", FILTER_MEMORY_NETSTATE, untouched,
                  columns_of(gas8_columns), NO_CONC, NS, net_filter_init,
                  net_sinoids_rbfsig_execute),
    // 25 asks for the memory of a network filter and uses none of it.
    /* 25 */ data("Ventrel standby sensor", FILTER_MEMORY_NETSTATE, untouched,
                  columns_of(standby_columns), NO_CONC, NS, nullptr, converter_standby_execute),
    /* 26 */ data("Ventrel rbfsig data extracter", FILTER_MEMORY_NETSTATE, untouched,
                  columns_of(rbfsig_table), NO_CONC, NS, net_filter_init,
                  net_rbfsig_extract_execute),
    /* 27 */ data("S0 PWR converter", FILTER_MEMORY_SMALL, empty_text,
                  columns_of(s0_sinoid_table), CONC, 0, nullptr, converter_pwr_execute),
};

const FilterEntry* filter_entry(uint32_t index) {
  return index < FILTER_COUNT ? &filter_catalogue[index] : nullptr;
}
