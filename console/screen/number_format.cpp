/*
 * Turns numbers into console text; a masked number is first rounded to whole units of its last
 * decimal, so both sides of the point come from one integer.
 */
#include "console/screen/number_format.h"

#include <cmath>

namespace kjconv {

std::string freeFormat(long value) {
  std::string digits = std::to_string(value);
  if (value < 0) {
    return digits + " ";
  }
  return " " + digits + " ";
}

std::string formatMasked(std::string_view mask, double value) {
  const size_t point = mask.find('.');
  const int decimals =
      point == std::string_view::npos ? 0 : static_cast<int>(mask.size() - point - 1);
  const double scale = std::pow(10.0, decimals);
  // std::round takes an exact half away from zero.
  const double rounded = std::round(std::fabs(value) * scale);
  const long long units = static_cast<long long>(rounded);
  const long long divisor = static_cast<long long>(scale);

  // A negative value that rounds to zero loses its sign: -0.4 under "##" gives " 0".
  std::string text = value < 0 && units != 0 ? "-" : "";
  text.append(std::to_string(units / divisor));
  if (decimals > 0) {
    std::string fraction = std::to_string(units % divisor);
    text.push_back('.');
    // Restores leading zeros: 1.05 under "#.##" is 105 units, whose remainder 5 becomes "05".
    text.append(static_cast<size_t>(decimals) - fraction.size(), '0');
    text.append(fraction);
  }
  if (text.size() > mask.size()) {
    return std::string("%").append(text);
  }
  return std::string(mask.size() - text.size(), ' ').append(text);
}

}  // namespace kjconv
