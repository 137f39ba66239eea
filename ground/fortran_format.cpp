#include "ground/fortran_format.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tamber {

std::string fmtI(long long value, int w) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > w) return std::string(w, '*');
  return std::string(w - digits.size(), ' ') + digits;
}

std::string fmtYear(long long year, int w) {
  const std::string digits = std::to_string(year);
  return digits.size() >= static_cast<std::size_t>(w) ? digits : fmtI(year, w);
}

std::string fmtF(double value, int w, int d) {
  if (!std::isfinite(value)) return std::string(w, '*');
  // printf rounds the exact binary value correctly; it never prints an
  // exponent for %f, however large the value.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%#.*f", d, value);
  std::string text(buffer);
  if (static_cast<int>(text.size()) > w) {
    // Drop the optional leading zero of "0.xxx" / "-0.xxx" before giving up.
    std::size_t zero = (text[0] == '-') ? 1 : 0;
    if (text.size() > zero + 1 && text[zero] == '0' && text[zero + 1] == '.') text.erase(zero, 1);
  }
  if (static_cast<int>(text.size()) > w) return std::string(w, '*');
  return std::string(w - text.size(), ' ') + text;
}

std::string fmtFWidened(double value, int w, int d) {
  std::string text = fmtF(value, w, d);
  // At most 40 columns: the largest float written with its decimals fits.
  while (std::isfinite(value) && text.find('*') != std::string::npos && w < 40) text = fmtF(value, ++w, d);
  return text;
}

std::string fmtD(double value, int w, int d) {
  if (!std::isfinite(value) || d < 1) return std::string(w, '*');
  std::string mantissa;
  int exponent = 0;
  bool negative = std::signbit(value) && value != 0.0;
  if (value == 0.0) {
    mantissa = std::string(d, '0');
  } else {
    // %e gives d significant digits as x.xxxe±n; Fortran writes 0.xxxx with
    // the exponent one larger.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", d - 1, std::fabs(value));
    std::string text(buffer);
    std::size_t e = text.find('e');
    mantissa = text.substr(0, 1) + (d > 1 ? text.substr(2, e - 2) : std::string());
    exponent = std::stoi(text.substr(e + 1)) + 1;
  }
  std::string expText;
  int magnitude = std::abs(exponent);
  if (magnitude <= 99) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "D%c%02d", exponent < 0 ? '-' : '+', magnitude);
    expText = buffer;
  } else if (magnitude <= 999) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%c%03d", exponent < 0 ? '-' : '+', magnitude);
    expText = buffer;
  } else {
    return std::string(w, '*');
  }
  std::string text = std::string(negative ? "-" : "") + "0." + mantissa + expText;
  if (static_cast<int>(text.size()) > w) {
    std::size_t zero = negative ? 1 : 0;
    text.erase(zero, 1);  // the leading zero is optional
  }
  if (static_cast<int>(text.size()) > w) return std::string(w, '*');
  return std::string(w - text.size(), ' ') + text;
}

std::string padLeft(std::string_view text, std::size_t w) {
  if (text.size() >= w) return std::string(text.substr(0, w));
  return std::string(w - text.size(), ' ') + std::string(text);
}

std::string padRight(std::string_view text, std::size_t w) {
  if (text.size() >= w) return std::string(text.substr(0, w));
  return std::string(text) + std::string(w - text.size(), ' ');
}

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at text[i], or 1 (an ASCII byte, or a byte that starts no such
// sequence: a byte of another single-byte encoding counts as one column).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t j) { return static_cast<unsigned char>(text[j]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 1;
  }
  if (i + length > text.size()) return 1;
  if (byte(i + 1) < low || byte(i + 1) > high) return 1;
  for (std::size_t j = 2; j < length; ++j) {
    if (byte(i + j) < 0x80 || byte(i + j) > 0xBF) return 1;
  }
  return length;
}

}  // namespace

