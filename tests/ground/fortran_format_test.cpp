// Fortran-style fields: widths, rounding, asterisks, and the integer field read.
#include "ground/fortran_format.h"

#include <gtest/gtest.h>

namespace tamber {
namespace {

// One row of the F and D tables. The expected text is the whole field, leading blanks included, so
// a wrong width fails as well as a wrong digit.
struct FieldRow {
  double value;
  int w, d;
  const char* expected;
};

// Rows checked against gfortran's own F and D editing of the same values.
TEST(FortranFormat, FixedPointFields) {
  // 0.125 and 0.375 are exact in binary, so both are true ties at two decimals and go to the even
  // digit: 0.12 and 0.38. The zero before the point is dropped when the width is short, as in
  // ".500", and -0.0001 keeps its sign though its digits round to zero. -12.000 takes seven
  // characters, so width 6 gives asterisks.
  const FieldRow rows[] = {
      {0.5, 8, 3, "   0.500"},      {0.5, 4, 3, ".500"},         {-0.5, 5, 3, "-.500"},
      {50.0, 6, 0, "   50."},       {0.4, 6, 0, "    0."},      {1990.0, 5, 0, "1990."},
      {12345.678, 8, 3, "********"}, {1.0e10, 8, 3, "********"}, {-0.0001, 8, 3, "  -0.000"},
      {0.125, 5, 2, " 0.12"},       {0.375, 5, 2, " 0.38"},      {static_cast<double>(0.0005f), 7, 3, "  0.001"},
      {2.5e-6, 8, 5, " 0.00000"},   {-12.0, 7, 3, "-12.000"},    {-12.0, 6, 3, "******"},
  };
  for (const FieldRow& r : rows) {
    EXPECT_EQ(fmtF(r.value, r.w, r.d), r.expected) << "F" << r.w << "." << r.d << " of " << r.value;
  }
}

TEST(FortranFormat, ExponentFields) {
  // The digits start right after the point, so 24.0000001 becomes 0.240000001 times 10 to the 2. A
  // three-digit exponent takes the place of the letter D: -299.
  const FieldRow rows[] = {
      {24.0000001, 17, 10, " 0.2400000010D+02"},
      {0.0, 17, 10, " 0.0000000000D+00"},
      {-1.5e-300, 17, 10, "-0.1500000000-299"},
      {-3.0, 17, 10, "-0.3000000000D+01"},
      {7.7927279e-6, 17, 10, " 0.7792727900D-05"},
  };
  for (const FieldRow& r : rows) {
    EXPECT_EQ(fmtD(r.value, r.w, r.d), r.expected) << "D" << r.w << "." << r.d << " of " << r.value;
  }
}

TEST(FortranFormat, IntegerFields) {
  EXPECT_EQ(fmtI(22000, 6), " 22000");
  EXPECT_EQ(fmtI(-123, 4), "-123");
  EXPECT_EQ(fmtI(12345, 4), "****");
  // The sign counts towards the width: -1234 needs five characters.
  EXPECT_EQ(fmtI(-1234, 4), "****");
  EXPECT_EQ(fmtI(0, 1), "0");
}

TEST(FortranFormat, IntegerFieldInput) {
  struct Row {
    const char* line;
    std::size_t first, w;
    // Columns count from 1. Blanks within the field are skipped, so "1 2" reads as 12, and a field
    // without digits gives 0, even a lone "+". A tab is refused.
    std::optional<int> expected;
  } rows[] = {
      {"7", 1, 2, 7},   {" 7", 1, 2, 7},    {"75", 1, 2, 75},       {"7x", 1, 2, std::nullopt},
      {"", 1, 2, 0},    {"  12", 1, 4, 12}, {"12  ", 1, 4, 12},     {"1 2", 1, 4, 12},
      {"-5", 1, 2, -5}, {"+", 1, 2, 0},     {"5-", 1, 2, std::nullopt}, {"1\t2", 1, 4, std::nullopt},
      {"123456", 1, 4, 1234}, {"ab  45", 3, 3, 4}, {"    99912", 5, 4, 9991},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(readIntField(r.line, r.first, r.w), r.expected) << "[" << r.line << "] at " << r.first << " width " << r.w;
  }
}

TEST(FortranFormat, RealFieldInputWithImpliedDecimals) {
  struct Row {
    const char* text;
    std::optional<float> value;
  };
  // Without a point the last two digits are decimals, before the exponent applies: "15E1" is 0.15
  // times 10, or 1.5. A written point overrides this. Only six columns count, so "12345678" gives
  // 1234.56.
  const Row rows[] = {
      {"30", 0.30f},     {"30.0", 30.0f},   {"45.", 45.0f},     {" 45", 0.45f},     {"4 5", 0.45f},
      {"", 0.0f},        {"      ", 0.0f},  {"-125", -1.25f},   {"+8000", 80.0f},   {"12345678", 1234.56f},
      {".5", 0.5f},      {"1.5e1", 15.0f},  {"15E1", 1.5f},     {"2d2", 2.0f},      {"-.25", -0.25f},
      {"x", std::nullopt}, {"1.2.3", std::nullopt}, {".", std::nullopt}, {"-", std::nullopt},
      {"1e", std::nullopt}, {"1e+", std::nullopt},  {"12a", std::nullopt}, {"9e9999", std::nullopt},
  };
  for (const Row& row : rows) {
    std::optional<float> got = readRealField(row.text, 6, 2);
    EXPECT_EQ(got, row.value) << "\"" << row.text << "\"";
  }
}

TEST(FortranFormat, NintRoundsHalvesAwayFromZero) {
  // Rounding halves to even would give 100 here; 9.5 below gives 10 under either rule.
  EXPECT_EQ(nint(100.5), 101);
  EXPECT_EQ(nint(-100.5), -101);
  EXPECT_EQ(nint(2.4999), 2);
  EXPECT_EQ(nint(9.5), 10);
}

}  // namespace
}  // namespace tamber
