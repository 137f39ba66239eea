#pragma once
// Fortran-style fixed fields for everything Tamber prints or writes to its
// files, and the fixed-column integer field it reads.
//
// Every field is measured first and written second; a value that does not fit
// its w columns is written as w asterisks (Fortran 2008, 13.7.2.1).
// Fixed-point output (Fw.d) rounds the exact binary value to nearest with ties
// to even, as C's printf does; conversions to whole numbers elsewhere in the
// program go through nint(), which rounds halves away from zero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamber {

// Iw: the integer right-justified in w columns.
std::string fmtI(long long value, int w);

// A year right-justified in w columns, or in as many more columns as it
// needs: a year is never written as asterisks (years BC are negative, and
// -6000 takes five columns).
std::string fmtYear(long long year, int w);

// Fw.d: fixed point, d digits after the point, right-justified in w columns.
// The leading zero of a magnitude below 1 is dropped when only it does not fit
// (F4.3 of 0.5 is ".500"). A negative value that rounds to zero keeps its sign.
std::string fmtF(double value, int w, int d);

// Fw.d for a year or an axis limit in years: as fmtF, but a finite value
// that needs more than w columns takes them (-3264 in F5.0 is "-3264.")
// instead of w asterisks.
std::string fmtFWidened(double value, int w, int d);

// Dw.d: the exponent form 0.ddddD+ee with d digits in the mantissa; a
// three-digit exponent drops the letter (0.15-299), as Fortran does.
std::string fmtD(double value, int w, int d);

// Right-justify or left-justify text in a field of w characters; text longer
// than w is cut to its first w characters.
std::string padLeft(std::string_view text, std::size_t w);
std::string padRight(std::string_view text, std::size_t w);

// Columns of a line of text as a reader of the file sees them: a
// well-formed UTF-8 sequence (a letter outside ASCII, such as an accented
// letter in a series id) takes one column; every other byte takes one.
// byteOfColumn gives the index of the first byte of 1-based column `column`,
// or text.size() when the text has fewer columns.
std::size_t byteOfColumn(std::string_view text, std::size_t column);
// The text padded with blanks, or cut, to w such columns.
std::string padColumns(std::string_view text, std::size_t w);

// The text without trailing blanks.
std::string_view trimRight(std::string_view text);

// Reads an integer from the first w columns of a line (Iw input with blanks
// ignored): blanks anywhere in the field are skipped, one leading sign is
// allowed, a field beyond the end of the line counts as blanks, and an
// all-blank field is 0. Anything else (a letter, a second sign, a tab or other
// control character, an overflow) makes the field unreadable: nullopt.
std::optional<int> readIntField(std::string_view line, std::size_t firstColumn, std::size_t w);

// Reads a real from the first `width` columns of `line` the way a Fortran
// Fw.d edit descriptor does: blanks are ignored (an all-blank field is 0); a
// number written without a decimal point has its last `decimals` digits as
// the fraction (45 with d = 2 is 0.45), one written with a point is taken as
// written (45. is 45); an exponent (E or D, optional sign) may follow.
// nullopt when the field is not such a number or is out of the real range.
std::optional<float> readRealField(std::string_view line, std::size_t width, int decimals);

// The text with control characters and bytes outside ASCII written as \xNN,
// for messages that show what was found in an answer or a file.
std::string visibleBytes(std::string_view text);
// The same for names (series ids), which may be written in any language:
// well-formed UTF-8 characters from U+00A0 on stay as they are; control
// characters (C1 ones too) and bytes that are no such character are written
// as \xNN.
std::string visibleText(std::string_view text);

// Rounds to the nearest whole number, halves away from zero (Fortran NINT).
// Values beyond the 32-bit range saturate.
int nint(double value);

}  // namespace tamber
