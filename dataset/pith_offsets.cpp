#include "dataset/pith_offsets.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "dataset/dataset.h"
#include "ground/fortran_format.h"
#include "ground/program_exit.h"

namespace tamber {

namespace {

// Reads an unsigned decimal number at text[i...]; nullopt when there is none
// or it is too large to be a column count.
std::optional<int> number(std::string_view text, std::size_t& i) {
  std::size_t start = i;
  long value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i] - '0');
    if (value > 100000) return std::nullopt;
    ++i;
  }
  if (i == start) return std::nullopt;
  return static_cast<int>(value);
}

std::string quotedField(const std::string& line, long long first, int width) {
  std::string field = first >= 1 && static_cast<unsigned long long>(first - 1) < line.size()
                          ? line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(width))
                          : std::string();
  return "\"" + visibleBytes(field) + "\"";
}

// The title line as shown on the console: control characters other than the
// tab (a binary file given as offset file has them, escape sequences
// included) are shown as "?" so that they cannot act on the terminal.
std::string shownTitle(const std::string& title) {
  std::string shown = title;
  for (char& c : shown) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7f) c = '?';
  }
  return shown;
}

// The format text without its blanks, in lower case.
std::string compactFormat(std::string_view text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ') compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return compact;
}

// One item of a format body starting at body[i] (not a comma or a slash): nX, X, Iw or
// Iw.m, Tc, TLc or TRc. Moves i past it. nullopt, with the reason in `error`,
// when the item cannot be read.
std::optional<OffsetFormat::Item> parseItem(std::string_view body, std::size_t& i, std::string& error) {
  const std::size_t at = i;
  const char c = body[i];
  if (std::isdigit(static_cast<unsigned char>(c))) {
    std::optional<int> n = number(body, i);
    if (!n || i >= body.size() || body[i] != 'x' || *n < 1) {
      error = "only a column count followed by x may start with a number (\"" + std::string(body.substr(at)) + "\")";
      return std::nullopt;
    }
    ++i;
    return OffsetFormat::Item{OffsetFormat::Kind::Skip, *n};
  }
  if (c == 'x') {
    ++i;
    return OffsetFormat::Item{OffsetFormat::Kind::Skip, 1};
  }
  if (c == 'i') {
    ++i;
    std::optional<int> w = number(body, i);
    if (!w || *w < 1) {
      error = "i must be followed by a field width, as in i3";
      return std::nullopt;
    }
    if (i < body.size() && body[i] == '.') {
      ++i;
      if (!number(body, i)) {
        error = "a digit count must follow the point of an integer field";
        return std::nullopt;
      }
    }
    return OffsetFormat::Item{OffsetFormat::Kind::Integer, *w};
  }
  if (c == 't') {
    ++i;
    OffsetFormat::Kind kind = OffsetFormat::Kind::Tab;
    if (i < body.size() && (body[i] == 'l' || body[i] == 'r')) {
      kind = body[i] == 'l' ? OffsetFormat::Kind::TabLeft : OffsetFormat::Kind::Skip;
      ++i;
    }
    std::optional<int> n = number(body, i);
    if (!n || *n < 1) {
      error = "t, tl and tr must be followed by a column count, as in t5";
      return std::nullopt;
    }
    return OffsetFormat::Item{kind, *n};
  }
  error = "\"" + std::string(body.substr(at)) + "\" is not understood: use nx, iw, tc, tlc, trc, / and commas";
  return std::nullopt;
}

}  // namespace

OffsetFormat singleColumnOffsetFormat() { return OffsetFormat{{{OffsetFormat::Kind::Integer, 4}}}; }

