#pragma once
// The definition of the age classes at the start of a dot-cloud session: the
// choice of mode and the random, automatic and manual modes.
//
// Each class is a closed range of cambial ages. Automatic classes share one
// size and are shifted by a fixed increment up to a terminal age; manual
// classes are typed in one by one; random classes partition an age range at
// randomly drawn boundaries (clouds/random_classes.h).
#include <ostream>

#include "clouds/cloud_types.h"
#include "clouds/random_classes.h"
#include "ground/console.h"

namespace tamber {

// How a definition ended.
enum class ClassDefinitionOutcome {
  Confirmed,          // automatic or manual classes, confirmed by the user
  RandomUnconfirmed,  // random classes; the next step of the session shows them for confirmation
  StartAgain,         // invalid mode letter, a false confirmation, or random classes impossible for
                      // these ages: the session shows its opening lines and asks again
};

// The definition dialogue, run after the session's opening lines. minAge and
// maxAge are the smallest and largest cambial age of the dataset, maxAge3 the
// largest cambial age with at least three rings.
//
// Automatic and manual definitions replace the classes and set
// definitionMode (1 automatic, 0 manual); a random definition replaces the
// start and stop ages and classCount only. The manual mode writes its heading
// line to `report`. End of input propagates as EndOfInput; an unreadable
// number where the dialogue has no recovery as InputConversionError.
ClassDefinitionOutcome defineAgeClasses(Console& console, std::ostream& report, AgeClassSet& classes,
                                        RandomState& random, int minAge, int maxAge, int maxAge3);

}  // namespace tamber
