/*
 * Compares a text with its saved copy by whole-text equality first, and walks the lines only to
 * say where unequal texts part.
 */
#include "support/transcript.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ground/fortran_format.h"
#include "support/run_tamber.h"

namespace tamber::testing {

std::string firstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  std::istringstream e(expected), a(actual);
  std::string le, la;
  int lineNo = 0;
  for (;;) {
    ++lineNo;
    bool he = static_cast<bool>(std::getline(e, le));
    bool ha = static_cast<bool>(std::getline(a, la));
    if (!he && !ha) return "texts differ only in their final line end";
    if (!he || !ha || le != la) {
      return "line " + std::to_string(lineNo) + "\n  expected: " + (he ? "[" + visibleBytes(le) + "]" : "<end>") +
             "\n  actual:   " + (ha ? "[" + visibleBytes(la) + "]" : "<end>");
    }
  }
}

::testing::AssertionResult matchesFixture(const std::string& actual, const std::filesystem::path& fixture) {
  // Tested before the existence check so that a missing fixture can be created; any value counts,
  // even an empty one.
  if (std::getenv("TAMBER_UPDATE_FIXTURES") != nullptr) {
    std::filesystem::create_directories(fixture.parent_path());
    std::ofstream f(fixture, std::ios::binary);
    f << actual;
    return ::testing::AssertionSuccess() << "fixture written";
  }
  if (!std::filesystem::exists(fixture)) {
    return ::testing::AssertionFailure() << "missing fixture " << fixture.string()
                                         << " (run with TAMBER_UPDATE_FIXTURES=1 to create it after review)";
  }
  std::string expected = readFile(fixture);
  std::string diff = firstDifference(expected, actual);
  // Empty means equal, as firstDifference returns some text for every unequal pair.
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "differs from " << fixture.filename().string() << " at " << diff;
}

std::string lines(std::initializer_list<std::string> items) {
  std::string out;
  for (const auto& s : items) out += s + "\n";
  return out;
}

}  // namespace tamber::testing
