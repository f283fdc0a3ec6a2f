// Compiled as a source of the old database folder by the layer check: it includes headers of
// its own folder and of the folder below it, and so must compile.
#include "console/files.h"
#include "olddb/old_person_file.h"
