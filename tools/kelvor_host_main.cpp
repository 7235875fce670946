// kelvor-host: plays the host measurement application from the command line.
//
//   kelvor-host LIBRARY list
//       the filters with kind, memory, default parameter text and columns
//   kelvor-host LIBRARY run FILTER DATAFILE [options]
//       feeds the data file line by line through FILTER (index or display
//       name) and writes the rows it hands on as CSV; a viewer gets the rows
//       of a converter filter (--source, default 8)
//   kelvor-host LIBRARY analyse NAME DATAFILE [--dir DIR] [--exact]
//       runs the analyser of that name over the data file and writes every
//       value it hands on: line number, value index, status code (empty for
//       a plain value) and value
//   kelvor-host LIBRARY timestamps DATAFILE
//       the time stamp of every line
//
// Options of run: --dir DATADIR (InitializeDll), --params TEXT (instead of the
// default parameter text), --no-params (no text at all), --source FILTER,
// --fill BYTE (the byte the fresh instance memory holds, default 0xCD),
// --exact (17 significant digits, so two runs compare bit for bit).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/host.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kelvor-host LIBRARY list\n"
               "       kelvor-host LIBRARY run FILTER DATAFILE [--dir DIR] [--params TEXT | --no-params]\n"
               "                   [--source FILTER] [--fill BYTE] [--exact]\n"
               "       kelvor-host LIBRARY analyse NAME DATAFILE [--dir DIR] [--exact]\n"
               "       kelvor-host LIBRARY timestamps DATAFILE\n");
  return 2;
}

std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

const HostFilterInfo* find_filter(const std::vector<HostFilterInfo>& filters, const std::string& key) {
  char* end = nullptr;
  unsigned long index = std::strtoul(key.c_str(), &end, 10);
  if (!key.empty() && *end == '\0') {
    for (const auto& f : filters)
      if (f.index == index) return &f;
    return nullptr;
  }
  for (const auto& f : filters)
    if (f.name == key) return &f;
  return nullptr;
}

int list_filters(const HostLibrary& lib) {
  for (const HostFilterInfo& f : host_discover(lib)) {
    std::printf("%u %s %u \"%s\"\n", f.index, f.kind == VIEWER_FILTER ? "viewer" : f.kind == DATA_FILTER ? "data" : "?",
                f.memory_needed, f.name.c_str());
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
  return 0;
}

int run_filter(const HostLibrary& lib, int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string filter_key = argv[0];
  const std::string data_file = argv[1];
  const char* dir = nullptr;
  const char* params = nullptr;
  bool no_params = false;
  bool have_params = false;
  std::string source_key = "8";
  unsigned char fill = 0xCD;
  for (int i = 2; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "--exact") {
      host_digits = 17;
      continue;
    }
    if (i + 1 >= argc && opt != "--no-params") return usage();
    if (opt == "--dir") dir = argv[++i];
    else if (opt == "--params") { params = argv[++i]; have_params = true; }
    else if (opt == "--no-params") no_params = true;
    else if (opt == "--source") source_key = argv[++i];
    else if (opt == "--fill") fill = static_cast<unsigned char>(std::strtoul(argv[++i], nullptr, 0));
    else return usage();
  }
  if (dir) lib.initialize_dll(dir);
  const std::vector<HostFilterInfo> filters = host_discover(lib);
  const HostFilterInfo* target = find_filter(filters, filter_key);
  if (target == nullptr) {
    std::fprintf(stderr, "kelvor-host: no filter %s\n", filter_key.c_str());
    return 2;
  }
  std::vector<std::string> lines;
  if (!host_read_lines(data_file, &lines)) {
    std::fprintf(stderr, "kelvor-host: cannot read %s\n", data_file.c_str());
    return 2;
  }
  auto parameter_text = [&](const HostFilterInfo& f) -> const char* {
    if (no_params) return nullptr;
    return have_params ? params : f.parameters.c_str();
  };

  HostInstance inst;
  host_initialize(lib, &inst, *target, parameter_text(*target), fill);
  std::printf("%s\n", host_csv_header(inst).c_str());

  HostInstance source;
  const bool viewer = target->kind == VIEWER_FILTER;
  if (viewer) {
    const HostFilterInfo* s = find_filter(filters, source_key);
    if (s == nullptr || s->kind != DATA_FILTER) {
      std::fprintf(stderr, "kelvor-host: no converter filter %s\n", source_key.c_str());
      return 2;
    }
    host_initialize(lib, &source, *s, s->parameters.c_str(), fill);
  }
  for (const std::string& line : lines) {
    std::vector<std::vector<double>> rows;
    if (viewer) {
      std::vector<std::vector<double>> converted;
      host_execute_line(lib, &source, line.c_str(), &converted);
      for (const auto& row : converted) host_execute_row(lib, &inst, row, &rows);
    } else {
      host_execute_line(lib, &inst, line.c_str(), &rows);
    }
    for (const auto& row : rows) std::printf("%s\n", host_csv_row(row).c_str());
  }
  if (viewer) host_clean_up(lib, &source);
  host_clean_up(lib, &inst);
  return 0;
}

int run_analyser(const HostLibrary& lib, int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string name = argv[0];
  const char* data_file = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--exact") host_digits = 17;
    else if (opt == "--dir" && i + 1 < argc) lib.initialize_dll(argv[++i]);
    else return usage();
  }
  std::vector<std::string> lines;
  if (!host_read_lines(data_file, &lines)) {
    std::fprintf(stderr, "kelvor-host: cannot read %s\n", data_file);
    return 2;
  }
  HostAnalyser inst;
  if (!host_analyser_initialize(lib, &inst, name, 0xCD)) {
    std::fprintf(stderr, "kelvor-host: no analyser %s\n", name.c_str());
    return 2;
  }
  std::printf("line,index,code,value\n");
  for (size_t n = 0; n < lines.size(); ++n) {
    std::vector<HostAnalyserValue> values;
    host_analyser_execute(lib, &inst, lines[n].c_str(), &values);
    for (const HostAnalyserValue& v : values) {
      std::string code = v.code < 0 ? "" : std::to_string(v.code);
      std::printf("%zu,%d,%s,%s\n", n + 1, static_cast<int>(v.index), code.c_str(), host_number(v.value).c_str());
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
  for (const std::string& line : lines)
    std::printf("%.17g\n", lib.get_time_stamp(0, 0, line.c_str()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The same bytes as the native host: no CR added before LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc < 3) return usage();
  HostLibrary lib;
  std::string error;
  if (!host_load(&lib, argv[1], &error)) {
    std::fprintf(stderr, "kelvor-host: %s\n", error.c_str());
    return 2;
  }
  const std::string mode = argv[2];
  int rc;
  if (mode == "list") rc = list_filters(lib);
  else if (mode == "run") rc = run_filter(lib, argc - 3, argv + 3);
  else if (mode == "analyse") rc = run_analyser(lib, argc - 3, argv + 3);
  else if (mode == "timestamps" && argc == 4) rc = list_timestamps(lib, argv[3]);
  else rc = usage();
  std::fflush(stdout);
  host_unload(&lib);
  return rc;
}
