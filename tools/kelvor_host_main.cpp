// kelvor-host: plays the host measurement application from the command line.
// The whole usage is the text of usage_text below (kelvor-host --help).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/host.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The first empty line ends the synopsis. usage_error searches for it and prints the text only up
// to there, so an empty line has to stay in this text, and one placed higher would cut the
// synopsis short.
const char usage_text[] =
    "usage: kelvor-host LIBRARY list\n"
    "       kelvor-host LIBRARY run FILTER DATAFILE [--dir DIR] [--params TEXT | --no-params]\n"
    "                   [--source FILTER] [--fill BYTE] [--exact]\n"
    "       kelvor-host LIBRARY analyse NAME DATAFILE [--dir DIR] [--fill BYTE] [--exact]\n"
    "       kelvor-host LIBRARY timestamps DATAFILE\n"
    "       kelvor-host --help\n"
    "\n"
    "LIBRARY is the path of the plug-in library (libkelvor.so, Kelvor.dll).\n"
    "  list        the filters (index, kind, instance memory, name), each with its\n"
    "              default parameter text and its columns or chart series, then the\n"
    "              analyser names\n"
    "  run         feeds DATAFILE line by line through FILTER (index or display name)\n"
    "              and writes the rows it hands on as CSV: a header (\"time\" and the\n"
    "              filter's columns; x00,y00 ... x31,y31 for a viewer), then one line\n"
    "              per row. Every line has as many fields as the header: a row shorter\n"
    "              than the declared columns ends in empty fields, and a row longer\n"
    "              than them widens the header by the fields valueN, N the position\n"
    "              of the value in the row (the time stamp is value 0). A viewer gets\n"
    "              the rows of the converter filter --source (default 8).\n"
    "  analyse     runs the analyser NAME over DATAFILE; one CSV line per value handed\n"
    "              on: line (the data line's number, counting non-empty lines from 1),\n"
    "              index (the value's index: 0, or 0 to 7 for VentrelPlotFilter),\n"
    "              call (put_value, or put_coded_value for a value with a status\n"
    "              code), code (the status code; empty for put_value) and value\n"
    "  timestamps  the time stamp of every line (GetMeasurementTimeStamp)\n"
    "Options:\n"
    "  --dir DIR      InitializeDll(DIR): the data directory whose nets/ folder holds\n"
    "                 the network files (the library's default is the current one)\n"
    "  --params TEXT  InitializeFilter gets TEXT instead of the default parameter text\n"
    "  --no-params    InitializeFilter gets no parameter text at all\n"
    "  --source FILTER  the converter filter that feeds a viewer (default 8)\n"
    "  --fill BYTE    the byte that fresh instance memory holds (0 to 255, decimal or\n"
    "                 0x hexadecimal; default 0xCD)\n"
    "  --exact        17 significant digits, so two runs compare bit for bit\n";

// Puts the message, if there is one, and the synopsis on standard error and hands back exit code
// 2, so a caller can report and leave with a single return statement.
int usage_error(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "kelvor-host: %s\n", message.c_str());
  // strstr stops at the first of the two newlines. The + 1 keeps that newline in the printed
  // length, so the hint about --help starts on a line of its own.
  std::fprintf(stderr, "%.*s(kelvor-host --help shows the whole usage)\n",
               static_cast<int>(std::strstr(usage_text, "\n\n") - usage_text + 1), usage_text);
  return 2;
}

// The analysers of the library, by the names a host asks for; the library has
// no call that lists them.
const char* const analyser_names[] = {
    "Temperature", "Humidity",       "S0",       "S1",       "S2",       "SStandby",
    "ADC0",        "ADC1",           "ADC2",     "ADCStandby", "BatteryStandby", "S0_Peaks",
    "S1_Peaks",    "S2_Peaks",       "FireFilter", "VentrelPlotFilter"};

// The values of a sinoid converter row, the input of every viewer: the time
// stamp, eight head values and the 32 samples of a heater cycle.
constexpr size_t kSinoidRowValues = 41;

// The filters that estimate concentrations with a network file of the data
// directory, and the analyser that does.
bool is_network_filter(uint32_t index) {
  // The list only decides whether run_filter prints its warning. An index left out here loses the
  // warning, while the filter runs just the same.
  return index == 4 || index == 5 || index == 6 || index == 7 || index == 23 || index == 24;
}

