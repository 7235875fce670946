// The stand-in host: library loading, filter discovery and the callbacks.
#include "tools/host.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

void* open_library(const std::string& path) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
  // RTLD_NOW resolves the library's undefined functions here, so one that cannot be bound fails
  // the load instead of ending the process in a later call. RTLD_LOCAL keeps its symbols out of
  // the lookups of libraries loaded afterwards.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void* find_symbol(void* handle, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  return dlsym(handle, name);
#endif
}

// Fn is deduced from the member that receives the address, so the cast takes on that member's
// signature; the lookup itself knows only the name. *fn is written even on failure, then as null.
// error may be null, which suits exports that are allowed to be absent.
template <typename Fn>
bool resolve(void* handle, const char* name, Fn* fn, std::string* error) {
  *fn = reinterpret_cast<Fn>(find_symbol(handle, name));
  if (*fn == nullptr) {
    if (error) *error = std::string("missing export ") + name;
    return false;
  }
  return true;
}

// The callbacks have no context argument: the instance being initialised is
// held here for the duration of one InitializeFilter call.
HostInstance* initialising = nullptr;

int32_t on_set_mode(int32_t mode) {
  if (initialising) initialising->mode = mode;
  return 0;
}

int32_t on_set_column_name(int32_t column, const char* name) {
  // The upper bound also limits how far one call can grow the list.
  if (initialising == nullptr || column < 0 || column > 10000) return 0;
  auto& cols = initialising->columns;
  // Columns may arrive in any order: naming column 3 first grows the list to four entries, with 0
  // to 2 empty until they are named. A column named twice keeps the later name.
  if (static_cast<size_t>(column) >= cols.size()) cols.resize(static_cast<size_t>(column) + 1);
  cols[static_cast<size_t>(column)] = name ? name : "";
  return 0;
}

int32_t on_add_series(int32_t series, const char* type) {
  if (initialising) initialising->series.push_back(type ? type : "");
  return 0;
}

const FilterHostCallbacks callbacks = {on_set_mode, on_set_column_name, on_add_series};

// The output function has no context either: rows of the running call land here.
std::vector<std::vector<double>>* receiving = nullptr;
int output_calls = 0;

int32_t on_output(int32_t count, const double* values) {
  ++output_calls;
  if (receiving == nullptr) return 0;
  std::vector<double> row;
  // A call without values still adds an empty row, so the rows received match the calls made.
  if (count > 0 && values != nullptr) row.assign(values, values + count);
  receiving->push_back(std::move(row));
  return 0;
}

// Values of the running ExecuteAnalyser call land here.
std::vector<HostAnalyserValue>* analysed = nullptr;

int32_t on_put_value(int32_t index, double value) {
  // Code -1 marks a value that was reported without a code.
  if (analysed) analysed->push_back({index, -1, value});
  return 0;
}

int32_t on_put_coded_value(int32_t index, int32_t code, double value) {
  if (analysed) analysed->push_back({index, code, value});
  return 0;
}

// Entries 0 to 2 belong to the host and are never called by the library.
void on_unused() { std::fprintf(stderr, "kelvor-host: unexpected analyser callback\n"); }

const AnalyserHostCallbacks analyser_callbacks = {on_unused, on_unused, on_unused, on_put_value,
                                                  on_put_coded_value};

}  // namespace

bool host_load(HostLibrary* lib, const std::string& path, std::string* error) {
  *lib = HostLibrary{};
  lib->handle = open_library(path);
  if (lib->handle == nullptr) {
    if (error) *error = "cannot load library " + path;
    return false;
  }
  // The chain stops at the first export that is not found, so error names that one.
  bool ok = resolve(lib->handle, "InitializeDll", &lib->initialize_dll, error) &&
            resolve(lib->handle, "GetMeasurementTimeStamp", &lib->get_time_stamp, error) &&
            resolve(lib->handle, "DiscoverFilter", &lib->discover_filter, error) &&
            resolve(lib->handle, "InitializeFilter", &lib->initialize_filter, error) &&
            resolve(lib->handle, "ExecuteFilter", &lib->execute_filter, error) &&
            resolve(lib->handle, "CleanUpFilter", &lib->clean_up_filter, error);
  if (!ok) {
    host_unload(lib);
    return false;
  }
  // The analyser family is optional: all four or none.
  if (!resolve(lib->handle, "GetAnalyserMemoryNeededFilter", &lib->analyser_memory_needed, nullptr) ||
      !resolve(lib->handle, "InitializeAnalyser", &lib->initialize_analyser, nullptr) ||
      !resolve(lib->handle, "ExecuteAnalyser", &lib->execute_analyser, nullptr) ||
      !resolve(lib->handle, "CleanUpAnalyser", &lib->clean_up_analyser, nullptr)) {
    // The chain above may have stopped after some lookups succeeded. Clearing all four lets
    // host_analyser_initialize test a single pointer to know whether the family is there.
    lib->analyser_memory_needed = nullptr;
    lib->initialize_analyser = nullptr;
    lib->execute_analyser = nullptr;
    lib->clean_up_analyser = nullptr;
  }
  return true;
}

