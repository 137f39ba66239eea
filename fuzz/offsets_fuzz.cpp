// Fuzz target: the pith-offset format interpreter and the offset reader.
//
// Input: the first line is the format text as typed (any length); the rest is
// the offset file (a title line, then the records). A format that cannot be
// interpreted is refused with a reason, and the file is then read with the
// single-column format instead, so both paths see every file. Reading ends at
// the end of the file, by a fatal stop (too many offsets) or by an
// input-conversion error (a field that does not match); every other escape
// and every sanitizer report is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dataset/pith_offsets.h"
#include "ground/program_exit.h"
#include "ground/text_lines.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tamber;
  static fuzz::MemoryFile file("offsets_fuzz");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t lineEnd = input.find('\n');
  std::string_view formatText = input.substr(0, lineEnd);
  std::string_view contents = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
  file.assign(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());

  std::string error;
  std::optional<OffsetFormat> format = parseOffsetFormat(formatText, error);
  if (!format && error.empty()) {
    std::fprintf(stderr, "offsets_fuzz: a format refused without a reason\n");
    std::abort();
  }
  TextLines lines(file.path());
  std::string title;
  lines.next(title);
  try {
    std::vector<int> offsets = readOffsets(lines, format ? *format : singleColumnOffsetFormat());
    // One read per offset, at least one record (after the title) per read.
    if (!offsets.empty() && static_cast<long>(offsets.size()) > lines.lineNumber() - 1) {
      std::fprintf(stderr, "offsets_fuzz: %zu offsets from %ld lines\n", offsets.size(), lines.lineNumber());
      std::abort();
    }
  } catch (const FatalStop&) {
  } catch (const InputConversionError&) {
  }
  return 0;
}
