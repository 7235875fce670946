// The stand-in host measurement application: loads the plug-in library by
// name, discovers its filters and feeds data files through them, as the real
// host does, and writes what it receives as CSV text. Used by the command-line
// host program, the end-to-end tests and the native-against-Windows comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/analyser_api.h"
#include "plugin/host_api.h"

struct HostLibrary {
  void* handle = nullptr;
  InitializeDllFn initialize_dll = nullptr;
  GetMeasurementTimeStampFn get_time_stamp = nullptr;
  DiscoverFilterFn discover_filter = nullptr;
  InitializeFilterFn initialize_filter = nullptr;
  ExecuteFilterFn execute_filter = nullptr;
  CleanUpFilterFn clean_up_filter = nullptr;
  // The analyser family; null when the library does not export it.
  GetAnalyserMemoryNeededFilterFn analyser_memory_needed = nullptr;
  InitializeAnalyserFn initialize_analyser = nullptr;
  ExecuteAnalyserFn execute_analyser = nullptr;
  CleanUpAnalyserFn clean_up_analyser = nullptr;
};

// One value an analyser handed to the host: put_value (code -1) or
// put_coded_value.
struct HostAnalyserValue {
  int32_t index = 0;
  int32_t code = -1;
  double value = 0.0;
};

// An analyser instance: its memory of exactly the size the library asked for.
struct HostAnalyser {
  std::string name;
  std::vector<unsigned char> memory;
};

// What DiscoverFilter answered for one index.
struct HostFilterInfo {
  uint32_t index = 0;
  uint32_t kind = 0;
  std::string name;
  uint32_t memory_needed = 0;
  std::string parameters;  // the host buffer after DiscoverFilter
};

// One filter instance as the host keeps it: its memory of exactly
// memory_needed bytes and what InitializeFilter declared.
struct HostInstance {
  HostFilterInfo info;
  std::vector<unsigned char> memory;
  int32_t mode = -1;
  std::vector<std::string> columns;
  std::vector<std::string> series;
};

// Loads the library at path and resolves the filter exports; false (with a
// message in error) when the library or one of its exports is missing.
bool host_load(HostLibrary* lib, const std::string& path, std::string* error);
void host_unload(HostLibrary* lib);

// DiscoverFilter for 0, 1, ... until it answers 0.
std::vector<HostFilterInfo> host_discover(const HostLibrary& lib);

// Allocates the instance memory (filled with fill_byte, as a host's fresh
// memory holds whatever it holds) and calls InitializeFilter with the
// parameter text (nullptr passes none) and the callback table.
void host_initialize(const HostLibrary& lib, HostInstance* inst, const HostFilterInfo& info,
                     const char* parameters, unsigned char fill_byte);

// One ExecuteFilter call; the rows it hands on are appended to rows.
void host_execute_line(const HostLibrary& lib, HostInstance* inst, const char* line,
                       std::vector<std::vector<double>>* rows);
void host_execute_row(const HostLibrary& lib, HostInstance* inst, const std::vector<double>& row,
                      std::vector<std::vector<double>>* rows);
void host_clean_up(const HostLibrary& lib, HostInstance* inst);

// GetAnalyserMemoryNeededFilter, allocation (filled with fill_byte) and
// InitializeAnalyser; false when the name is no analyser's (size -1) or the
// library has no analysers.
bool host_analyser_initialize(const HostLibrary& lib, HostAnalyser* inst, const std::string& name,
                              unsigned char fill_byte);
// One ExecuteAnalyser call; the values handed on are appended to values.
void host_analyser_execute(const HostLibrary& lib, HostAnalyser* inst, const char* line,
                           std::vector<HostAnalyserValue>* values);
void host_analyser_clean_up(const HostLibrary& lib, HostAnalyser* inst);

// The lines of a data file, CR and LF removed; empty lines skipped.
bool host_read_lines(const std::string& path, std::vector<std::string>* lines);

// CSV text: a header from the column names ("time" first), or x/y point
// names for a viewer, then one line per row, every line with the same number
// of fields. host_csv_fields: the header's names, or the length of the
// longest row when that is more. The header names the fields past the
// declared ones "valueN", N the value's position in the row (the time stamp
// is value 0); a shorter row ends in empty fields.
size_t host_csv_fields(const HostInstance& inst, const std::vector<std::vector<double>>& rows);
std::string host_csv_header(const HostInstance& inst, size_t fields);
std::string host_csv_row(const std::vector<double>& row, size_t fields);
// A double as the CSV shows it: host_digits significant digits (10 unless
// set; 17 shows every bit), "nan", "inf", "-inf".
extern int host_digits;
std::string host_number(double v);

// A whole decimal number, or a hexadecimal one after "0x", of at most max;
// false for any other text.
bool host_scan_uint(const std::string& text, uint32_t max, uint32_t* value);

// Whether the data directory dir holds a network file: a file nets/N*.net
// (any case of ".net"), as the network filters' file names are made.
bool host_dir_has_networks(const std::string& dir);
