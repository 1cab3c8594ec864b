#pragma once
// A password typed by a person or piped by a script, for the command-line programs.
#include <string>

namespace rad::link {

// One line from standard input into `out`, trailing carriage returns removed. On a
// terminal `prompt` goes to standard error and the typed characters are not echoed.
// False at the end of input.
bool readSecretLine(const char* prompt, std::string& out);

}  // namespace rad::link
