#include "dataset/read_table.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>

#include "ground/fortran_format.h"

namespace tamber {

namespace {

bool isBlank(std::string_view line) { return trimBlanks(line).empty(); }

bool isComment(std::string_view line) { return !line.empty() && line[0] == '#'; }

// The names of the year column a NOAA template's heading starts with.
bool isYearHeading(std::string_view name) {
  name = trimBlanks(name);
  return sameLetters(name, "age_CE") || sameLetters(name, "age_AD") || sameLetters(name, "year");
}

// No value: NA, NaN (any case), an empty field, or the template's own word.
bool isNoValue(std::string_view text, std::string_view declared) {
  return text.empty() || sameLetters(text, "NA") || sameLetters(text, "NaN") || (!declared.empty() && text == declared);
}

// The fields of a line: separated by `separator`; a field quoted with " may
// hold the separator, and "" inside it is one ". The views point into the
// line, or into the splitter for a field that held "".
class FieldSplitter {
 public:
  const std::vector<std::string_view>& split(std::string_view line, char separator) {
    fields_.clear();
    unescaped_.clear();
    std::size_t at = 0;
    for (;;) {
      std::size_t quote = at;
      while (quote < line.size() && (line[quote] == ' ' || (line[quote] == '\t' && separator != '\t'))) ++quote;
      if (quote < line.size() && line[quote] == '"') {
        // A quoted field: up to the closing quote, then to the separator.
        std::size_t end = quote + 1;
        bool doubled = false;
        while (end < line.size()) {
          if (line[end] == '"' && end + 1 < line.size() && line[end + 1] == '"') {
            doubled = true;
            end += 2;
          } else if (line[end] == '"') {
            break;
          } else {
            ++end;
          }
        }
        std::string_view inside = line.substr(quote + 1, std::min(end, line.size()) - quote - 1);
        if (doubled) {
          std::string& text = unescaped_.emplace_back();
          for (std::size_t i = 0; i < inside.size(); ++i) {
            text += inside[i];
            if (inside[i] == '"' && i + 1 < inside.size() && inside[i + 1] == '"') ++i;
          }
          inside = text;
        }
        fields_.push_back(inside);
        const std::size_t next = line.find(separator, std::min(end, line.size()));
        if (next == std::string_view::npos) return fields_;
        at = next + 1;
        continue;
      }
      // Fields are short: a plain scan beats a call to memchr for each.
      std::size_t next = at;
      while (next < line.size() && line[next] != separator) ++next;
      if (next == line.size()) {
        fields_.push_back(line.substr(at));
        return fields_;
      }
      fields_.push_back(line.substr(at, next - at));
      at = next + 1;
    }
  }

 private:
  std::vector<std::string_view> fields_;
  std::deque<std::string> unescaped_;
};

// The fields of `line` up to the last that is not blank.
std::size_t usedFields(const std::vector<std::string_view>& fields) {
  std::size_t n = fields.size();
  while (n > 0 && isBlank(fields[n - 1])) --n;
  return n;
}

// A row's year: a whole number, quoted or not.
std::optional<long long> rowYear(std::string_view field) { return wholeNumber(trimBlanks(field)); }

}  // namespace

std::optional<TableValue> tableValue(std::string_view text, bool comma) {
  text = trimBlanks(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // The mantissa's digits as a whole number (at most 18 of them; the rest
  // are known to be there), and the power of ten it is scaled by.
  long long mantissa = 0;
  long long power = 0;
  long long decimals = 0;  // digits after the decimal mark
  int digits = 0;
  bool dropped = false, any = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (point) ++decimals;
      if (digits < 18) {
        mantissa = mantissa * 10 + (c - '0');
        if (mantissa > 0) ++digits;
        if (point) --power;
      } else {
        dropped = dropped || c != '0';
        if (!point) ++power;
      }
    } else if (!point && (c == '.' || (comma && c == ','))) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool down = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) down = text[i++] == '-';
    long long exponent = 0;
    bool exponentDigits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      exponentDigits = true;
      exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), 100000);
    }
    if (!exponentDigits) return std::nullopt;
    power += down ? -exponent : exponent;
    decimals -= down ? -exponent : exponent;
  }
  if (i != text.size()) return std::nullopt;
  TableValue value;
  value.negative = negative && (mantissa != 0 || dropped);
  value.thousandthsGiven = decimals >= 3;
  // Thousandths: mantissa * 10^(power + 3), rounded halves away from zero.
  const long long shift = power + 3;
  constexpr long long kHuge = 1000000000000000LL;  // beyond every limit
  if (mantissa == 0) {
    value.rounded = dropped;
  } else if (shift >= 0) {
    long long t = mantissa;
    for (long long s = 0; s < shift && t < kHuge; ++s) t *= 10;
    value.thousandths = std::min(t, kHuge);
    value.rounded = dropped;
  } else if (shift < -18) {
    value.rounded = true;
  } else {
    long long divisor = 1;
    for (long long s = 0; s < -shift; ++s) divisor *= 10;
    const long long quotient = mantissa / divisor, remainder = mantissa % divisor;
    value.thousandths = quotient + (remainder * 2 >= divisor ? 1 : 0);
    value.rounded = remainder != 0 || dropped;
  }
  return value;
}

