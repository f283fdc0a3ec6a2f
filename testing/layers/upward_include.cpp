// Compiled as a source of the old database folder by the layer check: it includes a header of
// the collapse folder, which lies above it, and so must not compile.
#include "collapse/collapse_phase.h"
