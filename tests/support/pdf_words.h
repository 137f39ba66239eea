#pragma once
// The words of a PDF file and where they stand, as poppler's
// `pdftotext -bbox` reports them (poppler-utils, which scripts/install-deps
// installs): the page's size and every word's box, in points from the top
// left corner.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace tamber::testing {

struct PdfWord {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::string text;
  double height() const { return bottom - top; }
};

struct PdfPage {
  double width = 0, height = 0;  // points; 0 when the file could not be read
  std::vector<PdfWord> words;
};

// Whether pdftotext can be run: the tests that read PDF files skip without it.
inline bool pdftotextInstalled() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }
inline constexpr const char* kNoPdftotext =
    "pdftotext is not installed: it is in Debian's poppler-utils, which scripts/install-deps installs";

inline PdfPage pdfWords(const std::string& path) {
  PdfPage page;
  const std::string command = "pdftotext -bbox '" + path + "' - 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return page;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  std::smatch m;
  static const std::regex kPage(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re");
  if (std::regex_search(out, m, kPage)) {
    page.width = std::stod(m[1]);
    page.height = std::stod(m[2]);
  }
  static const std::regex kWord(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kWord); it != std::sregex_iterator(); ++it) {
    page.words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                          (*it)[5]});
  }
  return page;
}

}  // namespace tamber::testing