// The lengths are compared first, so the loop can index both texts up to n. Only A to Z are
// folded, independent of the locale; other bytes have to match exactly.
bool same_name_ignoring_case(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A warning on standard error when a network filter or analyser runs with a
// data directory that holds no network files: every row is then the fallback
// level of the estimator, not an estimate.
void warn_without_networks(const char* dir, const std::string& what) {
  // A null dir means that --dir was not given and InitializeDll was not called, so the current
  // directory, the library's default, is the one to look in.
  const std::string data_dir = dir ? dir : ".";
  if (host_dir_has_networks(data_dir)) return;
  std::fprintf(stderr,
               "kelvor-host: %s uses network files, but %s holds none (%s/nets/N*.net; give the data "
               "directory with --dir): every row is the fallback level, not an estimate\n",
               what.c_str(), dir ? dir : "the current directory", data_dir.c_str());
}

// Keeps a parameter text on one output line. The backslash is doubled so that the result stays
// unambiguous: a newline becomes \n, while a backslash followed by the letter n becomes \\n.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// The result points into filters, so the vector must outlive it and must not be changed while the
// pointer is in use. Null means that nothing matched. Names are compared exactly, case included.
const HostFilterInfo* find_filter(const std::vector<HostFilterInfo>& filters, const std::string& key) {
  uint32_t index = 0;
  // A key that reads as a number of at most 1000 is taken as an index, so "8" and "0x8" find the
  // same filter. Other text, a larger number included, is compared with the names.
  if (host_scan_uint(key, 1000, &index)) {
    for (const auto& f : filters)
      if (f.index == index) return &f;
    // A numeric key without a matching index ends the search here and is not tried as a name.
    return nullptr;
  }
  for (const auto& f : filters)
    if (f.name == key) return &f;
  return nullptr;
}

const char* kind_name(uint32_t kind) {
  return kind == VIEWER_FILTER ? "viewer" : kind == DATA_FILTER ? "data" : "?";
}

// Lists the keys that would have worked. With converters_only it applies the same DATA_FILTER test
// that run_filter applies to --source, so a viewer is not offered as a source.
int no_such_filter(const std::vector<HostFilterInfo>& filters, const std::string& key, bool converters_only) {
  std::fprintf(stderr, "kelvor-host: no %s %s; the %s (index or name):\n",
               converters_only ? "converter filter" : "filter", key.c_str(),
               converters_only ? "filters that can feed a viewer" : "filters");
  for (const auto& f : filters)
    if (!converters_only || f.kind == DATA_FILTER)
      std::fprintf(stderr, "  %u \"%s\" (%s)\n", f.index, f.name.c_str(), kind_name(f.kind));
  return 2;
}

// DiscoverFilter does not tell the columns or series; InitializeFilter declares them. So each
// filter is initialized with its default parameter text, printed and cleaned up again without
// being fed any data.
int list_filters(const HostLibrary& lib) {
  for (const HostFilterInfo& f : host_discover(lib)) {
    std::printf("%u %s %u \"%s\"\n", f.index, kind_name(f.kind), f.memory_needed, f.name.c_str());
    std::printf("  parameters: \"%s\"\n", escaped(f.parameters).c_str());
    HostInstance inst;
    host_initialize(lib, &inst, f, f.parameters.c_str(), 0);
    if (inst.info.kind == VIEWER_FILTER) {
      for (const auto& s : inst.series) std::printf("  series: %s\n", s.c_str());
    } else {
      std::printf("  columns (%zu):", inst.columns.size());
      for (size_t i = 0; i < inst.columns.size(); ++i) std::printf("%s%s", i ? "," : " ", inst.columns[i].c_str());
      std::printf("\n");
    }
    host_clean_up(lib, &inst);
  }
  std::printf("analysers:");
  // A negative size means that the library does not know the name. The null test comes first
  // because a library without the analyser exports leaves this pointer null; the line then ends
  // after "analysers:".
  for (const char* name : analyser_names)
    if (lib.analyser_memory_needed != nullptr && lib.analyser_memory_needed(0, name) >= 0)
      std::printf(" %s", name);
  std::printf("\n");
  return 0;
}

// The options that run and analyse share.
struct RunOptions {
  // Null leaves InitializeDll uncalled, so the library keeps its own default directory.
  const char* dir = nullptr;
  // Points into argv, so it stays valid for the whole run.
  const char* params = nullptr;
  bool no_params = false;
  bool have_params = false;
  // Kept as text because --source, like FILTER, may be an index or a name; find_filter settles
  // which.
  std::string source_key = "8";
  unsigned char fill = 0xCD;
};

// Reads the options after the two positional arguments; analyse takes only
// --dir, --fill and --exact. 0 when they all read, else the exit code.
int read_options(int argc, char** argv, bool analyse, RunOptions* o) {
  // Starts at 2 because argv[0] and argv[1] are the two positional arguments. When an option is
  // repeated, its last value stands.
  for (int i = 2; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--exact") {
      // Sets the global that host_number formats with, so it needs no field in RunOptions.
      host_digits = 17;
      continue;
    }
    if (opt == "--no-params" && !analyse) {
      o->no_params = true;
      continue;
    }
    // Names the options that take a value. The chain below relies on this test: its last branch
    // treats whatever is left as --fill, so a new option needs a branch of its own there.
    const bool known = opt == "--dir" || opt == "--fill" || (!analyse && (opt == "--params" || opt == "--source"));
    if (!known) return usage_error("unknown option " + opt + (analyse ? " of analyse" : " of run"));
    if (i + 1 >= argc) return usage_error(opt + " needs a value");
    // Stepping i here consumes the value, so the loop does not read it again as an option.
    const char* value = argv[++i];
    if (opt == "--dir") {
      o->dir = value;
    } else if (opt == "--params") {
      o->params = value;
      o->have_params = true;
    } else if (opt == "--source") {
      o->source_key = value;
    } else {
      uint32_t byte = 0;
      if (!host_scan_uint(value, 255, &byte)) return usage_error(std::string("--fill takes a byte, 0 to 255, not ") + value);
      o->fill = static_cast<unsigned char>(byte);
    }
  }
  // Tested after the loop, so the two options are refused in either order.
  if (o->no_params && o->have_params) return usage_error("--params and --no-params exclude each other");
  return 0;
}

