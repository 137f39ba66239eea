#pragma once
// Loading a ring-width file given as text, for the reader's tests: the text
// is written to a scratch folder and read by the loader, as the program
// reads a file.
#include <string>
#include <vector>

#include "dataset/loader.h"
#include "support/run_tamber.h"

namespace tamber::testing {

inline RingWidthDataset loadText(const std::string& contents, const std::vector<int>& offsets = {},
                                 AnalysisVariable variable = AnalysisVariable::Raw) {
  ScratchDir dir;
  RingWidthDataset d;
  loadDataset(dir.write("data.rwl", contents).string(), offsets, variable, nullptr, d);
  return d;
}

// A dataset loaded from text with what the load reported: the reader's
// notes, the other formats' notes and the format read.
struct LoadedText : RingWidthDataset {
  ReadNotes notes;
  FormatNotes formats;
  RingFormat format = RingFormat::Decadal;
  int pithOffsetsInFile = 0;
};

inline LoadedText loadWithReport(const std::string& contents, const std::vector<int>& offsets = {},
                                 AnalysisVariable variable = AnalysisVariable::Raw) {
  ScratchDir dir;
  LoadedText d;
  LoadReport report = loadDataset(dir.write("data.rwl", contents).string(), offsets, variable, nullptr, d);
  d.notes = std::move(report.notes);
  d.formats = std::move(report.formats);
  d.format = report.format;
  d.pithOffsetsInFile = report.pithOffsetsInFile;
  return d;
}

// The stored integers of series i (0-based), in order.
inline std::vector<int> storedValues(const RingWidthDataset& d, int i) {
  std::vector<int> out;
  for (int k = 1; k <= d.series[static_cast<std::size_t>(i)].length; ++k) out.push_back(d.value(i, k));
  return out;
}

}  // namespace tamber::testing
