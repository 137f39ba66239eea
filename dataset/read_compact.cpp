/*
 * Reads ring-width series that each consist of one header line and fixed-width lines of whole
 * numbers. The header parser serves three uses: starting a series, noticing that a new header has
 * come too early, and recognising the format from a file's first line that is not blank. For each
 * series the reader checks the header, settles the unit, checks the years and then takes exactly
 * the promised number of values. Input it cannot accept is thrown as a LoadFailure carrying the
 * line and, once known, the series id.
 */
#include "dataset/read_compact.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tamber {

namespace {

bool isBlank(std::string_view line) { return trimBlanks(line).empty(); }

// A whole number followed by =N or =I: the number and the letter.
std::optional<std::pair<long long, char>> countOrYear(std::string_view token) {
  const std::size_t eq = token.find('=');
  // Exactly one character may follow the equals sign: in 120=N it stands at index 3 and the token
  // has 5 characters.
  if (eq == std::string_view::npos || eq + 2 != token.size()) return std::nullopt;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(token[eq + 1])));
  if (letter != 'N' && letter != 'I') return std::nullopt;
  const std::string_view digits = token.substr(0, eq);
  if (digits.empty() || digits.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  const std::optional<long long> value = wholeNumber(digits);
  if (!value) return std::nullopt;
  return std::make_pair(*value, letter);
}

// "<exponent>(<count>F<width>.<decimals>)~"
bool readFormat(std::string_view text, CompactHeader& header) {
  if (!text.ends_with(")~")) return false;
  const std::size_t open = text.find('(');
  // Each search starts at the mark found before it, so the parts come out in order: -2(10F8.0)~
  // gives exponent -2, count 10, width 8 and decimals 0.
  const std::size_t f = text.find_first_of("Ff", open == std::string_view::npos ? 0 : open);
  const std::size_t dot = text.find('.', f == std::string_view::npos ? 0 : f);
  if (open == std::string_view::npos || open == 0 || f == std::string_view::npos || dot == std::string_view::npos) {
    return false;
  }
  const auto part = [&](std::size_t from, std::size_t to) { return text.substr(from, to - from); };
  const auto digitsOnly = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view exponent = part(0, open), count = part(open + 1, f), width = part(f + 1, dot),
                         decimals = part(dot + 1, text.size() - 2);
  const std::string_view unsignedExponent =
      !exponent.empty() && (exponent[0] == '-' || exponent[0] == '+') ? exponent.substr(1) : exponent;
  if (!digitsOnly(unsignedExponent) || !digitsOnly(count) || !digitsOnly(width) || !digitsOnly(decimals)) return false;
  const auto value = [](std::string_view s) { return wholeNumber(s).value_or(-1); };
  header.exponent = value(exponent);
  header.perLine = value(count);
  header.width = value(width);
  header.decimals = value(decimals);
  header.format = std::string(text);
  // A count, width or number of decimals that could not be converted became -1 above and is
  // refused here.
  return header.perLine >= 0 && header.width >= 0 && header.decimals >= 0;
}

}  // namespace

std::optional<CompactHeader> compactHeader(std::string_view line) {
  // Tokens separated by blanks: count and year (either order), the id, and
  // the format last.
  std::vector<std::string_view> tokens;
  const std::string_view text = trimBlanks(line);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
    // Adjacent blanks give an empty stretch, which is not a token.
    if (end > at) tokens.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (tokens.size() < 4) return std::nullopt;
  const auto first = countOrYear(tokens[0]), second = countOrYear(tokens[1]);
  // One token must be the count and the other the year; two of the same letter make no header.
  if (!first || !second || first->second == second->second) return std::nullopt;
  CompactHeader header;
  header.rings = first->second == 'N' ? first->first : second->first;
  header.firstYear = first->second == 'I' ? first->first : second->first;
  if (!readFormat(tokens.back(), header)) return std::nullopt;
  // The id runs from the third token to the start of the last, so it may contain blanks: 120=N
  // 1850=I OAK 12 -2(10F8.0)~ gives OAK 12. The tokens are views into text, which makes the
  // pointer differences valid offsets.
  const std::size_t idFrom = static_cast<std::size_t>(tokens[2].data() - text.data());
  const std::size_t idTo = static_cast<std::size_t>(tokens.back().data() - text.data());
  header.id = std::string(trimBlanks(text.substr(idFrom, idTo - idFrom)));
  return header;
}

