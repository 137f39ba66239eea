/*
 * Brings the splines and dot clouds of several age classes to a common scale: each is shifted by
 * its own mean over a period of years the classes share and, on request, divided by its standard
 * deviation there. tamberplot3 drives the work: it checks capacities, finds the shared period,
 * lets the user replace it, asks for the method, then handles the classes one by one. The
 * calculations return result records, separate formatters turn these into screen and report lines,
 * and the dialogue code prints them. Values are overwritten in place and the originals are not
 * kept, so going back needs a rebuild of the clouds.
 */
#include "clouds/normalise.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "ground/fortran_format.h"
#include "ground/mac_roman.h"
#include "ground/program_exit.h"

namespace tamber {

namespace {

// The tolerance, in years, with which class years are compared with the
// period. Single precision, as every year here is.
constexpr float kYearTolerance = 0.1f;

// A year rounded to the nearest whole year, in 4 columns or as many more as
// it needs.
std::string year4(float year) { return fmtYear(nint(year), 4); }

// The stop of tamberplot3's entry checks: the message (1 blank, blank line
// before), an optional second line, and the RETURN pause.
[[noreturn]] void entryStop(const std::string& message, bool callProgrammer) {
  // The stop is thrown, not carried out here: the message, prompt and kind of wait travel in the
  // exception to whoever catches it. The empty strings are the blank lines around the message.
  FatalStop stop;
  stop.lines = {"", " " + message};
  if (callProgrammer) stop.lines.push_back(" This should not happen. Call the nearest programmer.");
  stop.lines.push_back("");
  stop.wait = FatalStop::Wait::ReturnPause;
  stop.waitText = " Hit RETURN to Terminate program : ";
  throw stop;
}

// The stop of amstd: the message (13 blanks, blank line before) and the
// RETURN pause.
[[noreturn]] void amstdStop(const std::string& message) {
  throw FatalStop{{"", kMenuIndent + message, ""}, FatalStop::Wait::ReturnPause, " Hit RETURN to terminate "};
}

// The capacity checks made on entry.
void checkCapacities(int classCount, const std::vector<DotCloud>& clouds, const std::vector<CloudSpline>& splines,
                     const NormCapacities& cap) {
  // The order matters: once mxnc is known to equal kMaxClasses, the next message can print
  // kMaxClasses as the limit that was exceeded.
  if (cap.mxnc != kMaxClasses) {
    entryStop(std::string("In tamberplot3 mxnc ") + macroman::kNotEqual + " mxclass", false);
  }
  if (classCount > cap.mxnc) {
    entryStop("In tamberplot3 classnum is > mxnc: " + fmtI(classCount, 4) + fmtI(kMaxClasses, 4), true);
  }
  // These asserts vanish in release builds, so the caller must pass at least classCount clouds and
  // splines; the loops below index them without a further check.
  assert(clouds.size() >= static_cast<std::size_t>(classCount));
  assert(splines.size() >= static_cast<std::size_t>(classCount));
  // Dot counts of all classes are checked before any spline count, so too many dots in class 2 are
  // reported ahead of too many spline values in class 1.
  for (int k = 1; k <= classCount; ++k) {
    int num = clouds[k - 1].dotCount();
    if (num > cap.mxn) {
      entryStop("in tamberplot3 num[" + fmtI(k, 4) + "] is > mxn: " + fmtI(num, 4) + fmtI(cap.mxn, 4), true);
    }
  }
  for (int k = 1; k <= classCount; ++k) {
    int nps = splines[k - 1].ns();
    if (nps > cap.mxn) {
      entryStop("in tamberplot3 nps[" + fmtI(k, 4) + "] is > mxn: " + fmtI(nps, 4) + fmtI(cap.mxn, 4), true);
    }
  }
}

// A menu line: 13 blanks and the text.
std::string menuLine(const std::string& text) { return kMenuIndent + text; }

}  // namespace

// ---------------------------------------------------------------- engine

void amstd(int lmax, int l, std::span<float> x, float& mean, float& stdDev, int iop) {
  // The digit iop selects the steps: 1 mean, 2 standard deviation about the mean passed in, 3
  // both, 4 standardise with the mean and deviation passed in, 5 mean then standardise with the
  // deviation passed in, 6 deviation about the mean passed in then standardise, 7 all three. So
  // `mean` and `stdDev` are inputs or outputs depending on iop.
  if (l > lmax || l > static_cast<int>(x.size())) {
    amstdStop("In amstd l > lmax:" + fmtI(l, 5) + fmtI(lmax, 5));
  }
  if (l < 1) amstdStop(std::string("In amstd l ") + macroman::kRightQuote + " 0:" + fmtI(l, 5));
  if (iop < 1 || iop > 7) amstdStop("In amstds iop is not in [1,7]: " + fmtI(iop, 5));
  const bool wantsStd = iop == 2 || iop == 3 || iop == 6 || iop == 7;
  // One value would make the divisor l - 1 below zero-valued, so a standard deviation needs at
  // least two.
  if (l == 1 && wantsStd) amstdStop("In amstds l = 1 and you want an std??");

  const bool computesMean = iop == 1 || iop == 3 || iop == 5 || iop == 7;
  const bool standardises = iop >= 4;

  // For iop 2 and 6 this is the caller's mean in single precision. When the mean is computed here,
  // the deviations use the unrounded double instead, and only the returned value is narrowed.
  double dmean = static_cast<double>(mean);
  if (computesMean) {
    double sum = 0.0;
    for (int i = 0; i < l; ++i) sum += static_cast<double>(x[i]);
    dmean = sum / static_cast<double>(l);
    mean = static_cast<float>(dmean);
  }
  if (wantsStd) {
    double sum = 0.0;
    for (int i = 0; i < l; ++i) {
      double deviation = static_cast<double>(x[i]) - dmean;
      sum += deviation * deviation;
    }
    // The divisor is l - 1, the sample form: for 1, 2, 3 the mean is 2, the squared deviations add
    // up to 2, and the result is sqrt(2 / 2) = 1.
    stdDev = static_cast<float>(std::sqrt(sum / static_cast<double>(l - 1)));
  }
  if (standardises) {
    // Overwrites the caller's values, the one step of this function that changes x.
    for (int i = 0; i < l; ++i) x[i] = (x[i] - mean) / stdDev;
  }
}

// The common period runs from the latest first year to the earliest last year, the full span from
// the earliest first to the latest last. Splines 1900..1980 and 1920..1990 give 1920..1980 within
// 1900..1990. Splines that do not overlap give a reversed period: 1900..1940 and 1950..1990 yield
// 1950..1940, which is kept as it is for acceptablePeriod to judge.
std::optional<CommonPeriod> findCommonPeriod(int classCount, const std::vector<CloudSpline>& splines) {
  assert(splines.size() >= static_cast<std::size_t>(std::max(classCount, 0)));
  std::optional<CommonPeriod> found;
  for (int k = 1; k <= classCount; ++k) {
    const CloudSpline& s = splines[k - 1];
    // An empty spline has no first or last year to read, so it is passed over and does not narrow
    // the period. If all are empty the result stays without a value.
    if (s.ns() == 0) continue;
    const float first = s.firstYear();
    const float last = s.lastYear();
    if (!found) {
      found.emplace();
      found->spanFirst = found->cpFirst = first;
      found->spanLast = found->cpLast = last;
      continue;
    }
    CommonPeriod& period = *found;
    if (first < period.spanFirst) period.spanFirst = first;
    if (first > period.cpFirst) period.cpFirst = first;
    if (last > period.spanLast) period.spanLast = last;
    if (last < period.cpLast) period.cpLast = last;
  }
  return found;
}

// A period of one year (difference 0) is accepted, while a gap such as 1950..1940 gives -10 and is
// not. The tolerance only absorbs small rounding differences between equal years.
bool acceptablePeriod(const CommonPeriod& p) { return p.cpLast - p.cpFirst >= -kYearTolerance; }

float wholeYear(double typed) { return static_cast<float>(nint(typed)); }

// Together with checkUserLastYear this makes the user's period meet every spline that has values:
// it must start no later than the earliest last year and end no earlier than the latest first
// year. With the gap 1950..1940, the first year must be at most 1940 and the last at least 1950,
// so the period has to bridge the gap.
PeriodRefusal checkUserFirstYear(const CommonPeriod& p, float first) {
  return first > p.cpLast ? PeriodRefusal::FirstAfterCommonLast : PeriodRefusal::None;
}

PeriodRefusal checkUserLastYear(const CommonPeriod& p, float last) {
  return last < p.cpFirst ? PeriodRefusal::LastBeforeCommonFirst : PeriodRefusal::None;
}

// Covers what the two single-year checks leave open: both ends must lie in the full span and be in
// order. The first rule broken is the one reported; equal years pass.
PeriodRefusal checkUserPeriod(const CommonPeriod& p, float first, float last) {
  if (first < p.spanFirst) return PeriodRefusal::FirstBeforeSpan;
  if (first > last) return PeriodRefusal::FirstAfterLast;
  if (last > p.spanLast) return PeriodRefusal::LastAfterSpan;
  return PeriodRefusal::None;
}

// The full span is carried over from the computed period, since only the common years are
// replaced.
CommonPeriod withUserPeriod(const CommonPeriod& computed, float first, float last) {
  CommonPeriod p = computed;
  p.cpFirst = first;
  p.cpLast = last;
  p.userDefined = true;
  return p;
}

// Subtracts the mean of `period` from all of `values`, and for method 2 also divides them by the
// standard deviation of `period`. `period` must not share storage with `values`: the deviation is
// taken after `values` has been shifted, about the original mean. With period 1, 2, 3 (mean 2,
// deviation 1), the values 1, 2, 3, 5 become -1, 0, 1, 3. An empty period ends in amstd's fatal
// stop.
Anomalies toAnomalies(int method, std::span<float> period, std::span<float> values, int mxn) {
  Anomalies a;
  a.periodCount = static_cast<int>(period.size());
  amstd(mxn, a.periodCount, period, a.mean, a.stdDev, 1);
  for (float& v : values) v -= a.mean;
  if (method != 2) return a;

  // Tested here because amstd would stop the program for a single value. On this return, and on
  // the one for a zero deviation, `values` has already lost its mean but is not scaled.
  if (a.periodCount < 2) {
    a.scaling = Anomalies::Scaling::TooFewValues;
    return a;
  }
  // With iop 2, amstd reads a.mean as input, so the call with iop 1 above has to come first.
  amstd(mxn, a.periodCount, period, a.mean, a.stdDev, 2);
  if (a.stdDev == 0.0f) {
    // All period values equal: there is nothing to scale by.
    a.scaling = Anomalies::Scaling::ZeroStdDev;
    return a;
  }
  for (float& v : values) v /= a.stdDev;
  a.scaling = Anomalies::Scaling::Scaled;
  return a;
}

// Translates how far normaliseClass got into what may be drawn. Trouble with the spline removes
// the whole class, because its cloud was then never normalised; trouble with the cloud alone still
// leaves a usable spline.
NormStatus ClassNormalisation::status() const {
  switch (end) {
    case End::Normalised:
      return NormStatus::Normalised;
    case End::NoCloudDots:
    case End::CloudNotScaled:
      return NormStatus::CloudLeftOut;
    case End::SplineOutside:
    case End::PositionsReversed:
    case End::SplineNotScaled:
      break;
  }
  return NormStatus::ClassLeftOut;
}

// Normalises the spline first and the cloud second, each by its own statistics, and stops at the
// first obstacle, recorded in `end`. An early return can leave the class partly changed: after
// SplineNotScaled the spline has lost its mean while the dots are untouched. `work` is a scratch
// buffer whose old contents do not matter; passing the same one for each class reuses its storage.
ClassNormalisation normaliseClass(const CommonPeriod& p, DotCloud& cloud, CloudSpline& spline,
                                  std::vector<float>& work, int mxn) {
  using End = ClassNormalisation::End;
  ClassNormalisation result;
  // Widening the period by the tolerance keeps a spline that starts or ends on a boundary year
  // from being judged outside because of rounding.
  const float lo = p.cpFirst - kYearTolerance;
  const float hi = p.cpLast + kYearTolerance;
  const int ns = spline.ns();

  // A spline entirely before or after the period (or without values).
  result.startsAfter = ns > 0 && spline.firstYear() > hi;
  // The test for ns == 0 must come first, since an empty spline has no last year to ask for.
  const bool endsBefore = ns == 0 || spline.lastYear() < lo;
  if (result.startsAfter || endsBefore) {
    result.end = End::SplineOutside;
    return result;
  }
  const float y1 = spline.firstYear();
  const float yl = spline.lastYear();

  // The positions of the period in the class's per-year values.
  result.j1 = y1 > lo ? 1 : nint(p.cpFirst - y1) + 1;
  // Both positions count from 1 and rely on the spline having one value per calendar year. For a
  // spline 1900..1980 (81 values) and the period 1920..1960, j1 = 20 + 1 = 21 and j2 = 81 - 20 =
  // 61, so 41 values are used. A spline that starts or ends inside the period contributes from its
  // first or up to its last value.
  result.j2 = yl < hi ? ns : ns - nint(yl - p.cpLast);
  if (result.j2 < result.j1) {
    result.end = End::PositionsReversed;
    return result;
  }

  // The spline over the period positions. The period values are copied
  // first: the standard deviation is taken of them about their mean.
  work.assign(spline.splineValue.begin() + (result.j1 - 1), spline.splineValue.begin() + result.j2);
  // The statistics come from the copied period values, but the whole spline is shifted and scaled,
  // including the years outside the period.
  result.spline = toAnomalies(p.method, work, spline.splineValue, mxn);
  if (!result.spline.complete()) {
    result.end = End::SplineNotScaled;
    return result;
  }

  // The cloud over its dots strictly inside the period (the end years
  // excluded).
  work.clear();
  // Excluding both end years means that a one-year period, such as 1950..1950, holds no dots, and
  // the cloud is left out even though its spline may be normalised.
  for (int i = 1; i <= cloud.dotCount(); ++i) {
    float year = cloud.year(i);
    if (year > p.cpFirst && year < p.cpLast) work.push_back(cloud.value(i));
  }
  result.cloudPeriodDots = static_cast<int>(work.size());
  // Returning here keeps an empty list from reaching amstd, which would stop the program. The dots
  // keep their original values.
  if (work.empty()) {
    result.end = End::NoCloudDots;
    return result;
  }
  result.cloud = toAnomalies(p.method, work, cloud.dotValue, mxn);
  // A cloud that could not be scaled has still had its mean removed; the status is what keeps its
  // dots out of the picture.
  result.end = result.cloud.complete() ? End::Normalised : End::CloudNotScaled;
  return result;
}

// ------------------------------------------------------------- formatter

namespace {

// The two halves of a class, the spline and the cloud, differ only in their
// words and report names.
struct Half {
  const char* noun;      // "spline" or "cloud"
  const char* meanName;  // report name of the period mean
  const char* stdName;   // report name of the period standard deviation
  const char* leftOut;   // the notice's last line when the half cannot be scaled
};
// The closing words differ because a spline that cannot be scaled takes the whole class with it, a
// cloud only its dots.
constexpr Half kSplineHalf{"spline", "ysmu", "yssd", "this age class will not be plotted."};
constexpr Half kCloudHalf{"cloud", "ycmu", "ycsd", "this cloud will not be plotted."};

// Lines that go to the screen and into the report alike.
void both(ClassNormalisationLines& out, const std::string& line) {
  out.screen.push_back(line);
  out.report.push_back(line);
}

// " index=    k name= value" in the report.
std::string statisticLine(int k, const char* name, float value) {
  return " index= " + fmtI(k, 4) + " " + name + "= " + fmtF(value, 8, 5);
}

// The lines of one half: its mean, then for method 2 its standard deviation
// or the notice of why it has none to scale by.
void halfLines(ClassNormalisationLines& out, int k, const Half& half, const Anomalies& a) {
  // The mean is reported even when scaling fails, since toAnomalies computes it before it looks
  // for a deviation.
  out.report.push_back(statisticLine(k, half.meanName, a.mean));
  auto notice = [&](const std::string& first, const char* second) {
    both(out, "");
    both(out, menuLine(std::string(half.noun) + " " + fmtI(k, 4) + first));
    both(out, menuLine(second));
    both(out, menuLine(half.leftOut));
  };
  // Returns before the deviation line because toAnomalies gave up before computing one. A zero
  // deviation, in contrast, was computed, so its notice comes after that line.
  if (a.scaling == Anomalies::Scaling::TooFewValues) {
    notice(" has too few points in the common period", "for a standard deviation to be computed.");
    return;
  }
  if (a.hasStdDev()) out.report.push_back(statisticLine(k, half.stdName, a.stdDev));
  if (a.scaling == Anomalies::Scaling::ZeroStdDev) notice(" has a standard deviation of zero", "in the common period.");
}

}  // namespace

std::string normalisationHeadingLine() { return " (Normalization ***************"; }

// For splines that do not overlap, the second pair of years is printed reversed, for example from
// 1950 to 1940; periodQuestion then explains the gap.
std::vector<std::string> periodSpanLines(const CommonPeriod& p) {
  return {"",
          menuLine("The full time span of the age classes is"),
          menuLine("from " + year4(p.spanFirst) + " to " + year4(p.spanLast) + "."),
          "",
          menuLine("The common period for the age classes is"),
          menuLine("from " + year4(p.cpFirst) + " to " + year4(p.cpLast) + ".")};
}

// The limit printed is the one the check compared with, so the user sees the bound to respect.
// None has no text: it trips the assert in debug builds and yields an empty line otherwise.
std::string periodRefusalLine(PeriodRefusal refusal, const CommonPeriod& p) {
  switch (refusal) {
    case PeriodRefusal::FirstAfterCommonLast:
      return menuLine(std::string("The first year must be ") + macroman::kLessEqual + " " + year4(p.cpLast) + ".");
    case PeriodRefusal::LastBeforeCommonFirst:
      return menuLine(std::string("The last year must be ") + macroman::kGreaterEqual + " " + year4(p.cpFirst) +
                      ".");
    case PeriodRefusal::FirstBeforeSpan:
      return menuLine(std::string("The first year must be ") + macroman::kGreaterEqual + " " + year4(p.spanFirst) +
                      ".");
    case PeriodRefusal::FirstAfterLast:
      return menuLine(std::string("The first year must be ") + macroman::kLessEqual + " the last year.");
    case PeriodRefusal::LastAfterSpan:
      return menuLine(std::string("The last year must be ") + macroman::kLessEqual + " " + year4(p.spanLast) + ".");
    case PeriodRefusal::None:
      break;
  }
  assert(false && "no line for a year taken");
  return {};
}

std::vector<std::string> periodReportLines(const CommonPeriod& p) {
  std::vector<std::string> lines;
  if (p.userDefined) {
    lines.push_back("");
    lines.push_back(" User Define common period ");
  }
  lines.push_back("  cp: " + fmtYear(nint(p.cpFirst), 5) + fmtYear(nint(p.cpLast), 5));
  lines.push_back(p.method == 1 ? " Normalization by MEAN removal" : " Normalization by MEAN removal AND scaled STD ");
  return lines;
}

// Builds the text without printing it, following the same order of outcomes as normaliseClass. The
// caller must deal with PositionsReversed beforehand, as it has no lines here.
ClassNormalisationLines classNormalisationLines(int k, const ClassNormalisation& r) {
  using End = ClassNormalisation::End;
  assert(r.end != End::PositionsReversed);
  ClassNormalisationLines out;
  if (r.end == End::SplineOutside) {
    both(out, "");
    // A spline after the period is named without the full stop.
    const char* noPoints = r.startsAfter ? " has no points in the common period" : " has no points in the common period.";
    both(out, menuLine("spline " + fmtI(k, 4) + noPoints));
    both(out, menuLine("and so the cloud cannot."));
    both(out, menuLine("this age class will not be plotted."));
    out.screen.push_back("");
    // The only outcome that fills pausePrompt; tamberplot3 takes an empty prompt to mean that no
    // pause is wanted.
    out.pausePrompt = std::string(kMenuIndent) + "  Hit RETURN to continue : ";
    return out;
  }
  out.report.push_back(" j1&2: " + fmtI(r.j1, 5) + fmtI(r.j2, 5));
  halfLines(out, k, kSplineHalf, r.spline);
  // The cloud was not processed in this case, so r.cloud holds no statistics to print.
  if (r.end == End::SplineNotScaled) return out;
  if (r.end == End::NoCloudDots) {
    both(out, "");
    both(out, menuLine("cloud " + fmtI(k, 4) + " has no points in the common period."));
    both(out, menuLine("this cloud will not be plotted."));
    return out;
  }
  halfLines(out, k, kCloudHalf, r.cloud);
  return out;
}

// Returns the stop instead of throwing it, so the throw stays visible in tamberplot3's loop.
FatalStop reversedPositionsStop(int k, const ClassNormalisation& r) {
  return FatalStop{{"  Major error1 in tamberplot3, bye",
                    kMenuIndent + std::string("icl,j1,j2: ") + fmtI(k, 4) + fmtI(r.j1, 4) + fmtI(r.j2, 4), ""},
                   FatalStop::Wait::ReturnPause,
                   " Hit RETURN to terminate "};
}

// ---------------------------------------------------------------- dialogue

namespace {

void writeScreen(Console& console, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) console.line(line);
}

void writeReport(std::ostream& report, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) report << line << '\n';
}

