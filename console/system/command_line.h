// The command line of the platform's shell. The arguments the program was started with, after
// its own name, as the bytes the rest of the program handles: on Windows in the console's OEM
// code page, as a reply typed at the console arrives, so that a name given as an argument and a
// name typed find the same file. And a name written as it is typed at that shell.
#pragma once

#include <string>
#include <vector>

namespace kjconv {

// The platform part, from main's own arguments where the platform gives them as bytes.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The platform part: `name` as it is typed in the platform's shell to be one argument, quoted
// when it holds a character that the shell would take for something else.
std::string commandLineWord(const std::string& name);

}  // namespace kjconv
