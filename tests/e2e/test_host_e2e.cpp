// End to end: the stand-in host loads the built shared library by name and
// drives it through its exports only, as the measurement application does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/host.h"

namespace {

#if defined(_WIN32)
// The path is joined at compile time from the build directory macro, so the tests load the library
// of their own build tree.
const char* const kLibrary = KELVOR_BINARY_DIR "/lib/Kelvor.dll";
#else
const char* const kLibrary = KELVOR_BINARY_DIR "/lib/libkelvor.so";
#endif
const char* const kExampleData = KELVOR_SOURCE_DIR "/examples/data.txt";

// Each test gets its own load of the library and its own list of filters. A failed load ends SetUp
// before the discovery and skips the test body, but googletest still runs TearDown, so host_unload
// is also called after a load that failed.
class HostE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host_load(&lib_, kLibrary, &error)) << error;
    filters_ = host_discover(lib_);
  }
  void TearDown() override { host_unload(&lib_); }

  HostLibrary lib_;
  std::vector<HostFilterInfo> filters_;
};

TEST_F(HostE2E, DiscoversAllFiltersAndTheirColumns) {
  // Valid indices are therefore 0 to 27, which makes the 28 asked for at the end of this test the
  // first one past the catalogue.
  ASSERT_EQ(filters_.size(), 28u);
  for (const HostFilterInfo& f : filters_) {
    EXPECT_TRUE(f.kind == DATA_FILTER || f.kind == VIEWER_FILTER) << f.index;
    EXPECT_FALSE(f.name.empty()) << f.index;
    EXPECT_GE(f.memory_needed, 400u) << f.index;
    HostInstance inst;
    host_initialize(lib_, &inst, f, f.parameters.c_str(), 0xCD);
    // The two kinds exclude each other: a data filter has mode 1, columns and no series, a viewer
    // has mode 0 and exactly one series.
    if (f.kind == DATA_FILTER) {
      EXPECT_EQ(inst.mode, 1) << f.index;
      EXPECT_FALSE(inst.columns.empty()) << f.index;
      EXPECT_TRUE(inst.series.empty()) << f.index;
    } else {
      EXPECT_EQ(inst.mode, 0) << f.index;
      ASSERT_EQ(inst.series.size(), 1u) << f.index;
    }
    host_clean_up(lib_, &inst);
  }
  // The descriptor of an index past the catalogue is left as the host filled it.
  FilterDescriptor d;
  // A known byte in every position makes a write visible: the four bytes of kind must still read
  // 0x5A5A5A5A afterwards. The pointer is then set to null, since the pattern is no usable
  // address.
  std::memset(&d, 0x5A, sizeof d);
  d.parameters = nullptr;
  EXPECT_EQ(lib_.discover_filter(28, &d), 0);
  EXPECT_EQ(d.kind, 0x5A5A5A5Au);
}

// Every converter row starts with the time stamp of the line it came from and
// fits the library's 300-value row buffer (filters 0 and 1 take any accepted
// line, so their rows can run past their declared columns).
TEST_F(HostE2E, ConverterRowsCarryTheLineTimeStamp) {
  std::vector<std::string> lines;
  ASSERT_TRUE(host_read_lines(kExampleData, &lines));
  ASSERT_FALSE(lines.empty());
  size_t total_rows = 0;
  // A filter's position in filters_ serves as its index here, so the list has to stay in catalogue
  // order.
  for (uint32_t index : {0u, 1u, 8u, 9u, 10u, 11u, 25u, 27u}) {
    HostInstance inst;
    host_initialize(lib_, &inst, filters_.at(index), filters_.at(index).parameters.c_str(), 0xCD);
    for (const std::string& line : lines) {
      // The list is new for each line, so its size counts the rows of this line alone; none is a
      // valid outcome.
      std::vector<std::vector<double>> rows;
      host_execute_line(lib_, &inst, line.c_str(), &rows);
      ASSERT_LE(rows.size(), 1u) << "filter " << index << " called the host twice";
      if (rows.empty()) continue;
      ++total_rows;
      const std::vector<double>& row = rows[0];
      ASSERT_FALSE(row.empty());
      EXPECT_LE(row.size(), 300u) << "filter " << index;
      // The comparison is exact, without a tolerance: the row must carry the very double that the
      // export gives for the same line.
      EXPECT_EQ(row[0], lib_.get_time_stamp(0, 0, line.c_str())) << "filter " << index << ": " << line;
    }
    host_clean_up(lib_, &inst);
  }
  // Without this check the test would also pass if no filter handed on a single row.
  EXPECT_GT(total_rows, 0u);
}

