#include "dataset/read_heidelberg.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "ground/fortran_format.h"

namespace tamber {

namespace {

constexpr std::size_t kFieldWidth = 6;

bool isHeaderLine(std::string_view line) { return sameLetters(trimBlanks(line), "HEADER:"); }

// The kind of a DATA: line ("Tree" for "DATA:Tree"); nullopt for other lines.
std::optional<std::string> dataKind(std::string_view line) {
  const std::string_view text = trimBlanks(line);
  if (text.size() < 5 || !sameLetters(text.substr(0, 5), "DATA:")) return std::nullopt;
  return std::string(trimBlanks(text.substr(5)));
}

bool isBlank(std::string_view line) { return trimBlanks(line).empty(); }

// The header's Key=Value lines: keys in lower case, values without the blanks
// around them, and the line of each; the first of a key counts.
struct Header {
  long line = 0;  // the HEADER: line
  std::map<std::string, std::pair<std::string, long>> values;

  const std::pair<std::string, long>* find(const std::string& key) const {
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  }
  std::string text(const std::string& key) const {
    const auto* v = find(key);
    return v == nullptr ? std::string() : v->first;
  }
};

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Units per millimetre of a Unit value, and the factor that brings a value
// into them: 1/100 mm is (100, 1), 1/1000 mm (1000, 1), 1/10 mm (100, 10).
struct Unit {
  int scale = 100;
  int factor = 1;
};

std::optional<Unit> readUnit(std::string_view text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ' && c != '\t') compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (compact.ends_with("mm")) compact.resize(compact.size() - 2);
  if (compact == "1/100" || compact == "0.01" || compact == "0,01") return Unit{100, 1};
  if (compact == "1/1000" || compact == "0.001" || compact == "0,001") return Unit{1000, 1};
  if (compact == "1/10" || compact == "0.1" || compact == "0,1") return Unit{100, 10};
  return std::nullopt;
}

class HeidelbergReader : public SeriesReader {
 public:
  HeidelbergReader(TextLines& file, LoadReport& report) : file_(file), report_(report) {}

  bool next(SourceSeries& out) override {
    Header header;
    std::string line;
    // The HEADER: line (blank lines before it skipped).
    for (;;) {
      if (!file_.next(line)) return false;
      if (isBlank(line)) continue;
      if (isHeaderLine(line)) break;
      throw failure(LoadFailure::Kind::DataWithoutHeader, file_.lineNumber());
    }
    header.line = file_.lineNumber();
    // Key=Value lines up to DATA:; other lines of the header are free text.
    std::string kind;
    for (;;) {
      if (!file_.next(line) || isHeaderLine(line)) throw failure(LoadFailure::Kind::HeaderWithoutData, header.line);
      if (std::optional<std::string> k = dataKind(line)) {
        kind = *k;
        break;
      }
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = lowerCase(trimBlanks(std::string_view(line).substr(0, eq)));
      header.values.emplace(key, std::make_pair(std::string(trimBlanks(std::string_view(line).substr(eq + 1))),
                                                file_.lineNumber()));
    }
    const long dataLine = file_.lineNumber();
    ++number_;
    out = SourceSeries{};
    out.line = header.line;
    nameSeries(header, out);
    const int perRing = valuesPerRing(header, kind, out);
    const Unit unit = unitOf(header, out);
    readValues(dataLine, perRing, out);
    placeSeries(header, perRing, unit, out);
    pithOffset(header, out);
    return true;
  }

  [[noreturn]] void noSeries(long linesRead) override {
    // A file whose first content line is HEADER: holds a series or is
    // refused before here; only blank lines are left.
    throw failure(LoadFailure::Kind::HeaderWithoutData, linesRead);
  }

 private:
  LoadFailure failure(LoadFailure::Kind kind, long line, const SeriesId& id = {}) const {
    return loadFailure(kind, RingFormat::Heidelberg, line, id);
  }

  void nameSeries(const Header& header, SourceSeries& out) {
    const auto* key = header.find("keycode");
    bool renamed = false;
    if (key == nullptr || key->first.empty()) {
      out.id = seriesIdOf(std::to_string(number_), renamed);
      report_.formats.renamedIds.push_back({out.id, {}, header.line, 0});
    } else {
      out.id = seriesIdOf(key->first, renamed);
      if (renamed) report_.formats.renamedIds.push_back({out.id, key->first, key->second, 0});
    }
  }

