#include "detrend/signal_free.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ground/console.h"
#include "ground/fortran_format.h"
#include "ground/output_files.h"

namespace tamber {

namespace {

constexpr const char* kSignalFreeFileName = "TamberSFRCS_out";
constexpr const char* kRcsFileName = "TamberRCS_out";

// The sums of the indices by year into their means.
void averageByYear(IndexChronology& chron) {
  for (std::size_t t = 0; t < chron.value.size(); ++t) {
    if (chron.depth[t] > 0) chron.value[t] /= chron.depth[t];
  }
}

// A change with 5 decimals, without the blanks of its field.
std::string fixed5(double value) {
  const std::string field = fmtF(value, 24, 5);
  return field.substr(std::min(field.find_first_not_of(' '), field.size()));
}

// The last curve in the layout of the RCS curve file; true when written.
bool saveSignalFreeCurve(Console& c, const ProtectedFiles& protectedFiles, const RegionalCurve& rc,
                         const std::string& inputFileName) {
  return saveCurveFile(c, protectedFiles, kSignalFreeFileName, "signal-free RCS", rc, inputFileName);
}

// A chronology of zeros over the dataset's first to last year.
IndexChronology emptyChronology(const RingWidthDataset& raw) {
  IndexChronology chron;
  int firstYear = 0, lastYear = -1;
  bool any = false;
  for (int i = 0; i < raw.seriesCount; ++i) {
    const SeriesRecord& s = raw.series[i];
    if (s.length <= 0) continue;
    firstYear = any ? std::min(firstYear, s.firstYear) : s.firstYear;
    lastYear = any ? std::max(lastYear, s.firstYear + s.length - 1) : s.firstYear + s.length - 1;
    any = true;
  }
  chron.firstYear = firstYear;
  const std::size_t years = any ? static_cast<std::size_t>(lastYear - firstYear + 1) : 0;
  chron.value.assign(years, 0.0);
  chron.depth.assign(years, 0);
  return chron;
}

}  // namespace

void scaleToMeanOne(IndexChronology& chron) {
  double sum = 0.0;
  int years = 0;
  for (std::size_t t = 0; t < chron.value.size(); ++t) {
    if (chron.depth[t] == 0) continue;
    sum += chron.value[t];
    ++years;
  }
  if (years == 0 || !(sum > 0.0)) return;
  const double mean = sum / years;
  for (double& value : chron.value) value /= mean;
}

RegionalCurve signalFreeMeanByAge(const RingWidthDataset& raw, const std::vector<double>& chronology,
                                  const std::vector<int>& depth, int firstYear, const RegionalCurve& like) {
  RegionalCurve rc;
  rc.minAge = like.minAge;
  rc.maxAge = like.maxAge;
  rc.nAges = like.nAges;
  std::vector<double> sum(static_cast<std::size_t>(rc.nAges), 0.0);
  std::vector<int> count(static_cast<std::size_t>(rc.nAges), 0);
  for (int i = 0; i < raw.seriesCount; ++i) {
    const SeriesRecord& s = raw.series[i];
    for (int k = 1; k <= s.length; ++k) {
      if (!raw.measured(i, k)) continue;  // a missing ring counts for nothing
      double width = static_cast<double>(raw.value(i, k)) / static_cast<double>(s.scale);
      const long long t = static_cast<long long>(s.firstYear) + k - 1 - firstYear;
      if (t >= 0 && t < static_cast<long long>(chronology.size())) {
        const std::size_t year = static_cast<std::size_t>(t);
        // With one ring in its year the chronology is that ring's own index,
        // and dividing by it would put the ring on the curve: it stays as it is.
        if (depth[year] > 1 && chronology[year] > 0.0) width /= chronology[year];
      }
      const std::size_t a = static_cast<std::size_t>(s.firstAge + k - 1 - rc.minAge);
      sum[a] += width;
      ++count[a];
    }
  }
  rc.mean.assign(static_cast<std::size_t>(rc.nAges), 0.0f);
  for (std::size_t a = 0; a < rc.mean.size(); ++a) {
    if (count[a] > 0) rc.mean[a] = static_cast<float>(sum[a] / count[a]);
  }
  return rc;
}

namespace {

// The mean by year of the rings' indices against `rc`, without keeping the
// indices: one pass over the store, as standardise makes.
IndexChronology chronologyAgainst(const RingWidthDataset& raw, const RegionalCurve& rc, const IndexChronology& like,
                                  StandardisationReport& report) {
  IndexChronology chron;
  chron.firstYear = like.firstYear;
  chron.value.assign(like.value.size(), 0.0);
  chron.depth.assign(like.depth.size(), 0);
  report = forEachIndex(raw, rc, [&](std::size_t, int i, int k, double x) {
    if (std::isnan(x)) return;  // a ring without curve counts nowhere
    const std::size_t t = static_cast<std::size_t>(raw.series[i].firstYear + k - 1 - chron.firstYear);
    chron.value[t] += x;
    ++chron.depth[t];
  });
  averageByYear(chron);
  return chron;
}

// The largest measured ring width at every age of `like` (0 where there is
// none; widths are never negative).
std::vector<double> largestWidthByAge(const RingWidthDataset& raw, const RegionalCurve& like) {
  std::vector<double> largest(static_cast<std::size_t>(like.nAges), 0.0);
  for (int i = 0; i < raw.seriesCount; ++i) {
    const SeriesRecord& s = raw.series[i];
    for (int k = 1; k <= s.length; ++k) {
      if (!raw.measured(i, k)) continue;
      const double width = static_cast<double>(raw.value(i, k)) / static_cast<double>(s.scale);
      double& at = largest[static_cast<std::size_t>(s.firstAge + k - 1 - like.minAge)];
      at = std::max(at, width);
    }
  }
  return largest;
}

// The largest change of an index between the curves `before` and `after`.
// A ring of width w at age a has the index w / curve(a) (0 without curve),
// so its change is w times the same factor for every ring of that age, and
// the widest ring of each age has the largest.
double largestIndexChange(const std::vector<double>& largestWidth, const std::vector<float>& before,
                          const std::vector<float>& after) {
  double change = 0.0;
  for (std::size_t a = 0; a < largestWidth.size(); ++a) {
    const double w = largestWidth[a];
    const double old = before[a] > 0.0f ? w / static_cast<double>(before[a]) : 0.0;
    const double now = after[a] > 0.0f ? w / static_cast<double>(after[a]) : 0.0;
    change = std::max(change, std::abs(now - old));
  }
  return change;
}

}  // namespace

SignalFreeResult signalFreeRcs(const RingWidthDataset& raw, const RegionalCurve& first, int bandwidth,
                               int maxIterations, double tolerance) {
  SignalFreeResult result;
  result.curve = first;
  // Each iteration reads the rings twice, as one RCS pass does: once for the
  // signal-free mean by age, once for the chronology of the indices against
  // the new curve. The indices themselves are formed once, at the end.
  const std::vector<double> largestWidth = largestWidthByAge(raw, first);
  StandardisationReport report;
  IndexChronology chron = chronologyAgainst(raw, first, emptyChronology(raw), report);
  for (int iteration = 2; iteration <= maxIterations; ++iteration) {
    scaleToMeanOne(chron);
    RegionalCurve rc = signalFreeMeanByAge(raw, chron.value, chron.depth, chron.firstYear, first);
    rc.curve = fitCurveToMean(rc.mean, bandwidth).curve;
    const double change = largestIndexChange(largestWidth, result.curve.curve, rc.curve);
    chron = chronologyAgainst(raw, rc, chron, report);
    result.largestChange.push_back(change);
    result.curve = std::move(rc);
    result.iterations = iteration;
    if (change < tolerance) {
      result.converged = true;
      break;
    }
  }
  result.indices = indicesAgainst(raw, result.curve);
  return result;
}

std::vector<std::string> signalFreeLines(const SignalFreeResult& result, int maxIterations) {
  std::vector<std::string> lines{"Signal-free RCS iteration  1: the RCS indices of the ring widths"};
  for (std::size_t n = 0; n < result.largestChange.size(); ++n) {
    lines.push_back("Signal-free RCS iteration " + fmtI(static_cast<long long>(n) + 2, 2) +
                    ": largest index change " + fixed5(result.largestChange[n]));
  }
  if (result.converged) {
    lines.push_back("Signal-free RCS converged after " + std::to_string(result.iterations) + " iterations.");
  } else {
    const double last = result.largestChange.empty() ? 0.0 : result.largestChange.back();
    lines.push_back("Signal-free RCS did not converge in " + std::to_string(maxIterations) +
                    " iterations (largest change " + fixed5(last) + "); the last indices are kept.");
  }
  return lines;
}

SeriesPlotExtras signalFreeIndexPlot(const RcsState& state) {
  SeriesPlotExtras extras = rcsIndexPlot(state);
  extras.note = "Signal-free RCS, " + curveBandwidthText(state.jdt, state.bandwidth);
  return extras;
}

void signalFreeRcsStandardisation(const Session& session, SeriesPlotState& plots, RingWidthDataset& d,
                                  RcsState& state) {
  Console& c = session.console;
  const RegionalCurveChoice choice = chooseRegionalCurve(session, plots, d, state);
  SignalFreeResult result = signalFreeRcs(d, state.curve, choice.bandwidth);

  const std::vector<std::string> lines = signalFreeLines(result);
  c.blank();
  for (const std::string& text : lines) c.menuLine(text);
  session.report << "\n Signal-free regional curve standardisation (Melvin & Briffa 2008), bandwidth "
                 << choice.bandwidth << " years\n";
  for (const std::string& text : lines) session.report << " " << text << "\n";

  if (choice.saveAsked && saveSignalFreeCurve(c, session.protectedFiles, result.curve, session.inputFileName) &&
      choice.saved) {
    c.menuLine(std::string(kRcsFileName) + " holds the first curve, from the ring widths;");
    c.menuLine(std::string(kSignalFreeFileName) + " holds the last, from the signal-free widths.");
  }

  showLines(c, standardisationNotice(result.indices.report));
  storeIndices(d, result.indices);
  state.curve = std::move(result.curve);
  state.indices = std::move(result.indices.index);
  plotseries(session, plots, d, signalFreeIndexPlot(state), kSeriesByAgeOption);
}

}  // namespace tamber