int run_filter(const HostLibrary& lib, int argc, char** argv) {
  if (argc < 2) return usage_error("run needs FILTER and DATAFILE");
  const std::string filter_key = argv[0];
  const std::string data_file = argv[1];
  RunOptions o;
  if (int rc = read_options(argc, argv, false, &o)) return rc;
  // Comes before discovery and initialization, so the data directory is already set when a filter
  // is initialized.
  if (o.dir) lib.initialize_dll(o.dir);
  const std::vector<HostFilterInfo> filters = host_discover(lib);
  const HostFilterInfo* target = find_filter(filters, filter_key);
  if (target == nullptr) return no_such_filter(filters, filter_key, false);
  const bool viewer = target->kind == VIEWER_FILTER;
  const HostFilterInfo* s = nullptr;
  // The source is looked up only for a viewer; for a data filter --source has no effect. A source
  // that is itself a viewer is refused, since its rows would not be converter rows.
  if (viewer) {
    s = find_filter(filters, o.source_key);
    if (s == nullptr || s->kind != DATA_FILTER) return no_such_filter(filters, o.source_key, true);
  }
  std::vector<std::string> lines;
  // The file is read before an instance exists, so this early return has nothing to clean up.
  if (!host_read_lines(data_file, &lines)) {
    std::fprintf(stderr, "kelvor-host: cannot read %s\n", data_file.c_str());
    return 2;
  }
  if (is_network_filter(target->index))
    warn_without_networks(o.dir, "filter " + std::to_string(target->index) + " (\"" + target->name + "\")");
  // Chooses between no text, the text of --params and the filter's own default. --params "" passes
  // an empty text, which is not the same as the null pointer of --no-params. The default points
  // into f, so f has to outlive the call.
  auto parameter_text = [&](const HostFilterInfo& f) -> const char* {
    if (o.no_params) return nullptr;
    return o.have_params ? o.params : f.parameters.c_str();
  };

  HostInstance inst;
  host_initialize(lib, &inst, *target, parameter_text(*target), o.fill);
  HostInstance source;
  // The source gets its own default text, because --params and --no-params are meant for the
  // filter named on the command line.
  if (viewer) host_initialize(lib, &source, *s, s->parameters.c_str(), o.fill);
  // The rows are kept until the end, so that the header can name every field
  // of the longest one.
  std::vector<std::vector<double>> rows;
  size_t short_rows = 0;
  for (const std::string& line : lines) {
    if (viewer) {
      // Fresh for each line, because host_execute_line appends: a vector kept across lines would
      // hand earlier rows to the viewer again.
      std::vector<std::vector<double>> converted;
      host_execute_line(lib, &source, line.c_str(), &converted);
      for (const auto& row : converted) {
        // A viewer reads a whole sinoid row; a shorter one is not handed to it.
        if (row.size() < kSinoidRowValues) ++short_rows;
        else host_execute_row(lib, &inst, row, &rows);
      }
    } else {
      host_execute_line(lib, &inst, line.c_str(), &rows);
    }
  }
  if (short_rows > 0)
    std::fprintf(stderr, "kelvor-host: %zu rows of filter %u had fewer than the %zu values of a sinoid row; "
                 "the viewer did not get them\n", short_rows, s->index, kSinoidRowValues);
  // With the header names time, a and b and a longest row of five values, fields is 5 and the
  // header ends in value3,value4. A row of two values then ends in three empty fields.
  const size_t fields = host_csv_fields(inst, rows);
  std::printf("%s\n", host_csv_header(inst, fields).c_str());
  for (const auto& row : rows) std::printf("%s\n", host_csv_row(row, fields).c_str());
  if (viewer) host_clean_up(lib, &source);
  host_clean_up(lib, &inst);
  return 0;
}