// Shows the spans and asks whether the user wants another period.
// Returns 'y' or 'n'.
char periodQuestion(Console& console, std::ostream& report, const CommonPeriod& p) {
  // The spans are part of the question itself, so each time it is put they go to the report as
  // well as to the screen.
  auto question = [&report, &p](Console& c) {
    const std::vector<std::string> spans = periodSpanLines(p);
    writeScreen(c, spans);
    writeReport(report, spans);
    if (!acceptablePeriod(p)) {
      c.menuLine("This is not an acceptable common period.");
      c.menuLine("You must enter a common period that will");
      c.menuLine("span this gap and have additional years");
      c.menuLine("at both ends or return to the main program.");
    }
    c.menuLine("Remember, the mean and the standard deviation");
    c.menuLine("that are used to compute anomalies are computed");
    c.menuLine("over the common period.");
    c.blank();
    c.menuLine("Would you like to enter a different common period?");
    c.menuPrompt("Enter a lower case [y]es or [n]o  : ");
  };
  return askUntilValid(console, question, &Console::freeLetter, [](char answer) -> std::optional<Notice> {
    // Only lower-case letters count; an upper-case Y is refused like any other entry.
    if (answer == 'y' || answer == 'n') return std::nullopt;
    return Notice{.lines = {"Invalid entry try again."},
                  .then = Notice::Then::ReturnPause,
                  .waitText = " Hit RETURN to continue "};
  });
}

