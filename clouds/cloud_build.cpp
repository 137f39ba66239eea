/*
 * Turns age classes and ring widths into one cloud of dots per class and fits a spline to each.
 * buildClouds drives the work: gatherClouds collects the dots and ranges, resolveBandwidths makes
 * a bandwidth of each class's jdt and gathered year span, fitClouds fits the splines, and
 * writeBuildSummary reports the ranges. splineParameterDialogue fills in jdt, so it has to come
 * before the build. The steps share a CloudSet whose clouds and splines are numbered like the
 * classes. A class that cannot be fitted ends the gathering, and the build then either shortens
 * the class list or returns StartAgain.
 */
#include "clouds/cloud_build.h"

#include <algorithm>
#include <string>

#include "ground/fortran_format.h"
#include "ground/parallel_for.h"
#include "splines/spline_parameter.h"
#include "splines/seq4pg.h"

namespace tamber {

namespace {

// The length to which label() pads the spline labels, both those of classBandwidth and the
// minimum-GCV ones of fitClouds.
constexpr int kLabelLength = 256;
// Handed to seq4pg for each cloud. Dot years are whole numbers, so two different years lie at
// least 1 apart, more than this.
constexpr float kMergeTolerance = 0.5f;

// The largest cloud seq4pg can fit: its merge keeps one place behind the last
// dot, so a cloud of exactly nmax dots would stop the program there. A class
// that large is refused with the cloud-size error instead.
constexpr long long kLargestFittableCloud = kMaxCloudDots - 1;

// Counts the different years of a class up to 3, the least the spline needs.
struct DistinctYears {
  // Stays at 3 once reached, so it tells only whether there are enough years. first holds a year
  // from a count of 1 on, second from 2 on; the third year is counted but not kept.
  int count = 0;
  int first = 0, second = 0;
  // Years 1900, 1900, 1901, 1900, 1902 take the count through 1, 1, 2, 2, 3. At a count of 1,
  // second is still unset and holds 0, so it is left out of the comparison; otherwise a dot of
  // year 0 would pass for a repeat.
  void add(int year) {
    if (count >= 3) return;
    if (count == 0) {
      first = year;
      count = 1;
    } else if (year != first && (count == 1 || year != second)) {
      if (count == 1) second = year;
      ++count;
    }
  }
};


// Asks for automatic (one jdt) or manual (one jdt per class) parameters.
void askParameters(Console& c, AgeClassSet& classes) {
  const char mode = askUntilValid(
      c,
      [](Console& console) {
        console.blank(2);
        console.menuLine("To specify the bandwidths for splining DOT clouds");
        console.menuLine("you may choose one of two modes:");
        console.blank();
        console.menuLine("[a]utomatic or [m]anual.");
        console.blank();
        console.menuLine("In AUTOMATIC mode you need to select only one");
        console.menuLine("bandwidth.");
        console.blank();
        console.menuLine("In MANUAL mode you will need to select a bandwidth");
        console.menuLine("for each age class cloud defined previously.");
        console.blank(2);
        console.menuPrompt("Enter [a]utomatic or [m]anual   :   ");
      },
      &Console::letter,
      [](char answer) -> std::optional<Notice> {
        if (answer == 'a' || answer == 'A' || answer == 'm' || answer == 'M') return std::nullopt;
        return Notice{.lines = {"* WARNING *", "You must enter an a or m"},
                      .then = Notice::Then::ReturnPause,
                      .waitText = "               Hit RETURN to continue : "};
      });
  showSplineParameterBox(c, {.blanksBefore = 1, .title = "________ Spline Detrending Menu ________", .ruleWidth = 41});
  if (mode == 'a' || mode == 'A') {
    c.blank();
    c.menuPrompt("Enter the spline parameter: ");
    // The number is stored as typed and gets its meaning in classBandwidth: 0 asks for minimum
    // GCV, a positive number is a cutoff in years, and a negative one is worked out from the year
    // span.
    int jdt = c.freeIntOrStop();
    for (int k = 1; k <= classes.classCount; ++k) classes.at(k).jdt = jdt;
  } else {
    for (int k = 1; k <= classes.classCount; ++k) {
      const AgeClass& a = classes.at(k);
      c.menuPrompt("Enter spline parameter for age class " + fmtI(k, 3) + "  " + fmtI(a.startAge, 4) + "-" +
                   fmtI(a.stopAge, 4) + " : ");
      classes.at(k).jdt = c.fixedIntOrStop(3);
    }
  }
}

// The warning for a class with fewer than 3 dots. Returns 1 (keep the classes
// before it) or 2 (redefine).
int askAboutSmallClass(Console& c, int k, const AgeClass& a, int dotCount) {
  const std::optional<int> answer = askUntilValid(
      c,
      [&](Console& console) {
        console.blank();
        console.menuLine("******************* WARNING ********************");
        console.menuLine("You have defined an age class that is less then 3");
        console.blank();
        console.menuLine("Classnum StartAge  StopAge   Size");
        // The size shown is the count that fell short, so for a class with enough dots it is the
        // number of different years.
        console.line(std::string(15, ' ') + fmtI(k, 3) + std::string(7, ' ') + fmtI(a.startAge, 3) +
                     std::string(5, ' ') + fmtI(a.stopAge, 3) + std::string(7, ' ') + fmtI(dotCount, 3));
        console.blank();
        console.menuLine("What to do?");
        console.blank();
        console.menuLine("Continue plotting all age classes");
        console.menuLine("with 3 or more data points        [1]");
        console.menuPrompt("Redefine Dot Cloud parameters     [2] : ");
      },
      [](Console& console) { return console.fixedInt(2); },
      [](const std::optional<int>& choice) -> std::optional<Notice> {
        // The optional is tested before its value, because fixedInt may return none. Whatever
        // passes holds 1 or 2, which is why the answer can be dereferenced below.
        if (choice && (*choice == 1 || *choice == 2)) return std::nullopt;
        return Notice{.lines = {"You must enter a 1 or 2"}, .then = Notice::Then::BlankLine};
      });
  return *answer;
}

void majorErrorCloudSize(Console& c) {
  c.blank(2);
  c.menuLine("******* MAJOR ERROR *******");
  c.menuLine("You have defined an age class that exceeds");
  c.menuLine("the maximum allowed cloud size. The solution");
  c.menuLine("to this is to perform your analysis with a ");
  c.menuLine("smaller age class definition. ");
  c.blank();
  c.returnPause("               Hit RETURN to continue : ");
}

// span counts both end years, so 1000 to 1999 is shown as 1000.
void majorErrorYearSpan(Console& c, long long span) {
  c.blank();
  c.menuLine("******* MAJOR ERROR *******");
  c.menuLine("You have defined an age class that spans too");
  c.menuLine("many years: " + fmtI(span, 7) + " . The solution");
  c.menuLine("to this is to perform your analysis with a ");
  c.menuLine("smaller age class definition so as not to");
  c.menuLine("include so many dots");
  c.blank();
  c.returnPause("               Hit RETURN to continue : ");
}

std::string label(const std::string& text) { return padRight(text, kLabelLength); }

// The notice of a bandwidth below 2; the answer line is read and not used.
void bandwidthRaisedNotice(Console& c) {
  c.blank();
  c.menuLine("The bandwidth must be > 2,");
  c.menuLine("It will be set = 2.");
  c.blank();
  c.menuLine("Hit return to CONTINUE");
  c.blank();
  c.letter();
}

// The bandwidths and labels of classes 1..classCount from their spline
// parameters, with the notice for each one raised to 2, in class order.
void resolveBandwidths(Console& c, const AgeClassSet& classes, CloudSet& set) {
  // Goes class by class at the console, since a raised bandwidth waits for an answer; this has to
  // be over before the parallel fits start.
  for (int k = 1; k <= classes.classCount; ++k) {
    const ClassBandwidth resolved = classBandwidth(classes.at(k).jdt, set.cloud(k).yearSpan);
    CloudSpline& spline = set.spline(k);
    spline.bandwidth = resolved.bandwidth;
    spline.label = resolved.label;
    if (resolved.raisedTo2) bandwidthRaisedNotice(c);
  }
}

}  // namespace

// The count is the smallest of the three sizes, so a caller can index classes, clouds and splines
// alike. A list redefined to 5 classes over a set built for 3 gives 3.
int builtClassCount(const AgeClassSet& classes, const CloudSet& set) {
  return std::clamp(std::min({classes.classCount, static_cast<int>(set.clouds.size()),
                              static_cast<int>(set.splines.size())}),
                    0, kMaxClasses);
}

SplineParameterOutcome splineParameterDialogue(Console& c, AgeClassSet& classes) {
  // The answers go straight into classes, before they are confirmed. Answer 2 below returns here,
  // and the next round overwrites the jdt of every class.
  for (;;) {
    askParameters(c, classes);
    c.blank();
    c.menuLine(": AGE CLASS SELECTIONS :");
    c.blank();
    c.menuLine("Age Class   First Year   Last Year   Spline");
    for (int k = 1; k <= classes.classCount; ++k) {
      const AgeClass& a = classes.at(k);
      c.line(std::string(16, ' ') + fmtI(k, 4) + std::string(8, ' ') + fmtI(a.startAge, 4) + std::string(8, ' ') +
             fmtI(a.stopAge, 4) + std::string(6, ' ') + fmtI(a.jdt, 4));
    }
    c.blank();
    c.menuPrompt("Is this ok? [t]rue or [f]alse ");
    if (c.trueFalse()) return SplineParameterOutcome::Accepted;
    c.blank();
    c.menuLine("Change Age Class Determinations [1]");
    c.menuPrompt("Change Spline Options           [2] :");
    int answer = c.fixedIntOrStop(1);
    if (answer == 1) return SplineParameterOutcome::RedefineClasses;
    if (answer != 2) return SplineParameterOutcome::Accepted;
  }
}

void writeClassListing(std::ostream& r, const AgeClassSet& classes) {
  r << "\n";
  r << (classes.definitionMode == 1 ? " Automated age classes defined by user" : " Manual age classes defined by user")
    << "\n";
  r << "   #    start    stop   inc/length spline\n";
  for (int k = 1; k <= classes.classCount; ++k) {
    const AgeClass& a = classes.at(k);
    // The length is worked out from the ages and not taken from the stored size, which
    // applyAutomaticClasses sets to the increment. Ages 11 to 20 print 10.
    r << " " << fmtI(k, 4) << "   " << fmtI(a.startAge, 4) << "  to " << fmtI(a.stopAge, 4) << "     "
      << fmtI(a.stopAge - a.startAge + 1, 4) << "    " << fmtI(a.jdt, 4) << "\n";
  }
}

GatherStop gatherClouds(const AgeClassSet& classes, const RingWidthDataset& d, std::vector<DotCloud>& clouds,
                        BuildSummary& s) {
  // The ranges below grow from class to class, so nothing from an earlier build may remain.
  s = BuildSummary{};
  int firstYearSeen = 0, lastYearSeen = 0;
  bool anyYear = false;
  // The smaller of the stated count and the records held, so d.series[j] stays in range.
  const int seriesCount = std::min(d.seriesCount, static_cast<int>(d.series.size()));
  clouds.assign(static_cast<std::size_t>(classes.classCount), DotCloud{});

  for (int k = 1; k <= classes.classCount; ++k) {
    const AgeClass& a = classes.at(k);
    DotCloud& cloud = clouds[static_cast<std::size_t>(k - 1)];
    // The rings of the class, missing rings included: room for its dots.
    long long wanted = 0;
    // A first pass over the age overlaps only, so that the dot vectors are allocated once instead
    // of growing ring by ring.
    for (int j = 0; j < seriesCount; ++j) {
      const SeriesRecord& r = d.series[j];
      int from = std::max(a.startAge, r.firstAge), to = std::min(a.stopAge, r.lastAge);
      if (to >= from) wanted += static_cast<long long>(to) - from + 1;
    }
    cloud.dotYear.reserve(static_cast<std::size_t>(wanted));  // at most the dataset's 4620000 values
    cloud.dotValue.reserve(static_cast<std::size_t>(wanted));
    DistinctYears distinct;
    for (int j = 0; j < seriesCount; ++j) {
      const SeriesRecord& r = d.series[j];
      // The ages that class and series share: class 10 to 20 and a series of ages 15 to 200 give
      // 15 to 20. Without overlap, to is below from and the loop does not run.
      int from = std::max(a.startAge, r.firstAge), to = std::min(a.stopAge, r.lastAge);
      for (int age = from; age <= to; ++age) {
        if (!d.measuredAtAge(j, age)) continue;  // a missing ring makes no dot
        float value = d.millimetresAtAge(j, age);
        // Age 1 is the year firstYear - pithOffset. With firstYear 1900 and pithOffset 10, age 11
        // gives 1900 and age 12 gives 1901.
        int year = r.firstYear - r.pithOffset + age - 1;
        float dotYear = static_cast<float>(year);  // exact: |year| < 2^24
        cloud.dotYear.push_back(dotYear);
        cloud.dotValue.push_back(value);
        distinct.add(year);
        if (!anyYear || year < firstYearSeen) firstYearSeen = year;
        if (!anyYear || year > lastYearSeen) lastYearSeen = year;
        if (!anyYear) {
          // The first dot replaces the start values (3000 and -3000), which
          // years BC lie beyond.
          s.xLow = s.xHigh = dotYear;
          s.yLow = s.yHigh = value;
        }
        // Set only after the tests above, which all have to see the first dot as the first.
        anyYear = true;
        if (value > s.yHigh) s.yHigh = value;
        if (value < s.yLow) s.yLow = value;
        if (dotYear > s.xHigh) s.xHigh = dotYear;
        if (dotYear < s.xLow) s.xLow = dotYear;
      }
    }
    if (cloud.dotCount() > kLargestFittableCloud) {
      // Releases the dots of the refused class; the earlier clouds stay in the vector until the
      // next build.
      cloud = DotCloud{};
      return {GatherStop::Reason::CloudTooLarge, k};
    }
    // maxDotCount follows the dots: it keeps its start value while no class has one.
    if (cloud.dotCount() > 0 && cloud.dotCount() > s.maxDotCount) s.maxDotCount = cloud.dotCount();
    // xLow and xHigh run over classes 1 to k, so this span does too. If class 1 covers 1900 to
    // 1950 and class 2 covers 1940 to 2000, the spans are 51 and 101.
    cloud.yearSpan = s.xHigh - s.xLow + 1.0f;

    // The spline needs 3 dots in 3 different years; a class short of either is
    // reported with the count that falls short.
    if (cloud.dotCount() < 3 || distinct.count < 3) {
      // Two dots report 2, and five dots in two years also report 2. Later classes are not
      // gathered, so their clouds stay empty.
      return {GatherStop::Reason::TooFewDots, k, cloud.dotCount() < 3 ? cloud.dotCount() : distinct.count};
    }
    // Counted in long long, so the difference of two int years cannot overflow. Like the ranges,
    // it covers all classes gathered so far.
    if (anyYear && static_cast<long long>(lastYearSeen) - firstYearSeen + 1 > kMaxCloudDots) {
      return {GatherStop::Reason::YearSpanTooLong, k, 0, static_cast<long long>(lastYearSeen) - firstYearSeen + 1};
    }
  }
  return {};
}

ClassBandwidth classBandwidth(int jdt, float yearSpan) {
  ClassBandwidth out;
  // The label is left for fitClouds, which knows the years only after the fit. The default
  // bandwidth has to stay below 2, because fitClouds recognises minimum GCV by that.
  if (jdt == 0) return out;  // minimum GCV
  const CloudBandwidth chosen = cloudBandwidth(jdt, yearSpan);
  out.bandwidth = chosen.bandwidth;
  out.raisedTo2 = chosen.raisedToTwo;
  // The label names the cutoff asked for, not the raised one: a jdt of 1 reads "1 fixed years
  // cutoff" even though the notice sets the bandwidth to 2.
  out.label = jdt < 0 ? label(fmtI(nint(chosen.asked), 4) + " %n years cutoff") : label(fmtI(jdt, 4) + " fixed years cutoff");
  return out;
}

void fitClouds(int classCount, CloudSet& set) {
  // A negative count would turn into a huge unsigned size, hence the lower limit of 0.
  std::vector<CloudFit> fits(static_cast<std::size_t>(std::max(classCount, 0)));
  parallelFor(classCount, [&](int i) {  // class i + 1
    // Each task writes only its own element of fits and reads only its own cloud and spline. The
    // shared summary is left to the loop below, which runs after the fits, so no locking is
    // needed.
    fits[i] = seq4pg(kCloudCapacity, set.clouds[i].dotYear, set.clouds[i].dotValue, kMergeTolerance,
                     set.splines[i].bandwidth);
  });

  // The per-year splines in class order.
  BuildSummary& s = set.summary;
  for (int k = 1; k <= classCount; ++k) {
    CloudSpline& spline = set.spline(k);
    CloudFit& fit = fits[k - 1];
    // Has to be read before the next line replaces the requested bandwidth with the fitted one.
    const bool minimumGcv = spline.bandwidth < 2.0f;
    spline.bandwidth = fit.bw;
    spline.stats = fit.stats;
    if (minimumGcv) spline.label = label(fmtI(nint(spline.bandwidth), 4) + " minimum-gcv years cutoff");
    spline.splineYear = std::move(fit.year);
    spline.splineValue = std::move(fit.value);
    spline.splineStdErr = std::move(fit.stdErr);
    s.maxNs = std::max(s.maxNs, spline.ns());
    for (float v : spline.splineValue) {
      // Two separate tests, not an else: the first value may have to move both limits away from
      // their start values.
      if (v < s.zLow) s.zLow = v;
      if (v > s.zHigh) s.zHigh = v;
    }
  }
}

// X is the dot years, Y the measured ring widths and Z the fitted spline values, so the Z columns
// mean something only after fitClouds.
void writeBuildSummary(std::ostream& report, const BuildSummary& s) {
  report << "\n";
  report << " Xhigh  Xlow   Yhigh  Ylow   Zhigh  Zlow\n";
  // The years of the dots widen rather than turn into asterisks (-3264.
  // takes 6 columns); without dots the start values stay as they were.
  const auto year = [&](float y) { return s.maxDotCount > 0 ? fmtFWidened(y, 5, 0) : fmtF(y, 5, 0); };
  report << " " << year(s.xHigh) << "  " << year(s.xLow) << "  " << fmtF(s.yHigh, 7, 3)
         << fmtF(s.yLow, 7, 3) << fmtF(s.zHigh, 7, 3) << fmtF(s.zLow, 7, 3) << "\n";
  report << " Max Number of age clase cloud values = " << fmtI(s.maxDotCount, 12) << "\n";
  report << " Max Number of age clase compressed cloud values = " << fmtI(s.maxNs, 12) << "\n";
}

BuildOutcome buildClouds(Console& c, std::ostream& report, AgeClassSet& classes, const RingWidthDataset& d,
                         CloudSet& set) {
  // Replaces the splines of an earlier build with empty ones, one per class, before gatherClouds
  // does the same for the clouds.
  set.splines.assign(static_cast<std::size_t>(classes.classCount), CloudSpline{});
  const GatherStop stop = gatherClouds(classes, d, set.clouds, set.summary);
  switch (stop.reason) {
    case GatherStop::Reason::None:
      break;
    case GatherStop::Reason::CloudTooLarge:
      majorErrorCloudSize(c);
      return BuildOutcome::StartAgain;
    case GatherStop::Reason::TooFewDots: {
      const int k = stop.classNumber;
      // Answer 2 leaves classes untouched. Answer 1 shortens the caller's own list: if class 3 is
      // short, classes 1 and 2 remain. If class 1 is short, none remains, and the build still ends
      // as Built.
      if (askAboutSmallClass(c, k, classes.at(k), stop.shownCount) == 2) return BuildOutcome::StartAgain;
      // The classes before it remain; it and every later class are dropped.
      classes.classCount = k - 1;
      // Both vectors are cut together with classCount, so that class k keeps its place in all
      // three.
      set.clouds.resize(static_cast<std::size_t>(k - 1));  // k >= 1
      set.splines.resize(static_cast<std::size_t>(k - 1));
      break;
    }
    case GatherStop::Reason::YearSpanTooLong:
      majorErrorYearSpan(c, stop.yearSpan);
      return BuildOutcome::StartAgain;
  }
  // Comes after the gathering, which supplies the year spans, and after the cut, so that no notice
  // appears for a dropped class.
  resolveBandwidths(c, classes, set);
  fitClouds(classes.classCount, set);
  writeBuildSummary(report, set.summary);
  return BuildOutcome::Built;
}

}  // namespace tamber