namespace {

class CompactReader : public SeriesReader {
 public:
  CompactReader(TextLines& file, LoadReport& report) : file_(file), report_(report) {}

  bool next(SourceSeries& out) override {
    std::string line;
    do {
      // Running out of lines here, between series, is the normal end and not a failure.
      if (!file_.next(line)) return false;
    } while (isBlank(line));
    // Kept now because reading the values moves the file's line number on.
    const long headerLine = file_.lineNumber();
    const std::optional<CompactHeader> header = compactHeader(line);
    if (!header) {
      LoadFailure f = failure(LoadFailure::Kind::CompactHeader, headerLine);
      f.found = std::string(trimBlanks(line).substr(0, 60));
      throw f;
    }
    out = SourceSeries{};
    out.line = headerLine;
    bool renamed = false;
    out.id = seriesIdOf(header->id, renamed);
    if (renamed) report_.formats.renamedIds.push_back({out.id, header->id, headerLine, 0});
    // Needs out.line and out.id already set, since its failure reports them.
    const long long factor = unitFactor(*header, out);
    if (header->rings < 0) {
      LoadFailure f = failure(LoadFailure::Kind::CompactFormat, headerLine, out.id);
      f.found = std::to_string(header->rings) + "=N";
      f.detail = "a series holds 0 rings or more";
      throw f;
    }
    // 120 rings from 1850 end in 1969. With 0 rings last falls before first, so the check below
    // leaves it out.
    const long long first = header->firstYear, last = first + header->rings - 1;
    if (first < kFirstYearKept || first > kLastYearKept || (header->rings > 0 && last > kLastYearKept)) {
      LoadFailure f = failure(LoadFailure::Kind::YearOutOfRange, headerLine, out.id);
      f.number = first < kFirstYearKept || first > kLastYearKept ? first : last;
      throw f;
    }
    out.firstYear = static_cast<int>(first);
    readValues(*header, factor, out);
    return true;
  }

  [[noreturn]] void noSeries(long linesRead) override {
    throw failure(LoadFailure::Kind::CompactHeader, linesRead);
  }

 private:
  LoadFailure failure(LoadFailure::Kind kind, long line, const SeriesId& id = {}) const {
    return loadFailure(kind, RingFormat::Compact, line, id);
  }

  // Units of 1/scale mm per value: exponent -3 gives thousandths, -2
  // hundredths, -1 tenths and 0 millimetres (both in hundredths).
  long long unitFactor(const CompactHeader& header, SourceSeries& out) const {
    std::string why;
    if (header.decimals != 0) {
      why = "values with implied decimals (F" + std::to_string(header.width) + "." + std::to_string(header.decimals) +
            ") are not read; Tamber reads F formats of .0";
    } else if (header.perLine < 1 || header.width < 1 || header.perLine > 100000 || header.width > 100000 ||
               header.perLine * header.width > 100000) {
      why = "a line must hold at least one value of at least one column";
    } else if (header.exponent < -3 || header.exponent > 0) {
      why = "Tamber reads values in mm, 1/10, 1/100 and 1/1000 mm (exponents 0, -1, -2 and -3)";
    }
    if (!why.empty()) {
      LoadFailure f = failure(LoadFailure::Kind::CompactFormat, out.line, out.id);
      f.found = header.format;
      f.detail = why;
      throw f;
    }
    out.scale = header.exponent == -3 ? 1000 : 100;
    // Tenths and millimetres are raised to hundredths: 12 at exponent -1 becomes 120, and 3 at
    // exponent 0 becomes 300.
    return header.exponent == -3 || header.exponent == -2 ? 1 : header.exponent == -1 ? 10 : 100;
  }

