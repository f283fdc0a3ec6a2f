// How numbers appear on the console: the free integer format and the masks "#####", "##"
// and "#.##".
#pragma once

#include <string>
#include <string_view>

namespace kjconv {

// A sign position (a blank for 0 and above, "-" below 0), the digits, then one blank:
// 12 prints as " 12 ".
std::string freeFormat(long value);

// Rounds to the decimals of the mask (an exact half away from zero) and right-aligns the
// result in a field as wide as the mask, padded with blanks. A number too wide for the field
// is printed in full with "%" in front of it.
std::string formatMasked(std::string_view mask, double value);

}  // namespace kjconv