  // 1 for DATA:Tree and DATA:Single, 2 for DATA:Double (earlywood and
  // latewood); chronologies and unknown kinds end the run.
  int valuesPerRing(const Header& header, const std::string& kind, const SourceSeries& out) {
    if (sameLetters(kind, "Tree") || sameLetters(kind, "Single")) return 1;
    if (sameLetters(kind, "HalfChrono") || sameLetters(kind, "Chrono") || sameLetters(kind, "Quad")) {
      LoadFailure f = failure(LoadFailure::Kind::Chronology, out.line, out.id);
      f.found = "DATA:" + kind;
      throw f;
    }
    if (!sameLetters(kind, "Double")) {
      LoadFailure f = failure(LoadFailure::Kind::UnknownDataKind, out.line, out.id);
      f.found = kind;
      throw f;
    }
    // DATA:Double holds the pairs of a half chronology (value and sample
    // depth) as well: the header tells them apart.
    const std::string format = lowerCase(header.text("dataformat"));
    const std::string type = lowerCase(header.text("seriestype"));
    if (format.find("chrono") != std::string::npos || type.find("mean") != std::string::npos ||
        type.find("chrono") != std::string::npos) {
      LoadFailure f = failure(LoadFailure::Kind::Chronology, out.line, out.id);
      f.found = "DATA:Double of " + (format.find("chrono") != std::string::npos
                                         ? "DataFormat=" + header.text("dataformat")
                                         : "SeriesType=" + header.text("seriestype"));
      throw f;
    }
    report_.formats.summedPairs.push_back({out.id, out.line});
    return 2;
  }

  Unit unitOf(const Header& header, const SourceSeries& out) const {
    const auto* text = header.find("unit");
    if (text == nullptr || text->first.empty()) return Unit{};
    std::optional<Unit> unit = readUnit(text->first);
    if (!unit) {
      LoadFailure f = failure(LoadFailure::Kind::UnknownUnit, out.line, out.id);
      f.found = text->first;
      throw f;
    }
    return *unit;
  }

  // The values of the DATA: block into raw_ (at most as many as the largest
  // series needs kept; all counted in rawCount_), with the line of each kept
  // value and where the last line's values begin.
  void readValues(long dataLine, int perRing, const SourceSeries& out) {
    raw_.clear();
    lines_.clear();
    rawCount_ = 0;
    lastLineFirst_ = 0;
    const std::size_t keep = static_cast<std::size_t>(perRing) * (static_cast<std::size_t>(kMaxYears) + 1);
    std::string line;
    long lastLine = dataLine;
    for (;;) {
      if (!file_.next(line)) break;
      if (isHeaderLine(line)) {
        file_.stepBack();
        break;
      }
      if (dataKind(line)) throw failure(LoadFailure::Kind::DataWithoutHeader, file_.lineNumber());
      // A ; ends the values of a line (what follows is a comment).
      std::string_view values(line);
      values = values.substr(0, values.find(';'));
      if (isBlank(values)) continue;
      const long number = file_.lineNumber();
      lastLine = number;
      lastLineFirst_ = rawCount_;
      for (std::size_t at = 0, f = 1; at < values.size(); at += kFieldWidth, ++f) {
        const std::string_view field = trimBlanks(values.substr(at, kFieldWidth));
        if (field.empty()) continue;
        const std::optional<long long> value = wholeNumber(field);
        if (!value) {
          LoadFailure fail = failure(LoadFailure::Kind::UnreadableValue, number, out.id);
          fail.found = std::string(field);
          fail.field = static_cast<long>(f);
          throw fail;
        }
        if (raw_.size() < keep) {
          raw_.push_back(*value);
          lines_.push_back(number);
        }
        ++rawCount_;
      }
    }
    lastLine_ = lastLine;
  }

