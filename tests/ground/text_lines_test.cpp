// Reading input files line by line: every line end real files use, and the
// columns of a line as a reader of the file counts them.
#include "ground/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ground/fortran_format.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

std::vector<std::string> linesOf(const std::string& contents) {
  testing::ScratchDir dir;
  TextLines file(dir.write("f.txt", contents).string());
  EXPECT_TRUE(file.isOpen());
  std::vector<std::string> out;
  std::string line;
  while (file.next(line)) out.push_back(line);
  EXPECT_FALSE(file.readFailed());
  return out;
}

// Catches a line end that is not recognised (CR alone: the whole file one
// line, no series), or one recognised twice (CR CR LF, CR CR CR LF: an empty
// line between any two), and a DOS end-of-file mark read as a line.
TEST(TextLines, EveryLineEnd) {
  struct Row {
    const char* what;
    std::string contents;
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR CR LF", "a\r\r\nb\r\r\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"mixed", "a\rb\nc\r\nd\r\r\ne", {"a", "b", "c", "d", "e"}},
      {"CR CR CR LF", "a\r\r\r\nb\r\r\r\n", {"a", "b"}},
      {"empty lines", "a\n\nb\r\rc\r\n\r\nd\r\r\r\n\r\r\r\ne", {"a", "", "b", "c", "", "d", "", "e"}},
      {"CR CR, then no LF", "a\r\rb", {"a", "b"}},
      {"Ctrl-Z on the last line", "a\n\x1A\n", {"a"}},
      {"Ctrl-Z after the last line end", "a\r\n\x1A", {"a"}},
      {"Ctrl-Z not at the end", "a\n\x1A\nb\n", {"a", "\x1A", "b"}},
      {"Ctrl-Z inside a line", "a\x1A\n", {"a\x1A"}},
      {"a CR ending the file", "a\r", {"a"}},
      {"no line end at all", "a", {"a"}},
      {"empty file", "", {}},
      {"a byte-order mark in front", "\xEF\xBB\xBF" "a\n\xEF\xBB\xBF" "b\n", {"a", "\xEF\xBB\xBF" "b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(linesOf(row.contents), row.lines);
  }
}

// Lines from a line source end the same way: a last line of Ctrl-Z alone ends
// them, a Ctrl-Z line with more after it is a line like any other.
TEST(TextLines, EndOfFileMarkFromALineSource) {
  const auto linesFrom = [](std::vector<std::string> given) {
    std::size_t next = 0;
    TextLines file("f.txt", [&](std::string& line) {
      if (next == given.size()) return false;
      line = given[next++];
      return true;
    });
    std::vector<std::string> out;
    std::string line;
    while (file.next(line)) out.push_back(line);
    return out;
  };
  EXPECT_EQ(linesFrom({"a\r\r", "\x1A"}), (std::vector<std::string>{"a"}));
  EXPECT_EQ(linesFrom({"\x1A", "b", "\x1A\x1A"}), (std::vector<std::string>{"\x1A", "b"}));
}

// The file is read in blocks of 64 KiB: a line end split between two blocks
// (CR | LF, CR | CR LF, CR CR | CR LF, ...) must still be one line end, and a line
// longer than a block must be kept to its first 1024 characters.
TEST(TextLines, LineEndsAcrossReadBlocks) {
  constexpr std::size_t kBlock = 1 << 16;
  for (const std::string end : {"\r\n", "\r\r\n", "\r\r\r\n", "\r"}) {
    for (std::size_t shift = 0; shift < end.size() + 1; ++shift) {
      SCOPED_TRACE(visibleBytes(end) + " shifted " + std::to_string(shift));
      // The first line's end starts `shift` bytes before the block boundary.
      const std::string first(kBlock - shift, 'x');
      const std::vector<std::string> got = linesOf(first + end + "second" + end + "third");
      ASSERT_EQ(got.size(), 3u);
      EXPECT_EQ(got[0], first.substr(0, TextLines::kMaxKeptColumns));
      EXPECT_EQ(got[1], "second");
      EXPECT_EQ(got[2], "third");
    }
  }
}

// Reading ahead to tell a file's format, then reading it from the start:
// the lines come again with their numbers, cut to the characters kept at the
// time they are read again, and the file goes on after them; a step back
// over the last line read again delivers it once more. Catches a line lost
// or delivered twice at the seam, from a file and from a line source alike.
TEST(TextLines, ReadAheadThenFromTheStart) {
  const std::string longLine(3000, 'x');
  testing::ScratchDir dir;
  const std::string path = dir.write("f.txt", "\xEF\xBB\xBFone\n" + longLine + "\nthree\nfour\n").string();
  std::vector<std::string> source = {"one", longLine, "three", "four"};
  std::size_t given = 0;
  TextLines fromFile(path);
  TextLines fromSource("s", [&](std::string& line) {
    if (given == source.size()) return false;
    line = source[given++];
    return true;
  });
  for (TextLines* file : {&fromFile, &fromSource}) {
    std::string line;
    file->setKeptColumns(5000);
    file->record();
    ASSERT_TRUE(file->next(line));
    ASSERT_TRUE(file->next(line));
    EXPECT_EQ(line, longLine);
    EXPECT_FALSE(file->lastLineCut());
    file->rewind();
    file->setKeptColumns(TextLines::kMaxKeptColumns);
    ASSERT_TRUE(file->next(line));
    EXPECT_EQ(line, "one");  // the byte-order mark dropped once
    EXPECT_EQ(file->lineNumber(), 1);
    ASSERT_TRUE(file->next(line));
    EXPECT_EQ(line, longLine.substr(0, TextLines::kMaxKeptColumns));
    EXPECT_TRUE(file->lastLineCut());
    file->stepBack();
    ASSERT_TRUE(file->next(line));
    EXPECT_EQ(file->lineNumber(), 2);
    ASSERT_TRUE(file->next(line));
    EXPECT_EQ(line, "three");
    EXPECT_FALSE(file->lastLineCut());
    EXPECT_EQ(file->lineNumber(), 3);
    ASSERT_TRUE(file->next(line));
    EXPECT_EQ(line, "four");
    EXPECT_FALSE(file->next(line));
  }
}

// Ids shown on the console: letters of any language stay as they are, while
// control characters (C1 ones in UTF-8 too, which some terminals obey) and
// bytes that are no well-formed character are written out.
TEST(TextColumns, VisibleTextKeepsLettersOfAnyLanguage) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"K\xC3\x98R02a", "K\xC3\x98R02a"},                 // KØR02a
      {"\xE6\x9D\xBE\xF0\x9F\x8C\xB2", "\xE6\x9D\xBE\xF0\x9F\x8C\xB2"},  // a CJK letter, U+1F332
      {"\xC2\xA0x", "\xC2\xA0x"},                          // U+00A0, the first kept
      {"a\x1B[2J", "a\\x1B[2J"},
      {"\xC2\x9B" "1m", "\\xC2\\x9B1m"},                    // C1 control sequence introducer
      {"\xC3", "\\xC3"},                                   // cut short
      {"\xC0\xAF", "\\xC0\\xAF"},                           // overlong /
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                  // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},         // beyond U+10FFFF
      {"\x7F", "\\x7F"},
  };
  for (const auto& [text, shown] : rows) EXPECT_EQ(visibleText(text), shown) << visibleBytes(text);
}

