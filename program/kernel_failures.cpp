/*
 * Turns a SplineFailure, which carries only a kind and a few numbers, into the FatalStop that ends
 * the run. main catches the failure, passes it to fatalStopOf and hands the result to
 * finishFatalStop, which prints the lines and waits. The spline routines shown here therefore hold
 * no console text.
 */
#include "program/kernel_failures.h"

#include <string>

#include "ground/console.h"
#include "ground/fortran_format.h"
#include "ground/mac_roman.h"
#include "splines/cgcv1.h"
#include "splines/seq4pg.h"

namespace tamber {

namespace {

// A number of the message, in the ten columns of an I10 field.
std::string i10(int value) { return fmtI(value, 10); }

// The notice of spint1's own refusals, which cgcv1's checks make unreachable.
constexpr const char* kSetUpNotice = "this is a nono.bye";

}  // namespace

// Each case reads only the fields its throw fills in, so a throw and its case must change
// together.
FatalStop fatalStopOf(const SplineFailure& f) {
  using Kind = SplineFailureKind;
  const std::string notEqual = macroman::kNotEqual;
  switch (f.kind) {
    // cgcv1 gets here with jdt = 1, which sb1bw2p receives as 1.0f.
    case Kind::BandwidthBelowTwo:
      return numericalStop("In sb1bw2p bw < 2.");
    case Kind::SmoothingParameterOutside:
      // Built directly because it needs its own prompt and ReturnPause. No diagnostic is given, so
      // main joins the non-blank lines for standard error.
      return FatalStop{{"", " In sb1p2bw p is not in (0,24]. " + fmtD(f.value, 17, 10),
                        std::string(kMenuIndent) + "This should not happen. Call the nearest programmer", ""},
                       FatalStop::Wait::ReturnPause,
                       " Hit RETURN to Terminate program : "};
    case Kind::SetUpTooFewValues:
      return numericalStop("in spint1 n < 3: " + i10(f.count), kSetUpNotice);
    case Kind::SetUpOverCapacity:
      return numericalStop("in spint1 n > nmax: " + i10(f.count) + i10(f.capacity), kSetUpNotice);
    case Kind::SeriesTooFewValues:
      return numericalStop("in cgcv1 n < 3: " + i10(f.count));
    case Kind::SeriesOverCapacity:
      // The field padding separates the numbers: 10001 values against 10000 print as "     10001
      // 10000".
      return numericalStop("in cgcv1 n > nmax: " + i10(f.count) + i10(f.capacity));
    case Kind::SeriesWrongCapacity:
      // The throw supplies only the caller's capacity; the required one comes from the constant
      // and is printed first.
      return numericalStop("in cgcv1 ic <> nmax: " + i10(kSeriesCapacity) + i10(f.capacity));
    case Kind::GcvWrongJob:
      return numericalStop("In cubgcv job " + notEqual + " 0 or 1: " + i10(f.code));
    case Kind::GcvSetUpRefused:
      // The code is spint's nonzero return, for example kSpintNotIncreasing.
      return numericalStop("In cubgcv after spint ier " + notEqual + " 0: " + i10(f.code));
    case Kind::FixedSetUpRefused:
      return numericalStop("In cugcv ier from spint is not 0: " + i10(f.code));
    case Kind::SortNoDots:
      return numericalStop("In rankrr m < 1: " + i10(f.count));
    case Kind::SortOverCapacity:
      return numericalStop("In rankrr m > mmax: " + i10(f.count) + i10(f.capacity));
    case Kind::MergeOverCapacity:
      return numericalStop("in amrep ni+1 > nmax. " + i10(f.count) + i10(f.capacity));
    case Kind::MergeTooFewDots:
      return numericalStop("in amrep ni < 2. " + i10(f.count));
    case Kind::CloudWrongCapacity:
      // Here the failure's capacity comes first and the constant second, the reverse of
      // SeriesWrongCapacity.
      return numericalStop("In seq4pg mmax " + notEqual + " nmax: " + i10(f.capacity) + i10(kCloudCapacity));
    case Kind::CloudTooManyDots:
      return numericalStop("in seq4pg ni > nmax: " + i10(f.count) + i10(f.capacity));
    case Kind::CloudTooFewDots:
      return numericalStop("in seq4pg ni < 3: " + i10(f.count) + i10(3));
    case Kind::CloudTooManyYears:
      return numericalStop("In seq4pg ns > nmax: " + i10(f.count) + i10(f.capacity));
  }
  // Not reached: every kind is answered above (the compiler warns of one left out).
  return numericalStop("In a spline routine: an unknown failure.");
}

}  // namespace tamber