// The host's CSV is rectangular whatever the filter hands on: filters 0 and 1
// take every accepted line (rows longer or shorter than their columns), and
// filter 3 declares 7 columns for its 8 values with the time stamp.
TEST_F(HostE2E, CsvLinesAllHaveTheHeaderFieldCount) {
  std::vector<std::string> lines;
  ASSERT_TRUE(host_read_lines(kExampleData, &lines));
  // Counting commas also counts empty fields: "1.5,2,," has three commas and so four fields.
  auto field_count = [](const std::string& text) { return 1 + std::count(text.begin(), text.end(), ','); };
  bool saw_long_row = false;
  bool saw_short_row = false;
  for (const HostFilterInfo& f : filters_) {
    if (f.kind != DATA_FILTER) continue;
    HostInstance inst;
    host_initialize(lib_, &inst, f, f.parameters.c_str(), 0xCD);
    // Rows of all lines are gathered before anything is formatted, because the longest one decides
    // the width of the header and of every row.
    std::vector<std::vector<double>> rows;
    for (const std::string& line : lines) host_execute_line(lib_, &inst, line.c_str(), &rows);
    // The added one is the time stamp, which leads each row but is not among the columns.
    const size_t declared = inst.columns.size() + 1;
    const size_t fields = host_csv_fields(inst, rows);
    const std::string header = host_csv_header(inst, fields);
    EXPECT_EQ(static_cast<size_t>(field_count(header)), fields) << f.index;
    for (const auto& row : rows) {
      saw_long_row = saw_long_row || row.size() > declared;
      saw_short_row = saw_short_row || row.size() < declared;
      const std::string text = host_csv_row(row, fields);
      ASSERT_EQ(static_cast<size_t>(field_count(text)), fields) << f.index << ": " << text;
    }
    if (fields > declared) {
      // The fields past the declared columns are named by their position.
      EXPECT_NE(header.find(",value" + std::to_string(declared)), std::string::npos) << header;
    }
    host_clean_up(lib_, &inst);
  }
  // These two make sure that the sample data really exercises both the widening and the padding.
  EXPECT_TRUE(saw_long_row);
  EXPECT_TRUE(saw_short_row);
}

TEST(HostCsv, ShortRowsEndInEmptyFieldsAndLongOnesWidenTheHeader) {
  HostInstance inst;
  inst.info.kind = DATA_FILTER;
  inst.columns = {"a", "b"};
  const std::vector<std::vector<double>> rows = {{1.5, 2}, {1, 2, 3, 4}};
  ASSERT_EQ(host_csv_fields(inst, rows), 4u);
  // Time, a and b take positions 0 to 2, so the fourth field of the longer row is named value3.
  EXPECT_EQ(host_csv_header(inst, 4), "time,a,b,value3");
  EXPECT_EQ(host_csv_row(rows[0], 4), "1.5,2,,");
  EXPECT_EQ(host_csv_row(rows[1], 4), "1,2,3,4");
  // With no rows the width falls back to the declared one, here three fields.
  EXPECT_EQ(host_csv_header(inst, host_csv_fields(inst, {})), "time,a,b");
}

TEST(HostOptions, ByteAndIndexTextScanWithinTheirLimit) {
  struct Case {
    const char* text;
    uint32_t max;
    bool ok;
    uint32_t value;
  };
  // The limit itself is accepted (255) and the next number refused (256). The twenty-digit number
  // exceeds 64 bits, so a scan that wrapped around could not be relied on to refuse it. The value
  // column is not read for refused texts.
  const Case cases[] = {{"0", 255, true, 0},        {"255", 255, true, 255}, {"0xCD", 255, true, 0xCD},
                        {"0xff", 255, true, 255},    {"256", 255, false, 0},  {"0x100", 255, false, 0},
                        {"", 255, false, 0},         {"0x", 255, false, 0},   {"-1", 255, false, 0},
                        {"12a", 255, false, 0},      {" 1", 255, false, 0},   {"99999999999999999999", 1000, false, 0},
                        {"27", 1000, true, 27},      {"0x1G", 255, false, 0}};
  for (const Case& c : cases) {
    // No accepted case has this value, so a scan that reports success without storing a result
    // fails the comparison.
    uint32_t v = 12345;
    EXPECT_EQ(host_scan_uint(c.text, c.max, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(HostNetworks, DataDirectoryWithNetworkFilesIsTold) {
  EXPECT_TRUE(host_dir_has_networks(KELVOR_SOURCE_DIR "/examples/datadir"));
  // The networks below examples/datadir do not count for its parent, and a directory that does not
  // exist gives false as well.
  EXPECT_FALSE(host_dir_has_networks(KELVOR_SOURCE_DIR "/examples"));
  EXPECT_FALSE(host_dir_has_networks(KELVOR_SOURCE_DIR "/no such directory"));
}

TEST_F(HostE2E, GarbageLinesThroughEveryFilterHandNothingUnsafe) {
  // This string must outlive the array below, which keeps only a pointer to its characters.
  const std::string long_line(5000, 'F');
  const char* garbage[] = {"", "[", "[xxxxxxxxx>xxxxxxxx]", ">D:>S:", "AB", "ZZZZZZZZZZZZZZZZZZZZ",
                           "16000000000000000002", long_line.c_str(), "# set_conc(1;2)", "#"};
  for (const HostFilterInfo& f : filters_) {
    if (f.kind != DATA_FILTER) continue;
    HostInstance inst;
    // One instance takes all the lines in turn, so each line also meets whatever state the ones
    // before it left.
    host_initialize(lib_, &inst, f, f.parameters.c_str(), 0xCD);
    for (const char* line : garbage) {
      std::vector<std::vector<double>> rows;
      host_execute_line(lib_, &inst, line, &rows);
      EXPECT_LE(rows.size(), 1u);
    }
    host_clean_up(lib_, &inst);
  }
}

}  // namespace
