// Regression tests for faults shown by inputs to the fuzz targets of fuzz/,
// each through the same entry points the target calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/pith_offsets.h"
#include "ground/text_lines.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

// Catches the offset reader's column overflowing an int (undefined behaviour,
// reported by UBSan in offsets_fuzz): 25000 skips of 99999 columns lead past
// the largest int before the integer field. The field lies beyond the line
// and reads as blanks, and a move left of 99999 columns from there is still
// far beyond it.
TEST(OffsetFormatFindings, LongFormatOfSkipsKeepsCountingColumns) {
  std::string text = "(";
  for (int i = 0; i < 25000; ++i) text += "99999x,";
  std::string error;
  std::optional<OffsetFormat> beyond = parseOffsetFormat(text + "i1)", error);
  ASSERT_TRUE(beyond) << error;
  std::optional<OffsetFormat> back = parseOffsetFormat(text + "tl99999,i1)", error);
  ASSERT_TRUE(back) << error;

  testing::ScratchDir dir;
  const std::string path = dir.write("offsets", "title\n5\n7\n").string();
  for (const OffsetFormat& format : {*beyond, *back}) {
    TextLines file(path);
    std::string title;
    file.next(title);
    EXPECT_EQ(readOffsets(file, format), (std::vector<int>{0, 0}));
  }
}

}  // namespace
}  // namespace tamber