namespace {

// What a column gathers while the rows are read.
struct Column {
  // What every value of the column touches first, in one cache line: a
  // table's rows visit every column in turn, so the rest of the record is
  // kept out of the way.
  std::vector<std::int32_t> thousandths;  // the first kMaxYears rings (kMissingRing: missing)
  long long lastYear = 0;
  long long count = 0;                  // rings from the first value to the last, missing rings included
  long lastLine = 0;
  std::int32_t largest = 0;
  bool any = false;                     // a value was met
  bool inThousandths = false;           // a value has a third decimal
  std::string name;  // as the heading gives it
  SeriesId id;
  long long firstYear = 0;
  long firstLine = 0;
  long largestLine = 0;
  int negativeMarks = 0;
  int firstMark = -1;
  std::vector<YearGap> gaps;
};

class TableReader : public SeriesReader {
 public:
  TableReader(TextLines& file, LoadReport& report, std::string& title, const TableLayout& layout)
      : file_(file), report_(report), layout_(layout) {
    file_.setKeptColumns(kMaxTableLineBytes);
    title = padRight("", 80);
    readHeading(title);
  }

  long announcedSeries() const override { return announced_; }
  long long announcedValues() const override { return values_; }

  bool next(SourceSeries& out) override {
    if (!rowsRead_) readRows();
    if (delivered_ >= columns_.size()) return false;
    Column& column = columns_[delivered_++];
    out = SourceSeries{};
    out.id = column.id;
    if (!column.any) {
      out.firstYear = static_cast<int>(firstRowYear_);
      out.line = headingLine_;
      report_.formats.emptyColumns.push_back({column.id, headingLine_});
      return true;
    }
    out.scale = column.inThousandths ? 1000 : 100;
    if (out.scale == 1000 && column.largest > kLargestUnits) {
      LoadFailure f = failure(LoadFailure::Kind::ValueTooLarge, column.largestLine, column.id);
      f.found = fmtF(column.largest / 1000.0, 12, 3);
      f.found = std::string(trimBlanks(f.found));
      throw f;
    }
    out.firstYear = static_cast<int>(column.firstYear);
    out.count = column.count;
    out.line = column.firstLine;
    out.negativeMarks = column.negativeMarks;
    out.firstMark = column.firstMark;
    out.units = std::move(column.thousandths);
    if (out.scale == 100) {
      for (std::int32_t& u : out.units) {
        if (!isMissingRing(u)) u /= 10;  // no third decimal: exact
      }
    }
    report_.notes.yearGaps.insert(report_.notes.yearGaps.end(), column.gaps.begin(), column.gaps.end());
    column = Column{};  // its memory is given back
    return true;
  }

  [[noreturn]] void noSeries(long) override { throw failure(LoadFailure::Kind::NoColumns, headingLine_); }

 private:
  LoadFailure failure(LoadFailure::Kind kind, long line, const SeriesId& id = {}) const {
    return loadFailure(kind, layout_.noaa ? RingFormat::NoaaTemplate : RingFormat::Csv, line, id);
  }

  // The next line that is not blank (blank lines and, after the heading, #
  // lines are counted); false at the end of the file.
  bool nextLine(std::string& line, bool afterHeading) {
    for (;;) {
      if (!file_.next(line)) return false;
      if (file_.lastLineCut()) {
        LoadFailure f = failure(LoadFailure::Kind::LineTooLong, file_.lineNumber());
        f.number = static_cast<long long>(kMaxTableLineBytes);
        throw f;
      }
      if (isBlank(line)) {
        report_.notes.blankLines.add(file_.lineNumber());
        continue;
      }
      if (afterHeading && isComment(line)) {
        if (report_.notes.commentCount++ == 0) report_.notes.firstCommentLine = file_.lineNumber();
        continue;
      }
      return true;
    }
  }