// The user's own period, checked against the computed one and the span.
CommonPeriod userPeriod(Console& console, const CommonPeriod& p) {
  auto refuse = [&console, &p](PeriodRefusal refusal) {
    console.line(periodRefusalLine(refusal, p));
    console.blank();
    console.returnPause(" Hit RETURN to try again ");
  };
  console.blank();
  console.menuLine("Enter the first and last years of your common period.");
  console.menuLine("They must be within the full time span of the data");
  console.menuLine("and the last year must be greater than the first year.");
  // A refusal in an inner loop repeats only that year, while a refusal by checkUserPeriod starts
  // again with the first year. With a span of 1900..1990 and a common period of 1920..1980, a
  // first year of 1895 passes its own check (at most 1980) and is turned down only after the last
  // year has been entered.
  for (;;) {
    float first = 0.0f;
    for (;;) {
      console.menuPrompt("New First Year? : ");
      first = wholeYear(console.freeRealOrStop());
      const PeriodRefusal refusal = checkUserFirstYear(p, first);
      if (refusal == PeriodRefusal::None) break;
      refuse(refusal);
    }
    float last = 0.0f;
    for (;;) {
      console.menuPrompt("New Last Year?  : ");
      last = wholeYear(console.freeRealOrStop());
      const PeriodRefusal refusal = checkUserLastYear(p, last);
      if (refusal == PeriodRefusal::None) break;
      refuse(refusal);
    }
    const PeriodRefusal refusal = checkUserPeriod(p, first, last);
    if (refusal == PeriodRefusal::None) return withUserPeriod(p, first, last);
    refuse(refusal);
  }
}