std::optional<OffsetFormat> parseOffsetFormat(std::string_view text, std::string& error) {
  const std::string compact = compactFormat(text);
  if (compact.size() < 2 || compact.front() != '(' || compact.back() != ')') {
    error = "the format must be written in parentheses, for example (2x,i3)";
    return std::nullopt;
  }
  const std::string_view body = std::string_view(compact).substr(1, compact.size() - 2);
  OffsetFormat format;
  bool expectSeparator = false;
  // A slash separates items by itself, and Fortran allows a comma beside it
  // as well: (/,i4) and (1x,/,i3) are the same formats as (/i4) and (1x/i3).
  bool afterSlash = false;
  std::size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == ',') {
      if (!expectSeparator && !afterSlash) {
        error = "an empty item before a comma";
        return std::nullopt;
      }
      expectSeparator = false;
      afterSlash = false;
      ++i;
      continue;
    }
    if (c == '/') {
      format.items.push_back({OffsetFormat::Kind::NextRecord, 1});
      expectSeparator = false;
      afterSlash = true;
      ++i;
      continue;
    }
    afterSlash = false;
    if (expectSeparator) {
      error = "items must be separated by commas";
      return std::nullopt;
    }
    std::optional<OffsetFormat::Item> item = parseItem(body, i, error);
    if (!item) return std::nullopt;
    format.items.push_back(*item);
    expectSeparator = true;
  }
  const bool hasInteger = std::any_of(format.items.begin(), format.items.end(), [](const OffsetFormat::Item& item) {
    return item.kind == OffsetFormat::Kind::Integer;
  });
  if (!hasInteger) {
    error = "the format has no integer field (iw)";
    return std::nullopt;
  }
  return format;
}

namespace {

// The end of reading: the offsets read, unless reading stopped at a read
// error rather than at the end of the file.
std::vector<int> offsetsAtEnd(const TextLines& file, std::vector<int>& offsets) {
  if (file.readFailed()) {
    throw FatalStop{{"", " The pith offset file " + std::string(trimRight(file.path())) +
                             " cannot be read to its end (a read error in line " +
                             std::to_string(file.lineNumber() + 1) + ").",
                     " Program Terminating..."}};
  }
  return std::move(offsets);
}

}  // namespace

std::vector<int> readOffsets(TextLines& file, const OffsetFormat& format) {
  std::vector<int> offsets;
  auto add = [&offsets](int value) {
    if (static_cast<int>(offsets.size()) >= kMaxSeries) {
      throw FatalStop{{std::string(kMenuIndent) + "The number of series offsets " +
                           fmtI(static_cast<long long>(offsets.size()) + 1, 7) + " exceeds",
                       std::string(kMenuIndent) + "the maximum allowed. " + fmtI(kMaxSeries, 7) +
                           " Program Terminating...",
                       std::string(kMenuIndent) + "This is a fatal error and indicates a dimension violation.",
                       std::string(kMenuIndent) + "Contact your computer programmer for assisatance"}};
    }
    offsets.push_back(value);
  };
  std::string line;
  for (;;) {
    if (!file.next(line)) return offsetsAtEnd(file, offsets);  // end of file before the next read
    // Every skip adds up to 100000 columns, so a long enough format would
    // overflow an int; beyond the line every field reads as blanks.
    long long column = 1;
    bool haveValue = false;
    int value = 0;
    for (const OffsetFormat::Item& item : format.items) {
      if (haveValue && item.kind == OffsetFormat::Kind::Integer) break;  // the read is complete
      switch (item.kind) {
        case OffsetFormat::Kind::Skip:
          column += item.n;
          break;
        case OffsetFormat::Kind::TabLeft:
          column = std::max(1LL, column - item.n);
          break;
        case OffsetFormat::Kind::Tab:
          column = item.n;
          break;
        case OffsetFormat::Kind::NextRecord:
          if (!file.next(line)) {
            if (haveValue) add(value);
            return offsetsAtEnd(file, offsets);
          }
          column = 1;
          break;
        case OffsetFormat::Kind::Integer: {
          std::optional<int> field = readIntField(line, static_cast<std::size_t>(column), static_cast<std::size_t>(item.n));
          if (!field) {
            throw InputConversionError{"cannot read a pith offset from line " + std::to_string(file.lineNumber()) +
                                       " of the pith-offset file " + std::string(trimRight(file.path())) +
                                       ", columns " + std::to_string(column) + "-" +
                                       std::to_string(column + item.n - 1) + ": found " +
                                       quotedField(line, column, item.n)};
          }
          value = *field;
          haveValue = true;
          column += item.n;
          break;
        }
      }
    }
    add(value);
  }
}