std::size_t byteOfColumn(std::string_view text, std::size_t column) {
  // Text in ASCII up to the column (every decadal file but a few): a byte a
  // column.
  const std::size_t before = std::min(column > 0 ? column - 1 : 0, text.size());
  unsigned char any = 0;
  for (std::size_t i = 0; i < before; ++i) any |= static_cast<unsigned char>(text[i]);
  if (any < 0x80) return before;
  std::size_t i = 0;
  for (std::size_t c = 1; c < column && i < text.size(); ++c) {
    i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : utf8SequenceLength(text, i);
  }
  return std::min(i, text.size());
}

std::string padColumns(std::string_view text, std::size_t w) {
  const std::size_t end = byteOfColumn(text, w + 1);
  std::string out(text.substr(0, end));
  std::size_t columns = 0;
  for (std::size_t i = 0; i < out.size(); i += utf8SequenceLength(out, i)) ++columns;
  out.append(w - std::min(columns, w), ' ');
  return out;
}

std::string_view trimRight(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::optional<int> readIntField(std::string_view line, std::size_t firstColumn, std::size_t w) {
  std::string_view field;
  if (firstColumn >= 1 && firstColumn - 1 < line.size()) field = line.substr(firstColumn - 1, w);
  bool negative = false;
  bool seenSign = false;
  bool seenDigit = false;
  long long magnitude = 0;
  for (char c : field) {
    if (c == ' ') continue;
    if (c == '+' || c == '-') {
      if (seenSign || seenDigit) return std::nullopt;
      seenSign = true;
      negative = (c == '-');
    } else if (c >= '0' && c <= '9') {
      seenDigit = true;
      magnitude = magnitude * 10 + (c - '0');
      if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  long long value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<float> readRealField(std::string_view line, std::size_t width, int decimals) {
  std::string field;
  for (std::size_t i = 0; i < width && i < line.size(); ++i) {
    if (line[i] != ' ') field += line[i];
  }
  if (field.empty()) return 0.0f;

  // [sign] digits [. digits] [exponent letter [sign] digits]
  std::size_t i = 0;
  std::string mantissa;
  if (field[i] == '+' || field[i] == '-') mantissa += field[i++];
  std::size_t digits = 0;
  bool point = false;
  while (i < field.size() && ((field[i] >= '0' && field[i] <= '9') || (field[i] == '.' && !point))) {
    if (field[i] == '.') {
      point = true;
    } else {
      ++digits;
    }
    mantissa += field[i++];
  }
  if (digits == 0) return std::nullopt;
  long exponent = 0;
  if (i < field.size()) {
    if (field[i] != 'e' && field[i] != 'E' && field[i] != 'd' && field[i] != 'D') return std::nullopt;
    ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    if (i >= field.size()) return std::nullopt;
    for (; i < field.size(); ++i) {
      if (field[i] < '0' || field[i] > '9') return std::nullopt;
      exponent = exponent * 10 + (field[i] - '0');  // at most 5 digits fit the field
    }
    if (negative) exponent = -exponent;
  }
  if (!point) exponent -= decimals;
  // The decimal text rounded once, straight to single precision.
  std::string text = mantissa + "e" + std::to_string(exponent);
  errno = 0;
  char* end = nullptr;
  float value = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value) || (errno == ERANGE && value != 0.0f)) {
    return std::nullopt;
  }
  return value;
}

std::string visibleBytes(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence of a character from U+00A0 on
// that starts `text` (RFC 3629: no overlong forms, no surrogates, nothing
// beyond U+10FFFF); 0 when there is none.
std::size_t printableUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const auto continuation = [&](std::size_t i, unsigned low, unsigned high) { return byte(i) >= low && byte(i) <= high; };
  const unsigned lead = byte(0);
  if (lead == 0xC2) return continuation(1, 0xA0, 0xBF) ? 2 : 0;  // U+0080..U+009F are controls
  if (lead >= 0xC3 && lead <= 0xDF) return continuation(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    return continuation(1, low, high) && continuation(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    return continuation(1, low, high) && continuation(2, 0x80, 0xBF) && continuation(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string visibleText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = printableUtf8(text.substr(i));
    if (n > 0) {
      out += text.substr(i, n);
      i += n;
    } else {
      out += visibleBytes(text.substr(i, 1));
      ++i;
    }
  }
  return out;
}

int nint(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);  // halves away from zero
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

}  // namespace tamber