  // The NOAA template's metadata up to its heading: the ## lines naming the
  // columns' variables, and the word for no value.
  void readMetadata(std::string& line, std::string& title) {
    bool first = true;
    for (;;) {
      if (!nextLine(line, false)) throw failure(LoadFailure::Kind::NoColumns, file_.lineNumber());
      const std::string_view text = trimBlanks(std::string_view(line).substr(std::min(line.find_first_not_of('#'), line.size())));
      if (first) title = padRight(text, 80);
      first = false;
      if (!isComment(line)) {
        if (isYearHeading(std::string_view(line).substr(0, line.find('\t')))) return;
        continue;  // a metadata line continued without its #
      }
      if (line.starts_with("##")) {
        const std::size_t tab = text.find('\t');
        if (tab != std::string_view::npos) variables_[std::string(trimBlanks(text.substr(0, tab)))] = std::string(text.substr(tab + 1));
      } else if (text.size() > 15 && sameLetters(text.substr(0, 15), "Missing_Values:")) {
        missingWord_ = std::string(trimBlanks(text.substr(15)));
      }
    }
  }

  // A NOAA column whose variable is in other units than millimetres is no
  // ring width: the file is refused, naming what it holds.
  void checkVariable(const std::string& name) const {
    const auto found = variables_.find(std::string(trimBlanks(name)));
    if (found == variables_.end()) return;
    std::vector<std::string_view> parts;
    std::string_view rest = found->second;
    for (;;) {
      const std::size_t comma = rest.find(',');
      parts.push_back(trimBlanks(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    const std::string_view units = parts.size() > 3 ? parts[3] : std::string_view();
    if (units.empty() || sameLetters(units, "millimeter") || sameLetters(units, "millimeters") ||
        sameLetters(units, "millimetre") || sameLetters(units, "millimetres") || sameLetters(units, "mm")) {
      return;
    }
    LoadFailure f = failure(LoadFailure::Kind::NotWidths, 0, SeriesId(trimBlanks(name)));
    f.found = std::string(parts[0]) + " in " + std::string(units);
    throw f;
  }

  void readHeading(std::string& title) {
    std::string line;
    if (layout_.noaa) {
      readMetadata(line, title);
    } else if (!nextLine(line, false)) {
      throw failure(LoadFailure::Kind::NoColumns, file_.lineNumber());
    }
    headingLine_ = file_.lineNumber();
    // Too many names end the run before they are split (the loader names the
    // capacity).
    const long long fields = std::count(line.begin(), line.end(), layout_.separator) + 1;
    if (fields > kMaxSeries + 2) {
      announced_ = static_cast<long>(fields - 1);
      return;
    }
    const std::vector<std::string_view>& heading = splitter_.split(line, layout_.separator);
    std::vector<std::string> names(heading.begin(), heading.begin() + static_cast<std::ptrdiff_t>(usedFields(heading)));
    const std::size_t headingFields = heading.size();
    // The first row tells whether the heading names the year column: a row
    // with one field more than the heading has a heading without it.
    std::string row;
    if (!nextLine(row, true)) throw failure(LoadFailure::Kind::NoRows, headingLine_);
    file_.stepBack();
    const std::vector<std::string_view>& rowSplit = splitter_.split(row, layout_.separator);
    firstValueField_ = 1;
    if (!layout_.noaa && (usedFields(rowSplit) == names.size() + 1 || rowSplit.size() == headingFields + 1)) {
      names.insert(names.begin(), std::string());  // the year column, unnamed
    }
    if (names.size() < 2) throw failure(LoadFailure::Kind::NoColumns, headingLine_);
    announced_ = static_cast<long>(names.size() - 1);
    columns_.resize(names.size() - 1);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      Column& column = columns_[c];
      column.name = std::string(trimBlanks(names[c + 1]));
      if (layout_.noaa) checkVariable(column.name);
      std::string name = column.name;
      if (layout_.noaa && name.size() > 4 && name.ends_with("_raw")) name.resize(name.size() - 4);
      const int fieldNumber = static_cast<int>(c + 1 + firstValueField_);
      bool renamed = false;
      if (trimBlanks(name).empty()) {
        column.id = seriesIdOf("col" + std::to_string(fieldNumber), renamed);
        report_.formats.renamedIds.push_back({column.id, {}, headingLine_, fieldNumber});
      } else {
        column.id = seriesIdOf(trimBlanks(name), renamed);
        if (renamed) report_.formats.renamedIds.push_back({column.id, name, headingLine_, fieldNumber});
      }
    }
    std::string layout = layout_.separator == '\t' ? "tab-separated"
                         : layout_.separator == ';' ? "semicolon-separated"
                                                    : "comma-separated";
    if (layout_.decimalComma) layout += ", decimal comma";
    report_.formats.layout = layout;
  }

  void readRows() {
    rowsRead_ = true;
    if (columns_.empty()) return;
    std::string line;
    bool first = true;
    long long previousYear = 0;
    long long total = 0;
    const std::size_t columnCount = columns_.size();
    while (nextLine(line, true)) {
      const long number = file_.lineNumber();
      const std::vector<std::string_view>& fields = splitter_.split(line, layout_.separator);
      const std::optional<long long> year = rowYear(fields[0]);
      if (!year) {
        LoadFailure f = failure(LoadFailure::Kind::UnreadableYear, number);
        f.found = std::string(trimBlanks(fields[0]).substr(0, 40));
        throw f;
      }
      if (!first && *year <= previousYear) {
        LoadFailure f = failure(LoadFailure::Kind::YearGoesBack, number);
        f.number = *year;
        f.previous = previousYear;
        throw f;
      }
      if (first) firstRowYear_ = std::clamp<long long>(*year, kFirstYearKept, kLastYearKept);
      first = false;
      previousYear = *year;
      const std::size_t used = usedFields(fields);
      if (used > columnCount + 1) {
        LoadFailure f = failure(LoadFailure::Kind::TooManyFields, number);
        f.number = static_cast<long long>(used);
        f.previous = static_cast<long long>(columnCount + 1);
        throw f;
      }
      for (std::size_t j = 1; j < used; ++j) {
        const std::string_view text = trimBlanks(fields[j]);
        if (isNoValue(text, missingWord_)) continue;
        Column& column = columns_[j - 1];
        const std::optional<TableValue> value = tableValue(text, layout_.separator == ';');
        if (!value) {
          LoadFailure f = failure(LoadFailure::Kind::UnreadableValue, number, column.id);
          f.found = std::string(text.substr(0, 40));
          f.field = static_cast<long>(j + 1);
          throw f;
        }
        if (*year < kFirstYearKept || *year > kLastYearKept) {
          LoadFailure f = failure(LoadFailure::Kind::YearOutOfRange, number, column.id);
          f.number = *year;
          throw f;
        }
        total += place(column, *year, number, *value, text);
        if (total > kMaxValues) {
          LoadFailure f = failure(LoadFailure::Kind::TooManyValues, number);
          f.number = total;
          throw f;
        }
      }
    }
    if (first) throw failure(LoadFailure::Kind::NoRows, headingLine_);
    values_ = total;
  }

  // Puts a value into its column at `year`; the years since the column's
  // last value are missing rings. Returns the rings added.
  long long place(Column& column, long long year, long line, const TableValue& value, std::string_view text) {
    long long added = 1;
    if (!column.any) {
      column.any = true;
      column.firstYear = year;
      column.firstLine = line;
    } else if (year > column.lastYear + 1) {
      const long long years = year - column.lastYear - 1;
      column.gaps.push_back({column.id, column.firstLine, column.lastLine, line, static_cast<int>(column.lastYear + 1),
                             static_cast<int>(years)});
      const long long keep = std::clamp<long long>(kMaxYears - static_cast<long long>(column.thousandths.size()), 0, years);
      column.thousandths.insert(column.thousandths.end(), static_cast<std::size_t>(keep), kMissingRing);
      column.count += years;
      added += years;
    }
    column.lastYear = year;
    column.lastLine = line;
    const long long k = column.count++;
    if (value.rounded) {
      RoundedValues& r = report_.formats.rounded;
      if (r.count++ == 0) {
        r.firstId = column.id;
        r.firstLine = line;
        r.firstText = std::string(text.substr(0, 40));
      }
    }
    std::int32_t stored = kMissingRing;
    if (value.negative) {
      ++column.negativeMarks;
      if (column.firstMark < 0) column.firstMark = static_cast<int>(std::min<long long>(k, kMaxYears));
    } else {
      // In hundredths a value may reach ten times the largest thousandths.
      if (value.thousandths > 10LL * kLargestUnits) {
        LoadFailure f = failure(LoadFailure::Kind::ValueTooLarge, line, column.id);
        f.found = std::string(text.substr(0, 40));
        throw f;
      }
      stored = static_cast<std::int32_t>(value.thousandths);
      if (value.thousandthsGiven || stored % 10 != 0) column.inThousandths = true;
      if (stored > column.largest) {
        column.largest = stored;
        column.largestLine = line;
      }
    }
    if (k < kMaxYears) column.thousandths.push_back(stored);
    return added;
  }

  TextLines& file_;
  LoadReport& report_;
  TableLayout layout_;
  FieldSplitter splitter_;
  std::map<std::string, std::string> variables_;  // NOAA: ## lines, by column name
  std::string missingWord_;                       // NOAA: Missing_Values
  long headingLine_ = 0;
  std::size_t firstValueField_ = 1;
  long announced_ = 0;
  long long values_ = 0;  // rings of all columns, once the rows are read
  std::vector<Column> columns_;
  bool rowsRead_ = false;
  std::size_t delivered_ = 0;
  long long firstRowYear_ = 0;
};

// The first `count` lines after the first content line that are not blank.
std::vector<const std::string*> contentLines(const std::vector<std::string>& lines, std::size_t count) {
  std::vector<const std::string*> out;
  for (const std::string& line : lines) {
    if (isBlank(line)) continue;
    out.push_back(&line);
    if (out.size() == count) break;
  }
  return out;
}

// A row of a table: a year, then no more fields than the heading has names
// (and the year). Its values are the reader's to read: one that is no number
// is refused naming its line and series, not taken for a sign of another
// format.
bool isRow(const std::string& line, char separator, std::size_t heading, FieldSplitter& splitter) {
  const std::vector<std::string_view>& fields = splitter.split(line, separator);
  return fields.size() >= 2 && usedFields(fields) <= heading + 1 && rowYear(fields[0]);
}

}  // namespace

std::optional<TableLayout> csvLayout(const std::vector<std::string>& lines) {
  // The heading and the first row tell the layout (the rows after it are the
  // reader's to refuse, naming their faults).
  const std::vector<const std::string*> content = contentLines(lines, 4);
  if (content.size() < 2 || isComment(*content[0])) return std::nullopt;
  FieldSplitter splitter;
  for (const char separator : {'\t', ';', ','}) {
    const std::string& heading = *content[0];
    if (heading.find(separator) == std::string::npos) continue;
    const std::size_t fields = splitter.split(heading, separator).size();
    const bool yearFirst = rowYear(splitter.split(heading, separator)[0]).has_value();
    const std::size_t names = usedFields(splitter.split(heading, separator));
    // A heading whose first field is a year is a row (the table has no
    // heading), unless the row after it has one field more: then it is a
    // heading of numbers for names, without a name for the year column.
    if (names < 1 || (yearFirst && splitter.split(*content[1], separator).size() != fields + 1)) continue;
    if (!isRow(*content[1], separator, names, splitter)) continue;
    TableLayout layout{separator, false, false};
    if (separator == ';') {
      for (std::size_t i = 1; i < content.size(); ++i) {
        if (!isRow(*content[i], separator, names, splitter)) break;
        for (const std::string_view field : splitter.split(*content[i], separator)) {
          if (field.find(',') != std::string_view::npos) layout.decimalComma = true;
        }
      }
    }
    return layout;
  }
  return std::nullopt;
}

bool looksNoaaTemplate(const std::vector<std::string>& lines) {
  if (lines.empty() || !isComment(lines[0])) return false;
  FieldSplitter splitter;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (isComment(line) || !isYearHeading(std::string_view(line).substr(0, line.find('\t'))) ||
        line.find('\t') == std::string::npos) {
      continue;
    }
    const std::size_t names = usedFields(splitter.split(line, '\t'));
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (isBlank(lines[j]) || isComment(lines[j])) continue;
      return isRow(lines[j], '\t', names, splitter);
    }
    return false;
  }
  return false;
}

bool looksCsv(const std::vector<std::string>& lines) { return csvLayout(lines).has_value(); }

std::unique_ptr<SeriesReader> tableSeriesReader(TextLines& file, LoadReport& report, std::string& title,
                                                const TableLayout& layout) {
  return std::make_unique<TableReader>(file, report, title, layout);
}

}  // namespace tamber
