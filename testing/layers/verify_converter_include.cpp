// Compiled as a source of the verification by the layer check: it includes the converter's
// header of the old person file, which lies beside the layout the verification shares, and so
// must not compile.
#include "olddb/old_person_file.h"
