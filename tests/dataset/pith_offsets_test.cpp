// Pith offsets: the single-column method, the user's format, and the counts.
#include "dataset/pith_offsets.h"

#include <gtest/gtest.h>

#include "ground/program_exit.h"
#include "support/fatal_stop.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

using testing::ScratchDir;

std::vector<int> readWith(const std::string& formatText, const std::string& body) {
  ScratchDir dir;
  auto path = dir.write("offsets", "title line\n" + body);
  TextLines file(path.string());
  std::string title;
  file.next(title);
  std::string error;
  std::optional<OffsetFormat> format =
      formatText.empty() ? std::optional<OffsetFormat>(singleColumnOffsetFormat()) : parseOffsetFormat(formatText, error);
  if (!format) throw std::runtime_error(error);
  return readOffsets(file, *format);
}

TEST(PithOffsets, SingleColumnReadsColumnsOneToFour) {
  // 12 in columns 3-4, or in columns 1-2 followed by blanks; column 5 on is not seen.
  EXPECT_EQ(readWith("", "  12\n12  \n   7 99\n\n"), (std::vector<int>{12, 12, 7, 0}));
  EXPECT_EQ(readWith("", ""), std::vector<int>{});
}

TEST(PithOffsets, UserFormats) {
  EXPECT_EQ(readWith("(2x,i3)", "ab 45\nxy  7\n"), (std::vector<int>{45, 7}));
  EXPECT_EQ(readWith("  ( 2X , I3 )", "ab 45\n"), (std::vector<int>{45}));
  EXPECT_EQ(readWith("(t10,i2)", "ABCDEFGHI12\n"), (std::vector<int>{12}));
  EXPECT_EQ(readWith("(i4.2)", "  33\n"), (std::vector<int>{33}));
  // A slash moves to the next line before the field, or after it: two lines per offset.
  EXPECT_EQ(readWith("(/i3)", "skip\n  1\nskip\n  2\n"), (std::vector<int>{1, 2}));
  EXPECT_EQ(readWith("(i3/)", "  1\nskip\n  2\nskip\n"), (std::vector<int>{1, 2}));
  // A comma beside a slash is standard Fortran and changes nothing; these
  // were refused as "an empty item before a comma".
  EXPECT_EQ(readWith("(/,i4)", "skip\n   1\nskip\n   2\n"), (std::vector<int>{1, 2}));
  EXPECT_EQ(readWith("(1x,/,i3)", "skip\n  1\nskip\n  2\n"), (std::vector<int>{1, 2}));
  EXPECT_EQ(readWith("(i3,/,)", "  1\nskip\n  2\nskip\n"), (std::vector<int>{1, 2}));
  // Only the first integer field is read.
  EXPECT_EQ(readWith("(i2,i2)", " 1 2\n"), (std::vector<int>{1}));
  EXPECT_EQ(readWith("(5x,tl3,i2)", "  12\n"), (std::vector<int>{12}));
}

TEST(PithOffsets, FormatsThatCannotBeInterpreted) {
  for (const char* text : {"2x,i3", "(2x,f5.1)", "(2x)", "(3(i2))", "(i)", "(,i3)", "(,/i3)", "(/,,i3)", "(i3 i3)", "(0x,i3)", "(t0,i3)", ""}) {
    std::string error;
    EXPECT_FALSE(parseOffsetFormat(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(PithOffsets, UnreadableFieldNamesLineAndColumns) {
  try {
    readWith("(2x,i3)", "ab 45\nab4x5\n");
    FAIL();
  } catch (const InputConversionError& e) {
    EXPECT_NE(e.message.find("line 3"), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("columns 3-5"), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("\"4x5\""), std::string::npos) << e.message;
  }
}

TEST(PithOffsets, TheOffsetCountLimit) {
  std::string body;
  for (int i = 0; i < 22000; ++i) body += "   1\n";
  EXPECT_EQ(readWith("", body).size(), 22000u);
  const FatalStop stop = testing::stopOf([&] { readWith("", body + "   1\n"); });
  ASSERT_EQ(stop.lines.size(), 4u);
  EXPECT_EQ(stop.lines[0], "             The number of series offsets   22001 exceeds");
  EXPECT_EQ(stop.lines[1], "             the maximum allowed.   22000 Program Terminating...");
  // The same when the 22001st offset is read by a format whose slash then
  // meets the end of the file.
  std::string pairs;
  for (int i = 0; i < 22000; ++i) pairs += "   1\nskip\n";
  EXPECT_EQ(readWith("(i4/)", pairs).size(), 22000u);
  EXPECT_EQ(testing::stopOf([&] { readWith("(i4/)", pairs + "   1\n"); }).lines[0],
            "             The number of series offsets   22001 exceeds");
}

}  // namespace
}  // namespace tamber