int run_analyser(const HostLibrary& lib, int argc, char** argv) {
  if (argc < 2) return usage_error("analyse needs NAME and DATAFILE");
  const std::string name = argv[0];
  const char* data_file = argv[1];
  RunOptions o;
  if (int rc = read_options(argc, argv, true, &o)) return rc;
  if (o.dir) lib.initialize_dll(o.dir);
  std::vector<std::string> lines;
  if (!host_read_lines(data_file, &lines)) {
    std::fprintf(stderr, "kelvor-host: cannot read %s\n", data_file);
    return 2;
  }
  HostAnalyser inst;
  // Also fails when the library has no analysers at all. The names listed below come from the
  // fixed table, not from the library.
  if (!host_analyser_initialize(lib, &inst, name, o.fill)) {
    std::fprintf(stderr, "kelvor-host: no analyser %s; the analysers (case is ignored):", name.c_str());
    for (const char* n : analyser_names) std::fprintf(stderr, " %s", n);
    std::fprintf(stderr, "\n");
    return 2;
  }
  if (same_name_ignoring_case(name, "VentrelPlotFilter")) warn_without_networks(o.dir, "analyser " + name);
  // The five fields are fixed, so each value can be printed as it arrives, without keeping them
  // all as run_filter does with its rows.
  std::printf("line,index,call,code,value\n");
  for (size_t n = 0; n < lines.size(); ++n) {
    // A new vector per line ties each value to the line n that produced it; a line may yield none
    // or several.
    std::vector<HostAnalyserValue> values;
    host_analyser_execute(lib, &inst, lines[n].c_str(), &values);
    for (const HostAnalyserValue& v : values) {
      const bool coded = v.code >= 0;
      std::printf("%zu,%d,%s,%s,%s\n", n + 1, static_cast<int>(v.index), coded ? "put_coded_value" : "put_value",
                  coded ? std::to_string(v.code).c_str() : "", host_number(v.value).c_str());
    }
  }
  host_analyser_clean_up(lib, &inst);
  return 0;
}

int list_timestamps(const HostLibrary& lib, const char* data_file) {
  std::vector<std::string> lines;
  if (!host_read_lines(data_file, &lines)) {
    std::fprintf(stderr, "kelvor-host: cannot read %s\n", data_file);
    return 2;
  }
  // Prints 17 significant digits whatever host_digits says, enough to read the same double back.
  for (const std::string& line : lines)
    std::printf("%.17g\n", lib.get_time_stamp(0, 0, line.c_str()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The same bytes as the native host: no CR added before LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // Help is looked for in every position before anything else is checked, so it works without a
  // library or a mode.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage_text, stdout);
      return 0;
    }
  }
  if (argc < 2) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  if (argc < 3) return usage_error("no mode after the library (list, run, analyse or timestamps)");
  const std::string mode = argv[2];
  const bool known_mode = mode == "list" || mode == "run" || mode == "analyse" || mode == "timestamps";
  // Mode and argument counts are checked before the library is loaded, so a usage error is
  // reported even when the path is wrong.
  if (!known_mode) return usage_error("unknown mode " + mode);
  // The counts include the program, the library and the mode. run and analyse check their own, as
  // they take options.
  if ((mode == "list" && argc != 3) || (mode == "timestamps" && argc != 4))
    return usage_error(mode == "list" ? "list takes no arguments" : "timestamps takes DATAFILE alone");
  HostLibrary lib;
  std::string error;
  if (!host_load(&lib, argv[1], &error)) {
    std::fprintf(stderr, "kelvor-host: %s\n", error.c_str());
    return 2;
  }
  // Each branch sets rc. The last else can stand for timestamps only because unknown modes were
  // turned away above.
  int rc;
  if (mode == "list") rc = list_filters(lib);
  else if (mode == "run") rc = run_filter(lib, argc - 3, argv + 3);
  else if (mode == "analyse") rc = run_analyser(lib, argc - 3, argv + 3);
  else rc = list_timestamps(lib, argv[3]);
  // The buffered output is written before the library is unloaded, so it does not depend on what
  // unloading does.
  std::fflush(stdout);
  host_unload(&lib);
  return rc;
}
