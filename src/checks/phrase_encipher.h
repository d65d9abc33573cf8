#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checks/random_source.h"

namespace korvel::checks {

// Characters an enciphered phrase may carry after its parameters: printable, no blank and
// no comma, so that the phrase fits into one field of a comma-separated header line.
bool IsCipherCharacter(char c);

// A phrase that TPhraseEncPresharedKeys::Decrypt, loaded with keyLines, turns back into
// plainText. keyLines are the lines as the holder keeps them (Keys() after LoadKeys); only the
// first 255 can be named. Output line, step line, start position and cipher characters are
// chosen at random among those that work. Occurrences of the output line's run marker in the
// plain text are written as marker, marker, "1". Raises korvel::Error when the text is empty
// or no pair of key lines can produce it.
std::string EncipherPhrase(const std::vector<std::string>& keyLines, std::string_view plainText,
                           RandomSource& random);

}  // namespace korvel::checks