void host_unload(HostLibrary* lib) {
  // The library stays mapped until the process ends, as a host keeps its
  // plug-ins: the blocks it holds for the life of the process (the current
  // network, its buffers) stay reachable instead of showing as leaks.
  *lib = HostLibrary{};
}

std::vector<HostFilterInfo> host_discover(const HostLibrary& lib) {
  std::vector<HostFilterInfo> filters;
  // Indices are asked for in order until the library answers 0; the limit ends the loop for a
  // library that never does.
  for (uint32_t index = 0; index < 1000; ++index) {
    FilterDescriptor d;
    // Fields the library leaves unset then read as zero or as an empty name.
    std::memset(&d, 0, sizeof d);
    char parameters[256] = {};
    // The descriptor only points at this buffer, which lasts for one pass of the loop, so the text
    // is copied into info before the pass ends.
    d.parameters = parameters;
    if (lib.discover_filter(index, &d) == 0) break;
    HostFilterInfo info;
    info.index = index;
    info.kind = d.kind;
    // Ends the text even if the library filled the whole array; the last character is then lost.
    d.name[sizeof d.name - 1] = '\0';
    info.name = d.name;
    info.memory_needed = d.memory_needed;
    parameters[sizeof parameters - 1] = '\0';
    info.parameters = parameters;
    filters.push_back(info);
  }
  return filters;
}

// Prepares inst for one filter. info must not refer to inst->info, because inst is reset before
// info is copied. The memory block is sized once here and keeps its address through the execute
// calls up to host_clean_up; it starts out filled with fill_byte, so a filter sees zeros only if
// the caller asks for them.
void host_initialize(const HostLibrary& lib, HostInstance* inst, const HostFilterInfo& info,
                     const char* parameters, unsigned char fill_byte) {
  *inst = HostInstance{};
  inst->info = info;
  inst->memory.assign(info.memory_needed, fill_byte);
  initialising = inst;
  lib.initialize_filter(info.index, inst->memory.data(), parameters, &callbacks);
  initialising = nullptr;
}

void host_execute_line(const HostLibrary& lib, HostInstance* inst, const char* line,
                       std::vector<std::vector<double>>* rows) {
  // Rows are appended, so a caller can collect several lines in one list; with null they are
  // dropped. The pointer is shared by all instances, so execute calls must not overlap.
  receiving = rows;
  lib.execute_filter(inst->info.index, inst->memory.data(), 0, line, on_output);
  receiving = nullptr;
}

void host_execute_row(const HostLibrary& lib, HostInstance* inst, const std::vector<double>& row,
                      std::vector<std::vector<double>>* rows) {
  // The viewer gets its own copy of exactly the converter row's values.
  std::vector<double> input(row);
  receiving = rows;
  lib.execute_filter(inst->info.index, inst->memory.data(), 0, input.data(), on_output);
  receiving = nullptr;
}

void host_clean_up(const HostLibrary& lib, HostInstance* inst) {
  lib.clean_up_filter(inst->info.index, inst->memory.data(), 0);
  inst->memory.clear();
}

bool host_analyser_initialize(const HostLibrary& lib, HostAnalyser* inst, const std::string& name,
                              unsigned char fill_byte) {
  *inst = HostAnalyser{};
  inst->name = name;
  if (lib.analyser_memory_needed == nullptr) return false;
  const int32_t size = lib.analyser_memory_needed(0, name.c_str());
  // A negative size means no analyser for this name; zero is accepted and gives an empty block.
  if (size < 0) return false;
  inst->memory.assign(static_cast<size_t>(size), fill_byte);
  lib.initialize_analyser(0, name.c_str(), inst->memory.data());
  return true;
}

