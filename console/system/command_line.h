// The arguments the program was started with, after its own name, as the bytes the rest of the
// program handles: on Windows in the console's OEM code page, as a reply typed at the console
// arrives, so that a name given as an argument and a name typed find the same file.
#pragma once

#include <string>
#include <vector>

namespace kjconv {

// The platform part, from main's own arguments where the platform gives them as bytes.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace kjconv
