// Compiled as a source of the verification by the layer check: it includes the verification's
// own headers and what it shares with the converter, and so must compile.
#include "console/coding.h"
#include "console/files.h"
#include "console/record_fields.h"
#include "kjdump/verify/verify.h"
#include "newdb/new_layout.h"
#include "olddb/old_layout.h"