  void readValues(const CompactHeader& header, long long factor, SourceSeries& out) {
    // Values past this limit are still read and checked but not stored, so the file ends up after
    // the whole series.
    const long long kept = std::min<long long>(header.rings, kMaxYears);
    out.units.reserve(static_cast<std::size_t>(kept));
    const std::size_t width = static_cast<std::size_t>(header.width);
    std::string line;
    long long read = 0;
    // A series of 0 rings takes no line of values.
    while (read < header.rings) {
      if (!file_.next(line)) throw shortSeries(header, read, out);
      if (isBlank(line)) continue;
      // Only a header ends with ~ (checked first: every line of values is asked).
      if (trimBlanks(line).ends_with('~') && compactHeader(line)) {
        file_.stepBack();
        throw shortSeries(header, read, out);
      }
      // The last line may hold fewer values: 25 rings at 10 per line are taken as 10, 10 and 5,
      // and whatever follows the fifth is ignored.
      const long long onLine = std::min(header.perLine, header.rings - read);
      for (long long j = 0; j < onLine; ++j, ++read) {
        const std::size_t at = static_cast<std::size_t>(j) * width;
        // With width 8 the third field starts at offset 16. A line that ends earlier gives an
        // empty field, because substr would throw for a start beyond the end.
        std::string_view field = at < line.size() ? std::string_view(line).substr(at, width) : std::string_view();
        field = trimBlanks(field);
        if (field.ends_with('.')) field.remove_suffix(1);  // 123. is the whole number 123
        const std::optional<long long> value = wholeNumber(field);
        if (!value) {
          LoadFailure f = failure(LoadFailure::Kind::UnreadableValue, file_.lineNumber(), out.id);
          f.found = std::string(field);
          f.field = static_cast<long>(j + 1);
          throw f;
        }
        if (read >= kept) continue;
        // A negative value marks a missing ring. It still takes a place in units, so later values
        // keep their years; the first such position is remembered, counted from 0.
        if (*value < 0) {
          ++out.negativeMarks;
          if (out.firstMark < 0) out.firstMark = static_cast<int>(read);
          out.units.push_back(kMissingRing);
          continue;
        }
        // The limit applies after scaling, so 5 in whole millimetres is compared as 500.
        if (*value * factor > kLargestUnits) {
          LoadFailure f = failure(LoadFailure::Kind::ValueTooLarge, file_.lineNumber(), out.id);
          f.found = std::string(field);
          throw f;
        }
        out.units.push_back(static_cast<std::int32_t>(*value * factor));
      }
    }
    // The header's full count, which exceeds the number of stored units when the series was cut at
    // kMaxYears.
    out.count = header.rings;
  }

  LoadFailure shortSeries(const CompactHeader& header, long long read, const SourceSeries& out) const {
    // Points at the header line, not at the line where reading stopped; number holds the values
    // found and previous the values promised.
    LoadFailure f = failure(LoadFailure::Kind::LengthDisagrees, out.line, out.id);
    f.number = read;
    f.previous = header.rings;
    return f;
  }

  // Held by reference, so the file and the report must outlive the reader.
  TextLines& file_;
  LoadReport& report_;
};

}  // namespace

std::unique_ptr<SeriesReader> compactSeriesReader(TextLines& file, LoadReport& report) {
  return std::make_unique<CompactReader>(file, report);
}

bool looksCompact(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (isBlank(line)) continue;
    // The first line with content decides alone; a sample of blank lines is not taken as this
    // format.
    return compactHeader(line).has_value();
  }
  return false;
}

}  // namespace tamber
