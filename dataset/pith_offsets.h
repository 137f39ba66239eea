#pragma once
// Pith offsets: for every series position, the number of rings missing between
// the pith and the first measured ring, read once per run from an optional
// file in the order of the series of the ring-width file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ground/console.h"
#include "ground/text_lines.h"

namespace tamber {

// A read format in parentheses, applied to the offset file one record (line)
// at a time; each read takes one integer, the first integer field of the
// format. Understood: nX (skip n columns), Iw (integer in w columns, blanks
// ignored; Iw.m accepted), Tc (continue at column c), TLn / TRn (move left /
// right), a slash (continue on the next line); items separated by commas. A
// slash separates items by itself; a comma beside it is allowed, as in Fortran.
struct OffsetFormat {
  enum class Kind { Skip, Integer, Tab, TabLeft, NextRecord };
  struct Item {
    Kind kind;
    int n;  // columns to skip or move, field width, or target column
  };
  std::vector<Item> items;
};

// The method-1 format: an integer in columns 1-4.
OffsetFormat singleColumnOffsetFormat();

// Parses the user's format text (up to 40 characters, blanks allowed). Returns
// nullopt with a reason in `error` when the text cannot be interpreted or has
// no integer field.
std::optional<OffsetFormat> parseOffsetFormat(std::string_view text, std::string& error);

// Reads the offsets that follow the title line, one read per offset, up to the
// end of the file. A 22001st offset ends the run (dimension violation); a
// field that does not match the format ends it with an input-conversion error.
std::vector<int> readOffsets(TextLines& file, const OffsetFormat& format);

// The pith offsets a ring-width file gives itself (the Heidelberg format's
// MissingRingsBefore), by series position (0 for a series without one), and
// how many series give one (0: the file gives none).
struct FilePithOffsets {
  std::vector<int> offsets;
  int given = 0;
};

// What the pith-offset dialogue read: the offsets by series position (empty:
// all offsets 0), and the file they came from (no name when there was none).
struct PithOffsetFile {
  std::vector<int> offsets;
  std::string name;
  std::optional<FileIdentity> identity;
};

// The pith-offset dialogue: asks whether there is a file, its name, the
// method and (method 2) the format, reads the file and shows its title.
// Only a regular file is taken; any other name is asked again. When the
// ring-width file gives pith offsets itself (`inFile`), the question says
// so, and an empty file name takes them.
PithOffsetFile pithOffsetDialogue(Console& console, const std::string& ringWidthFileName,
                                  const FilePithOffsets& inFile = {});

}  // namespace tamber
