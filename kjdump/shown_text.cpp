#include "kjdump/shown_text.h"

namespace kjconv {

std::string personName(const NameTextFile& names, int16_t givenNamesRef, int16_t surnameRef) {
  return personName(readItem(names, givenNamesRef), readItem(names, surnameRef));
}

}  // namespace kjconv
