/*
 * Tells the layout of a ring-width file from a sample of its first lines and makes the reader for
 * that layout, next to text helpers for ids and numbers. Detection reads the sample, rewinds the
 * file and runs the content tests over the lines it kept; the outcome, with a table's separator
 * and decimal mark, then picks the reader. The two steps share one TextLines, so detection comes
 * first and leaves the file at its start for the reader. A sample that fits more than one layout
 * ends in a thrown LoadFailure.
 */
#include "dataset/series_source.h"

#include <cctype>

#include "dataset/read_compact.h"
#include "dataset/read_heidelberg.h"
#include "dataset/read_table.h"
#include "dataset/readdec.h"
#include "ground/fortran_format.h"

namespace tamber {

namespace {

// How much of a file's start the content tests see: up to this many lines
// and bytes, but never fewer than the first few lines that are neither
// blank nor # metadata (a table's heading of 22000 names may be long).
constexpr std::size_t kSampleLines = 1000;
constexpr std::size_t kSampleBytes = 4u << 20;
constexpr std::size_t kSampleContentLines = 4;
constexpr std::size_t kSampleMostBytes = 64u << 20;

}  // namespace

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because std::tolower is undefined for negative values, which a plain
    // char can hold for bytes from 0x80 up.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::optional<long long> wholeNumber(std::string_view text) {
  text = trimBlanks(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Empty text, blanks alone and a lone sign all end here, so at least one character is left for
  // the digit loop.
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so value is at most 10^15 before the next multiplication and cannot
    // overflow, however many digits follow.
    if (value > 1000000000000000LL) return std::nullopt;
  }
  return negative ? -value : value;
}

SeriesId seriesIdOf(std::string_view name, bool& renamed) {
  std::string id(name);
  renamed = false;
  for (char& c : id) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Compared as unsigned, so bytes from 0x80 up, such as those of UTF-8 letters, are kept and
    // not taken for control characters.
    if (u < 0x20 || u == 0x7f) {
      c = '?';
      renamed = true;
    }
  }
  if (!id.empty() && id[0] == '#') {
    id[0] = '?';
    renamed = true;
  }
  // At least the 8 columns of a decadal id; longer ids are kept whole.
  if (byteOfColumn(id, 9) >= id.size()) id = padColumns(id, 8);
  return id;
}

std::vector<RingFormat> fittingFormats(const std::vector<std::string>& lines) {
  std::vector<RingFormat> fits;
  if (looksDecadal(lines)) fits.push_back(RingFormat::Decadal);
  if (looksHeidelberg(lines)) fits.push_back(RingFormat::Heidelberg);
  if (looksCompact(lines)) fits.push_back(RingFormat::Compact);
  if (looksCsv(lines)) fits.push_back(RingFormat::Csv);
  if (looksNoaaTemplate(lines)) fits.push_back(RingFormat::NoaaTemplate);
  return fits;
}

FormatFound detectFormat(TextLines& file) {
  file.setKeptColumns(kMaxTableLineBytes);
  file.record();
  std::vector<std::string> lines;
  std::size_t bytes = 0, content = 0;
  std::string line;
  // The second condition carries on where the first stops too early: after a heading of 5 MiB the
  // first is false, but content is only 1, so reading goes on until four content lines or 64 MiB
  // are reached.
  while ((lines.size() < kSampleLines && bytes < kSampleBytes) ||
         (content < kSampleContentLines && bytes < kSampleMostBytes)) {
    if (!file.next(line)) break;
    bytes += line.size();
    // Counted before the move below, which leaves line without a dependable content.
    if (!line.empty() && line[0] != '#' && !trimBlanks(line).empty()) ++content;
    lines.push_back(std::move(line));
  }
  file.rewind();
  file.setKeptColumns(TextLines::kMaxKeptColumns);
  const std::vector<RingFormat> fits = fittingFormats(lines);
  if (fits.size() > 1) {
    LoadFailure failure;
    failure.kind = LoadFailure::Kind::TwoLayouts;
    failure.format = fits[0];
    failure.other = fits[1];
    throw failure;
  }
  // A file that fits none goes to the decadal reader, which says what it
  // holds instead of series.
  FormatFound found;
  if (!fits.empty()) found.format = fits[0];
  if (found.format == RingFormat::Csv) {
    const TableLayout layout = csvLayout(lines).value_or(TableLayout{});
    found.separator = layout.separator;
    found.decimalComma = layout.decimalComma;
  }
  return found;
}

std::unique_ptr<SeriesReader> openSeriesReader(const FormatFound& found, TextLines& file, LoadReport& report,
                                               std::string& title) {
  report.format = found.format;
  switch (found.format) {
    case RingFormat::Decadal:
      break;
    case RingFormat::Heidelberg:
      title = padRight("", 80);
      return heidelbergSeriesReader(file, report);
    case RingFormat::Compact:
      title = padRight("", 80);
      return compactSeriesReader(file, report);
    case RingFormat::Csv:
      return tableSeriesReader(file, report, title, TableLayout{found.separator, found.decimalComma, false});
    case RingFormat::NoaaTemplate:
      // Separator and decimal mark are fixed here, because detectFormat fills those of found only
      // for CSV.
      return tableSeriesReader(file, report, title, TableLayout{'\t', false, true});
  }
  return decadalSeriesReader(file, report, title);
}

}  // namespace tamber