namespace {

// Asks until the name of a regular file is given (40 characters); with
// `offered`, an empty name (Return alone) is taken too, for the offsets of
// the ring-width file.
std::string askOffsetFileName(Console& console, const std::string& ringWidthFileName, bool offered) {
  return padRight(askUntilValid(
      console,
      [&](Console& c) {
        c.blank();
        c.line(" Enter the name of the pith offset file for these measurements.");
        c.line(" WARNING: the order of pith offset information must follow");
        c.line(" the order of the records in the raw ring width file > " + padRight(ringWidthFileName, 40));
        if (offered) c.line(" Return alone takes the pith offsets the ring-width file gives (MissingRingsBefore).");
        c.blank(2);
        c.write(" Enter pith offset file name : ");
      },
      [](Console& c) { return c.readLine(); },
      [offered](const std::string& name) -> std::optional<Notice> {
        if (offered && trimRight(name).empty()) return std::nullopt;
        return inputFileRefusal(name);
      }), kMaxInputNameColumns);
}

// The method menu, and for method 2 the user's format.
OffsetFormat askOffsetFormat(Console& console) {
  const int method = askUntilValid(
      console,
      [](Console& c) {
        c.line(" Select method to read only the offset information.");
        c.blank();
        c.line(padRight(" Single column offset ie. <i4>", 33) + "[1]");
        c.line(padRight(" User defined read format", 33) + "[2]");
        c.write(padRight(" Enter option number", 32) + " : ");
      },
      [](Console& c) { return c.fixedIntOrStop(2); },
      [](int answer) -> std::optional<Notice> {
        if (answer == 1 || answer == 2) return std::nullopt;
        return Notice{.lines = {"Please enter a value between 1 and 2 "},
                      .then = Notice::Then::NoticeWait,
                      .waitText = " Hit RETURN and try again.",
                      .indent = " "};
      });
  if (method == 1) return singleColumnOffsetFormat();

  console.blank();
  console.line(" Enter format to read just the ");
  console.line(" offset values (within parentheses)");
  console.write(padRight(" [e.g.,(2x,i3)]", 33) + ": ");
  for (;;) {
    const std::string text = console.text(40);
    std::string error;
    std::optional<OffsetFormat> parsed = parseOffsetFormat(text, error);
    if (parsed) return *parsed;
    if (!console.terminal()) {
      throw InputConversionError{"cannot interpret the offset format \"" + std::string(trimRight(text)) +
                                 "\": " + error};
    }
    // At a terminal the format is asked again.
    console.blank();
    console.line(" The format \"" + std::string(trimRight(text)) + "\" cannot be used: " + error + ".");
    console.write(padRight(" [e.g.,(2x,i3)]", 33) + ": ");
  }
}

}  // namespace

PithOffsetFile pithOffsetDialogue(Console& console, const std::string& ringWidthFileName,
                                  const FilePithOffsets& inFile) {
  const bool offered = inFile.given > 0;
  console.blank();
  if (offered) {
    console.line(" The ring-width file gives pith offsets (MissingRingsBefore) for " + std::to_string(inFile.given) +
                 " of its " + std::to_string(inFile.offsets.size()) + " series.");
  }
  console.line(" Is there a pith offset file ?");
  console.write(padRight(" [t]rue-[f]alse", 28) + ": ");
  if (!console.trueFalse()) return {};

  const std::string name = askOffsetFileName(console, ringWidthFileName, offered);
  if (offered && trimRight(name).empty()) {
    console.blank();
    console.line(" Pith offsets: MissingRingsBefore of the ring-width file for " + std::to_string(inFile.given) +
                 " series" + (inFile.given < static_cast<int>(inFile.offsets.size()) ? ", 0 for the others." : "."));
    PithOffsetFile read;
    read.offsets = inFile.offsets;
    return read;
  }
  const OffsetFormat format = askOffsetFormat(console);

  TextLines file(std::string(trimRight(name)));
  if (!file.isOpen()) {
    throw FatalStop{{"", " The pith offset file " + std::string(trimRight(name)) + " cannot be opened for reading.",
                     " Program Terminating..."}};
  }
  std::string title;
  file.next(title);
  console.blank();
  console.line(" Reading offset file: " + name);
  console.blank();
  console.line(" Title Line: " + padRight(shownTitle(title), 80));
  PithOffsetFile read;
  read.name = std::string(trimRight(name));
  read.identity = file.identity();
  read.offsets = readOffsets(file, format);
  return read;
}

}  // namespace tamber
