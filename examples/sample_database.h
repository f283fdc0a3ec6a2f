// The sample database shipped in examples/: four generations of the Ashcroft family. Its
// files are written by make_sample and committed, so that a first run of the converter needs
// nothing else.
#pragma once

#include "testing/old_database.h"

namespace kjconv {

// The base name of the sample's files inside examples/.
inline constexpr const char* kSampleName = "ASHCROFT";

// Mary Elizabeth Ashcroft, record 17, is the daughter of William John Ashcroft and Charlotte
// Blackwood, first cousins: William's father Henry Charles and Charlotte's mother Eleanor are
// brother and sister, the children of Thomas Ashcroft and Mary Fox. Charlotte's father George
// Augustus Blackwood married a second time, and had a son with Wilhelmina Ng. A duplicate
// entry of Thomas was deleted (record 25). The names have every length from 1 to 15
// characters, and the youngest daughter has no given name yet.
OldDatabase sampleDatabase();

}  // namespace kjconv
