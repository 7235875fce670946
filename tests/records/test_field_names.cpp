// Record field names: lookups by index (plain and extended numbering) and by
// name over a row whose value i is 100 + i, so each answer names its index.
#include <gtest/gtest.h>

#include <string>

#include "records/field_names.h"

namespace {

// Checks the name tables in both directions, in the plain numbering that ends at 38 and in the
// extended one that goes on to 48. ByIndex turns numbers into names, ByName turns names into row
// values, and a loop near the end of ByName chains the two, so a name in the wrong slot shows up
// as a wrong value. Row values start at 100, which keeps the answer -1 for an unknown name apart
// from a hit.
struct Row {
  double v[RECORD_FIELD_COUNT_EXT];
  Row() {
    for (int32_t i = 0; i < RECORD_FIELD_COUNT_EXT; ++i) v[i] = 100 + i;
  }
};

}  // namespace

TEST(FieldNames, ByIndex) {
  struct Case {
    int32_t index;
    const char* plain;  // nullptr: no name
    const char* ext;
  } cases[] = {
      {0, "Type", "Type"},          {6, "Temperature", "Temperature"}, {7, "Abs.Hum.", "Abs.Hum."},
      {8, "Time", "Time"},          {9, "ADC0", "ADC0"},               {23, "ADC14", "ADC14"},
      {24, "S0_0", "S0_0"},         {27, "S0_1", "S0_1"},              {38, "S2_4", "S2_4"},
      {39, nullptr, "Sub1"},        {47, nullptr, "Sub9"},             {48, nullptr, "Total"},
      {49, nullptr, nullptr},       {-1, nullptr, nullptr},            {INT32_MIN, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const char* p = record_field_name(c.index);
    const char* e = record_field_name_ext(c.index);
    // A null in the table asks for a null answer, as for 39 to 48 in the plain numbering and for
    // 49 or a negative index in both.
    if (c.plain) {
      ASSERT_NE(p, nullptr) << c.index;
      EXPECT_STREQ(p, c.plain);
    } else {
      EXPECT_EQ(p, nullptr) << c.index;
    }
    if (c.ext) {
      ASSERT_NE(e, nullptr) << c.index;
      EXPECT_STREQ(e, c.ext);
    } else {
      EXPECT_EQ(e, nullptr) << c.index;
    }
  }
  // The sensor steps run S0, S1, S2 for each step 0 to 4.
  for (int32_t step = 0; step < 5; ++step)
    for (int32_t s = 0; s < 3; ++s)
      EXPECT_EQ(std::string(record_field_name(24 + 3 * step + s)),
                "S" + std::to_string(s) + "_" + std::to_string(step));
  // Fifteen ADC names fill indices 9 to 23, right before S0_0 at 24.
  for (int32_t k = 0; k < 15; ++k)
    EXPECT_EQ(std::string(record_field_name(9 + k)), "ADC" + std::to_string(k));
}

TEST(FieldNames, ByName) {
  const Row row;
  struct Case {
    const char* name;
    double plain;
    double ext;
  } cases[] = {
      {"Temperature", 106, 106}, {"ADC0", 109, 109},  {"S0_1", 127, 127}, {"Type", 100, 100},
      {"S2_4", 138, 138},        {"Abs.Hum.", 107, 107}, {"Total", -1, 148}, {"Sub1", -1, 139},
      {"temperature", -1, -1},   {"ADC15", -1, -1},   {"", -1, -1},       {"Temperature ", -1, -1},
      {"TOTAL", -1, -1},
  };
  // Names must match exactly: a lower-case first letter or a trailing blank gives -1.
  for (const Case& c : cases) {
    EXPECT_EQ(record_field_by_name(row.v, c.name), c.plain) << c.name;
    EXPECT_EQ(record_field_by_name_ext(row.v, c.name), c.ext) << c.name;
  }
  // Every name answers its own index.
  for (int32_t i = 0; i < RECORD_FIELD_COUNT_EXT; ++i)
    EXPECT_EQ(record_field_by_name_ext(row.v, record_field_name_ext(i)), 100 + i) << i;
  // A null row or a null name also answers -1.
  EXPECT_EQ(record_field_by_name(nullptr, "Type"), -1.0);
  EXPECT_EQ(record_field_by_name(row.v, nullptr), -1.0);
  EXPECT_EQ(record_field_by_name_ext(nullptr, "Total"), -1.0);
  EXPECT_EQ(record_field_by_name_ext(row.v, nullptr), -1.0);
}
