#pragma once
// A password typed by a person or piped by a script, for the command-line programs.
#include <cstddef>
#include <string>

namespace rad::link::protocol {

// Far beyond any password a person types or a script keeps, and small enough that
// endless input (`< /dev/zero`) is refused at once instead of filling memory.
inline constexpr std::size_t kSecretLineLimit = 1024;

enum class SecretLine { Read, EndOfInput, TooLong };

// One line from standard input into `out`, trailing carriage returns removed; at most
// kSecretLineLimit bytes are read before the line is refused as TooLong. On a
// terminal `prompt` goes to standard error and the typed characters are not echoed;
// the terminal gets its echo back also when the program is interrupted meanwhile
// (Ctrl-C, a hang-up, a kill), before the signal ends it as it would have.
SecretLine readSecretLine(const char* prompt, std::string& out);

}  // namespace rad::link::protocol
