#include "clouds/normalise.h"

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

// Writes the same lines on the screen and into the report.
struct Both {
  Console& console;
  std::ostream& report;
  void blank() {
    console.blank();
    report << '\n';
  }
  void line(const std::string& text) {
    console.menuLine(text);
    report << kMenuIndent << text << '\n';
  }
};

// The capacity checks made on entry.
void checkCapacities(int classCount, const std::vector<DotCloud>& clouds, const std::vector<CloudSpline>& splines,
                     const NormCapacities& cap) {
  if (cap.mxnc != kMaxClasses) {
    entryStop(std::string("In tamberplot3 mxnc ") + macroman::kNotEqual + " mxclass", false);
  }
  if (classCount > cap.mxnc) {
    entryStop("In tamberplot3 classnum is > mxnc: " + fmtI(classCount, 4) + fmtI(kMaxClasses, 4), true);
  }
  assert(clouds.size() >= static_cast<std::size_t>(classCount));
  assert(splines.size() >= static_cast<std::size_t>(classCount));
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

// Full span and computed common period over the classes that have
// spline values. False when no class has any.
bool findSpans(int classCount, const std::vector<CloudSpline>& splines, CommonPeriod& period) {
  bool any = false;
  for (int k = 1; k <= classCount; ++k) {
    const CloudSpline& s = splines[k - 1];
    if (s.ns() == 0) continue;
    float first = s.firstYear();
    float last = s.lastYear();
    if (!any) {
      period.spanFirst = period.cpFirst = first;
      period.spanLast = period.cpLast = last;
      any = true;
      continue;
    }
    if (first < period.spanFirst) period.spanFirst = first;
    if (first > period.cpFirst) period.cpFirst = first;
    if (last > period.spanLast) period.spanLast = last;
    if (last < period.cpLast) period.cpLast = last;
  }
  return any;
}

bool acceptablePeriod(const CommonPeriod& p) { return p.cpLast - p.cpFirst >= -kYearTolerance; }

// Shows the spans and asks whether the user wants another period.
// Returns 'y' or 'n'.
char periodQuestion(Both& both, const CommonPeriod& p) {
  auto question = [&both, &p](Console& console) {
    both.blank();
    both.line("The full time span of the age classes is");
    both.line("from " + year4(p.spanFirst) + " to " + year4(p.spanLast) + ".");
    both.blank();
    both.line("The common period for the age classes is");
    both.line("from " + year4(p.cpFirst) + " to " + year4(p.cpLast) + ".");
    if (!acceptablePeriod(p)) {
      console.menuLine("This is not an acceptable common period.");
      console.menuLine("You must enter a common period that will");
      console.menuLine("span this gap and have additional years");
      console.menuLine("at both ends or return to the main program.");
    }
    console.menuLine("Remember, the mean and the standard deviation");
    console.menuLine("that are used to compute anomalies are computed");
    console.menuLine("over the common period.");
    console.blank();
    console.menuLine("Would you like to enter a different common period?");
    console.menuPrompt("Enter a lower case [y]es or [n]o  : ");
  };
  return askUntilValid(both.console, question, &Console::freeLetter, [](char answer) -> std::optional<Notice> {
    if (answer == 'y' || answer == 'n') return std::nullopt;
    return Notice{.lines = {"Invalid entry try again."},
                  .then = Notice::Then::ReturnPause,
                  .waitText = " Hit RETURN to continue "};
  });
}

// A year the user typed, rounded to a whole year so that the period positions
// of every class come out as whole, ordered indices.
float enteredYear(Console& console) { return static_cast<float>(nint(console.freeRealOrStop())); }

// The user's own period, checked against the computed one and the span.
void userPeriod(Console& console, CommonPeriod& p) {
  auto refuse = [&console](const std::string& text) {
    console.menuLine(text);
    console.blank();
    console.returnPause(" Hit RETURN to try again ");
  };
  console.blank();
  console.menuLine("Enter the first and last years of your common period.");
  console.menuLine("They must be within the full time span of the data");
  console.menuLine("and the last year must be greater than the first year.");
  for (;;) {
    float first = 0.0f;
    for (;;) {
      console.menuPrompt("New First Year? : ");
      first = enteredYear(console);
      if (!(first > p.cpLast)) break;
      refuse(std::string("The first year must be ") + macroman::kLessEqual + " " + year4(p.cpLast) + ".");
    }
    float last = 0.0f;
    for (;;) {
      console.menuPrompt("New Last Year?  : ");
      last = enteredYear(console);
      if (!(last < p.cpFirst)) break;
      refuse(std::string("The last year must be ") + macroman::kGreaterEqual + " " + year4(p.cpFirst) + ".");
    }
    if (first < p.spanFirst) {
      refuse(std::string("The first year must be ") + macroman::kGreaterEqual + " " + year4(p.spanFirst) + ".");
      continue;
    }
    if (first > last) {
      refuse(std::string("The first year must be ") + macroman::kLessEqual + " the last year.");
      continue;
    }
    if (last > p.spanLast) {
      refuse(std::string("The last year must be ") + macroman::kLessEqual + " " + year4(p.spanLast) + ".");
      continue;
    }
    p.cpFirst = first;
    p.cpLast = last;
    p.userDefined = true;
    return;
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
  return *method;
}

// " index=    k name= value" in the report.
void reportStatistic(std::ostream& report, int k, const char* name, float value) {
  report << " index= " << fmtI(k, 4) << ' ' << name << "= " << fmtF(value, 8, 5) << '\n';
}

// The two halves of a class, the spline and the cloud, differ only in their
// words and report names.
struct Half {
  const char* noun;      // "spline" or "cloud"
  const char* meanName;  // report name of the period mean
  const char* stdName;   // report name of the period standard deviation
  const char* leftOut;   // the notice's last line when the half cannot be scaled
};
constexpr Half kSplineHalf{"spline", "ysmu", "yssd", "this age class will not be plotted."};
constexpr Half kCloudHalf{"cloud", "ycmu", "ycsd", "this cloud will not be plotted."};

// Turns `values` into anomalies over the period values `period`: removes
// their mean from every value and, for method 2, divides every value by
// their standard deviation about that mean. False, after the notice, when
// method 2 has no standard deviation to divide by (fewer than 2 period
// values, or all of them equal).
bool toAnomalies(Both& both, int k, const Half& half, int method, int mxn, std::span<float> period,
                 std::vector<float>& values) {
  const int count = static_cast<int>(period.size());
  float mean = 0.0f, stdDev = 0.0f;
  amstd(mxn, count, period, mean, stdDev, 1);
  reportStatistic(both.report, k, half.meanName, mean);
  for (float& v : values) v -= mean;
  if (method != 2) return true;

  auto notice = [&](const std::string& first, const char* second) {
    both.blank();
    both.line(std::string(half.noun) + " " + fmtI(k, 4) + first);
    both.line(second);
    both.line(half.leftOut);
  };
  if (count < 2) {
    notice(" has too few points in the common period", "for a standard deviation to be computed.");
    return false;
  }
  amstd(mxn, count, period, mean, stdDev, 2);
  reportStatistic(both.report, k, half.stdName, stdDev);
  if (stdDev == 0.0f) {
    // All period values equal: there is nothing to scale by.
    notice(" has a standard deviation of zero", "in the common period.");
    return false;
  }
  for (float& v : values) v /= stdDev;
  return true;
}

// Normalises class k; returns what became of it.
NormStatus normaliseClass(Both& both, int k, const CommonPeriod& p, int mxn, DotCloud& cloud,
                          CloudSpline& spline, std::vector<float>& work) {
  Console& console = both.console;
  std::ostream& report = both.report;
  const float lo = p.cpFirst - kYearTolerance;
  const float hi = p.cpLast + kYearTolerance;
  const int ns = spline.ns();

  // A spline entirely before or after the period (or without values).
  const bool startsAfter = ns > 0 && spline.firstYear() > hi;
  const bool endsBefore = ns == 0 || spline.lastYear() < lo;
  if (startsAfter || endsBefore) {
    both.blank();
    both.line("spline " + fmtI(k, 4) + (startsAfter ? " has no points in the common period"
                                                    : " has no points in the common period."));
    both.line("and so the cloud cannot.");
    both.line("this age class will not be plotted.");
    console.blank();
    console.returnPause(std::string(kMenuIndent) + "  Hit RETURN to continue : ");
    return NormStatus::ClassLeftOut;
  }
  const float y1 = spline.firstYear();
  const float yl = spline.lastYear();

  // The positions of the period in the class's per-year values.
  int j1 = y1 > lo ? 1 : nint(p.cpFirst - y1) + 1;
  int j2 = yl < hi ? ns : ns - nint(yl - p.cpLast);
  if (j2 < j1) {
    throw FatalStop{{"  Major error1 in tamberplot3, bye",
                     kMenuIndent + std::string("icl,j1,j2: ") + fmtI(k, 4) + fmtI(j1, 4) + fmtI(j2, 4), ""},
                    FatalStop::Wait::ReturnPause,
                    " Hit RETURN to terminate "};
  }
  report << " j1&2: " << fmtI(j1, 5) << fmtI(j2, 5) << '\n';

  // The spline over the period positions. The period values are copied
  // first: the standard deviation is taken of them about their mean.
  work.assign(spline.splineValue.begin() + (j1 - 1), spline.splineValue.begin() + j2);
  if (!toAnomalies(both, k, kSplineHalf, p.method, mxn, work, spline.splineValue)) return NormStatus::ClassLeftOut;

  // The cloud over its dots strictly inside the period (the end years
  // excluded).
  work.clear();
  for (int i = 1; i <= cloud.dotCount(); ++i) {
    float year = cloud.year(i);
    if (year > p.cpFirst && year < p.cpLast) work.push_back(cloud.value(i));
  }
  if (work.empty()) {
    both.blank();
    both.line("cloud " + fmtI(k, 4) + " has no points in the common period.");
    both.line("this cloud will not be plotted.");
    return NormStatus::CloudLeftOut;
  }
  if (!toAnomalies(both, k, kCloudHalf, p.method, mxn, work, cloud.dotValue)) return NormStatus::CloudLeftOut;
  return NormStatus::Normalised;
}

}  // namespace

NormOutcome tamberplot3(Console& console, std::ostream& report, int classCount, std::vector<DotCloud>& clouds,
                        std::vector<CloudSpline>& splines, std::vector<NormStatus>& normStatus,
                        const NormCapacities& capacities) {
  report << " (Normalization ***************\n";
  checkCapacities(classCount, clouds, splines, capacities);

  NormOutcome outcome;
  CommonPeriod& period = outcome.period;
  if (!findSpans(classCount, splines, period)) {
    // No class, or none with spline values: there is no period to offer.
    outcome.noCommonPeriod = true;
    return outcome;
  }

  Both both{console, report};
  char answer = periodQuestion(both, period);
  if (answer == 'n' && !acceptablePeriod(period)) {
    outcome.noCommonPeriod = true;
    return outcome;
  }
  if (answer == 'y') userPeriod(console, period);
  period.method = methodQuestion(console);

  if (period.userDefined) report << "\n User Define common period \n";
  report << "  cp: " << fmtYear(nint(period.cpFirst), 5) << fmtYear(nint(period.cpLast), 5) << '\n';
  report << (period.method == 1 ? " Normalization by MEAN removal\n"
                                : " Normalization by MEAN removal AND scaled STD \n");

  normStatus.assign(static_cast<std::size_t>(classCount), NormStatus::Normalised);
  std::vector<float> work;  // period values of one spline or cloud
  for (int k = 1; k <= classCount; ++k) {
    normStatus[k - 1] =
        normaliseClass(both, k, period, capacities.mxn, clouds[k - 1], splines[k - 1], work);
  }
  return outcome;
}

void amstd(int lmax, int l, std::span<float> x, float& mean, float& stdDev, int iop) {
  if (l > lmax || l > static_cast<int>(x.size())) {
    amstdStop("In amstd l > lmax:" + fmtI(l, 5) + fmtI(lmax, 5));
  }
  if (l < 1) amstdStop(std::string("In amstd l ") + macroman::kRightQuote + " 0:" + fmtI(l, 5));
  if (iop < 1 || iop > 7) amstdStop("In amstds iop is not in [1,7]: " + fmtI(iop, 5));
  const bool wantsStd = iop == 2 || iop == 3 || iop == 6 || iop == 7;
  if (l == 1 && wantsStd) amstdStop("In amstds l = 1 and you want an std??");

  const bool computesMean = iop == 1 || iop == 3 || iop == 5 || iop == 7;
  const bool standardises = iop >= 4;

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
    stdDev = static_cast<float>(std::sqrt(sum / static_cast<double>(l - 1)));
  }
  if (standardises) {
    for (int i = 0; i < l; ++i) x[i] = (x[i] - mean) / stdDev;
  }
}

}  // namespace tamber
