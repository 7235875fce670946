// The example data file: every data line is accepted, every record layout is
// there, and the converted values are in range (no voltage marked -1).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "records/value_rows.h"

namespace {

// Decodes the lines of the example file that are neither empty nor start with '#', and tallies
// layouts, prefixes and marks on the way. The decoder gets the line as it stands; a copy is then
// stripped of its prefixes, in the order bracket, >D:, >S:, because layout_of reads the type from
// the first two characters. The tallies are compared only after the loop.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened gives an empty list, which the check for at least 40 lines then
  // reports.
  if (f == nullptr) return lines;
  std::string cur;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(c);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  std::fclose(f);
  return lines;
}

// Layout name of a record proper: type, with the long/short variants apart.
std::string layout_of(const std::string& proper) {
  const std::string t = proper.substr(0, 2);
  // The second digit is folded away, so 49 and 43 both count as 4x.
  if (t[0] == '4' || t[0] == '6' || t[0] == '8') return t.substr(0, 1) + "x";
  if (t == "CE" || t == "CF") return t + (proper.size() >= 77 ? " long" : " short");
  if (t == "EB" || t == "EC") return t + (proper.size() >= 120 ? " long" : " short");
  return t;
}

}  // namespace

TEST(ExampleData, EveryLineDecodesAndEveryLayoutIsThere) {
  const std::vector<std::string> lines = read_lines(std::string(KELVOR_SOURCE_DIR) + "/examples/data.txt");
  ASSERT_GE(lines.size(), 40u);
  std::set<std::string> layouts;
  int32_t data_lines = 0, marks = 0, prefixed = 0, d_marked = 0, s_marked = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (line.find("set_conc(") != std::string::npos) ++marks;
      continue;
    }
    ++data_lines;
    MeasurementRecord r{};
    ASSERT_EQ(decode_data_line(line.c_str(), &r), 1) << line;
    EXPECT_GT(r.sample_count, 0) << line;
    std::string proper = line;
    if (proper[0] == '[') {
      ++prefixed;
      // The bracket prefix is 20 characters long, as in [123456789>12345678].
      proper = proper.substr(20);
      while (proper[0] == ' ' || proper[0] == '\t') proper.erase(0, 1);
    }
    if (proper.rfind(">D:", 0) == 0) {
      ++d_marked;
      proper.erase(0, 3);
    }
    if (proper.rfind(">S:", 0) == 0) {
      ++s_marked;
      proper.erase(0, 3);
    }
    layouts.insert(layout_of(proper));
    for (int32_t i = 0; i < r.sample_count; ++i) EXPECT_GT(r.value[i], 0) << line << " sample " << i;
    double row[300];
    // The low two bits of the type choose the sensor: 0x49 gives 1, 0x16 gives 2.
    const int32_t n = line_to_sinoid_values(r.type & 3, row, line.c_str());
    for (int32_t i = 9; i < n; ++i) EXPECT_GT(row[i], 0) << line;
  }
  const std::set<std::string> expected = {"4x",       "6x",       "8x",       "AB",       "CC",
                                          "CD",       "CE long",  "CF long",  "CE short", "CF short",
                                          "BB",       "BC",       "16",       "EB long",  "EC long",
                                          "EB short", "EC short", "F0",       "F1",       "F2"};
  // Set equality fails on an unexpected layout as well as on a missing one.
  EXPECT_EQ(layouts, expected);
  EXPECT_EQ(marks, 2);
  EXPECT_GE(prefixed, 1);
  EXPECT_GE(d_marked, 2);
  EXPECT_GE(s_marked, 2);
  // Allows at most 60 data lines.
  EXPECT_LE(data_lines + 20, 80);
}