void host_analyser_execute(const HostLibrary& lib, HostAnalyser* inst, const char* line,
                           std::vector<HostAnalyserValue>* values) {
  analysed = values;
  lib.execute_analyser(0, 0, inst->memory.data(), 0, line, &analyser_callbacks);
  analysed = nullptr;
}

void host_analyser_clean_up(const HostLibrary& lib, HostAnalyser* inst) {
  lib.clean_up_analyser(0, 0, inst->memory.data());
  inst->memory.clear();
}

// Appends the non-empty lines of a file, and fails only if it cannot be opened. Carriage returns
// are dropped wherever they stand, so "A\r\n\r\nB" gives "A" and "B"; the last line needs no
// newline.
bool host_read_lines(const std::string& path, std::vector<std::string>* lines) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string line;
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      if (!line.empty()) lines->push_back(line);
      line.clear();
    } else if (c != '\r') {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) lines->push_back(line);
  std::fclose(f);
  return true;
}

namespace {

// The names of the header: "time" and the declared columns, or the x/y
// names of the 32 points of a viewer.
std::vector<std::string> declared_fields(const HostInstance& inst) {
  std::vector<std::string> names;
  if (inst.info.kind == VIEWER_FILTER) {
    char name[8];
    for (int i = 0; i < 32; ++i) {
      std::snprintf(name, sizeof name, "x%02d", i);
      names.push_back(name);
      std::snprintf(name, sizeof name, "y%02d", i);
      names.push_back(name);
    }
    return names;
  }
  names.push_back("time");
  names.insert(names.end(), inst.columns.begin(), inst.columns.end());
  return names;
}

}  // namespace

// The width is the larger of the declared names and the longest row, so no value is cut off. Three
// columns plus time make 4 fields; a row of 6 values raises that to 6, and host_csv_header then
// adds value4 and value5.
size_t host_csv_fields(const HostInstance& inst, const std::vector<std::vector<double>>& rows) {
  size_t fields = declared_fields(inst).size();
  for (const auto& row : rows)
    if (row.size() > fields) fields = row.size();
  return fields;
}

std::string host_csv_header(const HostInstance& inst, size_t fields) {
  std::vector<std::string> names = declared_fields(inst);
  for (size_t i = names.size(); i < fields; ++i) names.push_back("value" + std::to_string(i));
  std::string header;
  for (size_t i = 0; i < fields && i < names.size(); ++i) {
    if (i) header += ',';
    header += names[i];
  }
  return header;
}

// Significant digits written by host_number. 10 can round a value; 17 are enough to read any
// double back exactly.
int host_digits = 10;

std::string host_number(double v) {
  // Spelled out here because printf's text for these values differs between platforms.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", host_digits, v);
  return buf;
}

// A short row is padded with empty fields to keep the columns aligned: {1, 2} with 4 fields gives
// "1,2,,".
std::string host_csv_row(const std::vector<double>& row, size_t fields) {
  std::string text;
  for (size_t i = 0; i < fields; ++i) {
    if (i) text += ',';
    if (i < row.size()) text += host_number(row[i]);
  }
  return text;
}

// Reads a whole string as decimal, or as hexadecimal after 0x. Signs, spaces and a bare "0x" are
// refused, and "010" is ten, not octal. *value is written only on success.
bool host_scan_uint(const std::string& text, uint32_t max, uint32_t* value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const uint32_t base = hex ? 16 : 10;
  size_t i = hex ? 2 : 0;
  if (i >= text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return false;
    v = v * base + digit;
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit sum cannot overflow. With max 255, "256" passes 2 and 25 and fails at 256.
    if (v > max) return false;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

bool host_dir_has_networks(const std::string& dir) {
  std::error_code ec;
  // With ec a missing nets directory is reported as an error code instead of an exception, and
  // counts as having no networks.
  std::filesystem::directory_iterator it(std::filesystem::path(dir) / "nets", ec);
  if (ec) return false;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    // Five characters is the shortest match, "N.net", and makes the substr below valid. The N must
    // be upper case, while the extension may be in either case.
    if (name.size() < 5 || name[0] != 'N' || !entry.is_regular_file(ec)) continue;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == ".net") return true;
  }
  return false;
}
