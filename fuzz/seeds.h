// Starting inputs for the fuzzers, built from small old databases: families with pedigree
// collapses, deleted persons, further marriages, names of every length and a few damaged
// pointers and name items. They give the fuzzers valid structures to mutate, which random
// bytes reach only rarely.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fuzz/conversion_check.h"

namespace kjconv {

using NamedInput = std::pair<std::string, Bytes>;

// Inputs in the layout of runConversionInput.
std::vector<NamedInput> conversionSeeds();
// Inputs in the layout of checkNameItems.
std::vector<NamedInput> nameItemSeeds();

}  // namespace kjconv
