// The alphabetical order as the verification works it out: the records inserted one at a time,
// in record order, into a table divided into 27 buckets by the first byte of the sort key,
// each place found by a binary search on the keys inside the bucket and its placement rules,
// exactly as written, so that records with equal keys take the order those rules give them.
#pragma once

#include <string>
#include <vector>

namespace kjconv::verify {

// `keys` holds the sort key of each record 1 to count at its number (element 0 unused). The
// result holds at each position 1 to count the record placed there (element 0 unused).
std::vector<int> alphabeticalOrder(const std::vector<std::string>& keys);

}  // namespace kjconv::verify