// The method: 1 (mean removal) or 2 (also scaled by the standard deviation).
int methodQuestion(Console& console) {
  auto question = [](Console& c) {
    c.blank();
    c.menuLine("It is time to compute the age class anomalies.");
    c.menuLine("You may choose ONE of two options.");
    c.blank();
    c.menuLine("If you ONLY want the MEAN removed from");
    c.menuLine("each age class, enter [1].");
    c.blank();
    c.menuLine("If you ALSO want the standard deviation");
    c.menuLine("scaled to one, enter  [2].");
    c.menuPrompt("Enter [1 or 2] :    ");
  };
  const std::optional<int> method =
      askUntilValid(console, question, &Console::freeInt, [](const std::optional<int>& answer) -> std::optional<Notice> {
        if (!answer) return Notice{.blanksBefore = 0};  // not a number: the question again, without a notice
        if (*answer == 1 || *answer == 2) return std::nullopt;
        return Notice{.lines = {"Invalid Entry, try again."},
                      .then = Notice::Then::ReturnPause,
                      .waitText = " Hit RETURN to try again "};
      });
  // The check above accepts nothing but a present 1 or 2, so there is a value to dereference.
  return *method;
}

}  // namespace

// Both returns with noCommonPeriod happen before any class is touched, so clouds, splines and
// normStatus are then as the caller passed them.
NormOutcome tamberplot3(Console& console, std::ostream& report, int classCount, std::vector<DotCloud>& clouds,
                        std::vector<CloudSpline>& splines, std::vector<NormStatus>& normStatus,
                        const NormCapacities& capacities) {
  report << normalisationHeadingLine() << '\n';
  checkCapacities(classCount, clouds, splines, capacities);

  NormOutcome outcome;
  const std::optional<CommonPeriod> computed = findCommonPeriod(classCount, splines);
  if (!computed) {
    // No class, or none with spline values: there is no period to offer.
    outcome.noCommonPeriod = true;
    return outcome;
  }
  CommonPeriod& period = outcome.period;
  period = *computed;

  const char answer = periodQuestion(console, report, period);
  // Declining to enter a period is only possible when the computed one is usable; with a gap
  // between the classes, 'n' ends the normalisation.
  if (answer == 'n' && !acceptablePeriod(period)) {
    outcome.noCommonPeriod = true;
    return outcome;
  }
  if (answer == 'y') period = userPeriod(console, period);
  // Set after userPeriod, so the choice applies to whichever period was settled on, and before the
  // report lines and the loop, which both read it.
  period.method = methodQuestion(console);
  writeReport(report, periodReportLines(period));

  // classCount is at least 1 here, because findCommonPeriod finds nothing for zero or fewer
  // classes.
  normStatus.assign(static_cast<std::size_t>(classCount), NormStatus::Normalised);
  std::vector<float> work;  // period values of one spline or cloud
  for (int k = 1; k <= classCount; ++k) {
    // Each class's lines (and pause) come before the next class is touched.
    const ClassNormalisation result = normaliseClass(period, clouds[k - 1], splines[k - 1], work, capacities.mxn);
    // Thrown before any lines are built for this class. Classes before k have already been changed
    // in place by then, and the exception does not undo that.
    if (result.end == ClassNormalisation::End::PositionsReversed) throw reversedPositionsStop(k, result);
    const ClassNormalisationLines lines = classNormalisationLines(k, result);
    writeScreen(console, lines.screen);
    writeReport(report, lines.report);
    if (!lines.pausePrompt.empty()) console.returnPause(lines.pausePrompt);
    normStatus[k - 1] = result.status();
  }
  return outcome;
}

}  // namespace tamber