TEST(TextColumns, Utf8LettersTakeOneColumn) {
  // "Kø" is 3 bytes in 2 columns; "é" 2 bytes; a lone Latin-1 byte one column.
  EXPECT_EQ(byteOfColumn("Kø12", 3), 3u);
  EXPECT_EQ(byteOfColumn("ab", 5), 2u);  // past the end: the size
  EXPECT_EQ(byteOfColumn("\xE9" "b", 2), 1u);
  EXPECT_EQ(byteOfColumn("\xC3", 2), 1u);  // a cut sequence: one byte, one column
  EXPECT_EQ(padColumns("Kø", 4), "Kø  ");
  EXPECT_EQ(padColumns("Kølnérab", 4), "Køln");
  EXPECT_EQ(padColumns("abc", 3), "abc");
}

TEST(FortranFormat, YearsWidenInsteadOfAsterisks) {
  EXPECT_EQ(fmtYear(1850, 4), "1850");
  EXPECT_EQ(fmtYear(-138, 4), "-138");
  EXPECT_EQ(fmtYear(0, 4), "   0");
  EXPECT_EQ(fmtYear(-6000, 4), "-6000");
  EXPECT_EQ(fmtYear(-6000, 5), "-6000");
  EXPECT_EQ(fmtYear(1979, 5), " 1979");
}

}  // namespace
}  // namespace tamber