  // The rings from the values, their number from Length (or the dates, or
  // the values themselves) and their years from DateBegin or DateEnd.
  void placeSeries(const Header& header, int perRing, const Unit& unit, SourceSeries& out) {
    const std::optional<long long> length = number(header, "length", out);
    const std::optional<long long> begin = number(header, "datebegin", out);
    const std::optional<long long> end = number(header, "dateend", out);
    if (!begin && !end) throw failure(LoadFailure::Kind::Undated, out.line, out.id);
    // Zeros after the last value of a block are padding: after the rings
    // its Length counts, or at the end of its last line.
    long long rings = 0;
    if (length) {
      rings = std::max(*length, 0LL);
    } else if (begin && end) {
      rings = std::max(*end - *begin + 1, 0LL);
    } else {
      long long values = rawCount_;
      while (values > lastLineFirst_ && values <= static_cast<long long>(raw_.size()) && raw_[values - 1] == 0) {
        --values;
      }
      rings = values / perRing;
    }
    if (length && begin && end && *end - *begin + 1 != *length) {
      LoadFailure f = failure(LoadFailure::Kind::DatesDisagree, out.line, out.id);
      f.number = *length;
      f.found = "DateBegin=" + std::to_string(*begin) + " and DateEnd=" + std::to_string(*end);
      throw f;
    }
    const long long needed = rings * perRing;
    bool extra = false;
    long long padding = 0;
    long paddingLine = 0;
    for (long long v = needed; v < rawCount_; ++v) {
      if (v < static_cast<long long>(raw_.size()) && raw_[static_cast<std::size_t>(v)] == 0) {
        if (padding++ == 0) paddingLine = lines_[static_cast<std::size_t>(v)];
      } else {
        extra = true;
      }
    }
    if (rawCount_ < needed || extra) {
      LoadFailure f = failure(LoadFailure::Kind::LengthDisagrees, out.line, out.id);
      f.number = rawCount_ / perRing;
      f.previous = rings;
      throw f;
    }
    report_.formats.zerosAfterLength.add(paddingLine, static_cast<long>(padding));
    const long long first = begin ? *begin : *end - rings + 1;
    const long long last = first + rings - 1;
    if (first < kFirstYearKept || first > kLastYearKept || (rings > 0 && (last < kFirstYearKept || last > kLastYearKept))) {
      LoadFailure f = failure(LoadFailure::Kind::YearOutOfRange, out.line, out.id);
      f.number = first < kFirstYearKept || first > kLastYearKept ? first : last;
      throw f;
    }
    out.firstYear = static_cast<int>(first);
    out.count = rings;
    out.scale = unit.scale;
    const long long kept = std::min<long long>(rings, kMaxYears);
    out.units.reserve(static_cast<std::size_t>(kept));
    for (long long k = 0; k < kept; ++k) {
      long long sum = 0;
      bool missing = false;
      for (int p = 0; p < perRing; ++p) {
        const long long value = raw_[static_cast<std::size_t>(k * perRing + p)];
        missing = missing || value < 0;
        sum += value;
      }
      if (missing) {
        ++out.negativeMarks;
        if (out.firstMark < 0) out.firstMark = static_cast<int>(k);
        out.units.push_back(kMissingRing);
        continue;
      }
      const long long units = sum * unit.factor;
      if (units > kLargestUnits) {
        LoadFailure f = failure(LoadFailure::Kind::ValueTooLarge, lines_[static_cast<std::size_t>(k * perRing)], out.id);
        f.found = std::to_string(sum);
        throw f;
      }
      out.units.push_back(static_cast<std::int32_t>(units));
    }
  }

  // A number of the header; a date or length that is no whole number ends
  // the run.
  std::optional<long long> number(const Header& header, const std::string& key, const SourceSeries& out) const {
    const auto* text = header.find(key);
    if (text == nullptr || text->first.empty()) return std::nullopt;
    const std::optional<long long> value = wholeNumber(text->first);
    if (!value) {
      LoadFailure f = failure(LoadFailure::Kind::UnreadableDate, text->second, out.id);
      f.found = text->first;
      throw f;
    }
    return value;
  }

  void pithOffset(const Header& header, SourceSeries& out) {
    const auto* text = header.find("missingringsbefore");
    if (text == nullptr) return;
    const std::optional<long long> value = wholeNumber(text->first);
    if (value && *value >= 0 && *value <= std::numeric_limits<int>::max()) {
      out.pithOffset = static_cast<int>(*value);
      ++report_.pithOffsetsInFile;
    } else {
      report_.formats.unusedPithOffsets.push_back({out.id, text->second});
    }
  }

  TextLines& file_;
  LoadReport& report_;
  int number_ = 0;
  std::vector<long long> raw_;  // the values of the block, as many as a series may need
  std::vector<long> lines_;     // the line of each
  long long rawCount_ = 0;      // all values of the block
  long long lastLineFirst_ = 0; // the first value of its last line
  long lastLine_ = 0;
};

}  // namespace

std::unique_ptr<SeriesReader> heidelbergSeriesReader(TextLines& file, LoadReport& report) {
  return std::make_unique<HeidelbergReader>(file, report);
}

bool looksHeidelberg(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (isBlank(line)) continue;
    return isHeaderLine(line) || dataKind(line).has_value();
  }
  return false;
}

}  // namespace tamber
