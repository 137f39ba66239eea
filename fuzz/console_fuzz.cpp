// Fuzz target: the console's answer kinds over arbitrary answer bytes.
//
// Input: the first line is a script, one byte per question (the byte picks
// the answer kind and its width); the rest is standard input. The script is
// repeated until the answers run out, which must end every kind of question
// with EndOfInput; an unreadable answer where there is no recovery ends it
// with InputConversionError. Checked on the way: a text answer has exactly
// the length asked for, an answer line is kept to its limit, and a real read
// from an answer is finite.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "discard_stream.h"
#include "ground/console.h"
#include "ground/program_exit.h"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "console_fuzz: %s\n", what);
  std::abort();
}

void ask(tamber::Console& c, std::uint8_t code) {
  const int kind = code % 12;
  const int parameter = code / 12;  // 0..21
  switch (kind) {
    case 0:
      if (c.readLine().size() > tamber::Console::kMaxAnswerColumns) finding("answer line kept beyond its limit");
      break;
    case 1: {
      const std::size_t length = static_cast<std::size_t>(parameter) * 4;  // 0..84
      if (c.text(length).size() != length) finding("text answer of the wrong length");
      break;
    }
    case 2:
      c.letter();
      break;
    case 3: {
      char letter = c.freeLetter();
      if (letter == '\t') finding("free-form letter is a tab");
      break;
    }
    case 4:
      c.fixedInt(1 + parameter % 4);
      break;
    case 5:
      c.fixedIntOrStop(1 + parameter % 4);
      break;
    case 6:
      c.freeInt();
      break;
    case 7:
      c.freeIntOrStop();
      break;
    case 8: {
      std::optional<double> value = c.freeReal();
      if (value && !std::isfinite(*value)) finding("free-form real is not finite");
      break;
    }
    case 9:
      if (!std::isfinite(c.freeRealOrStop())) finding("free-form real is not finite");
      break;
    case 10:
      c.trueFalse();
      break;
    case 11:
      if (parameter % 2 == 0) {
        c.returnPause("             Hit RETURN to continue : ");
      } else {
        c.noticeWait(" Hit RETURN and try again.");
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t lineEnd = input.find('\n');
  std::string script(input.substr(0, lineEnd));
  if (script.empty()) script = std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b", 12);
  std::istringstream answers(std::string(lineEnd == std::string_view::npos ? std::string_view()
                                                                           : input.substr(lineEnd + 1)));
  tamber::fuzz::DiscardStream screen;
  tamber::Console console(answers, screen);

  // Every question reads at least one line, so the answers run out after at
  // most one question per line (and one more).
  const long lines = static_cast<long>(std::count(input.begin(), input.end(), '\n'));
  for (long asked = 0;; ++asked) {
    if (asked > lines + 1) finding("more questions answered than there are answer lines");
    try {
      ask(console, static_cast<std::uint8_t>(script[static_cast<std::size_t>(asked) % script.size()]));
    } catch (const tamber::InputConversionError&) {
    } catch (const tamber::EndOfInput&) {
      break;
    }
  }
  return 0;
}
