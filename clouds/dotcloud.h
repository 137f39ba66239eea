#pragma once
// The age-class dot-cloud session of main-menu option 3: define the age
// classes, choose their spline parameters, build and fit the clouds, draw
// them, and loop on the options menu (appearance, 3-D view, normalisation,
// single age-class view, saving the data, PostScript output, rebuilding) until
// the user returns to the main menu.
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "clouds/age_classes.h"
#include "clouds/cloud_build.h"
#include "clouds/cloud_plot.h"
#include "clouds/cloud_types.h"
#include "clouds/random_classes.h"
#include "clouds/tamberplt4.h"
#include "ground/console.h"
#include "ground/output_files.h"
#include "dataset/dataset.h"
#include "plotting/plot_device.h"
#include "plotting/plotappear.h"
#include "plotting/session.h"

namespace tamber {

// The 3-D viewing angles on entry and after RESET, degrees.
inline constexpr float kDefaultAltitude = 80.0f;
inline constexpr float kDefaultAzimuth = 125.0f;

// Everything the session keeps for the run; owned by the program driver.
// Entering the session sets only altitude, azimuth and view3d;
// the rest stays as the last visit left it until a definition and a build
// replace it.
struct DotCloudSession {
  AgeClassSet classes;
  RandomState random;          // urand's state for the random class mode
  CloudSet clouds;             // clouds, splines and summary of the last build
  PlotSettings settings;       // the cloud plot's appearance, limits and ticks
  float altitude = kDefaultAltitude;
  float azimuth = kDefaultAzimuth;
  int view3d = 0;                   // 1: the lower panel shows the 3-D view
  int normalisedFlag = 0;           // 1 after a successful normalisation
  int fitViewedFlag = 0;            // 1 after the single age-class view was shown; cleared by RESET only
  CloudLabels labels;               // set by each build; y becomes "(Normalized Values)" after NORMALIZE
  std::vector<NormStatus> normStatus;  // what the last normalisation did to each class
  SingleClassViewState view;        // the single age-class view's own state
};

// Runs the session until the options menu is answered with a negative
// number. Records go to `report`; `inputFileName` (40 characters) is the
// plot title. Dialogue ends as the Console says (EndOfInput,
// InputConversionError); a fit's refusal propagates as its SplineFailure,
// the normalisation's fatal stops as FatalStop.
//
// A dataset without series has nothing to gather: the session says so and
// returns at once.
// Saved plots and exports never replace one of `protectedFiles`.
void dotcloud(const Session& run, DotCloudSession& session, const RingWidthDataset& dataset,
              AnalysisVariable variable);

}  // namespace tamber
