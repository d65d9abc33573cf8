// Decrypt with any key block and any phrase: never crashes or reads out of bounds, and fails
// only with the start-position message; whatever EncipherPhrase makes of the same keys
// decrypts back to its plain text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "checks/phrase_encipher.h"
#include "checks/phrase_encryption.h"
#include "util/error.h"

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string keyBlock = input.ConsumeRandomLengthString();
  const std::string plain = input.ConsumeRandomLengthString(24);
  const std::string phrase = input.ConsumeRemainingBytesAsString();

  korvel::checks::TPhraseEncPresharedKeys keys;
  try {
    keys.LoadKeys(keyBlock);
  } catch (const korvel::Error&) {
    if (!keys.Keys().empty()) std::abort();
  }

  try {
    keys.Decrypt(phrase);
  } catch (const korvel::Error& failure) {
    // The message quotes the start position's characters; what() ends at a NUL among them.
    const std::string message = failure.what();
    const bool nulInStart =
        phrase.size() > 4 && phrase.substr(4, 2).find('\0') != std::string::npos;
    if (message.rfind("'x", 0) != 0 ||
        (!nulInStart && !EndsWith(message, "' is not a valid integer value"))) {
      std::abort();
    }
  }

  if (keys.Keys().empty()) return 0;
  korvel::checks::SeededRandom random(size);
  try {
    const std::string enciphered = korvel::checks::EncipherPhrase(keys.Keys(), plain, random);
    if (keys.Decrypt(enciphered) != plain) std::abort();
  } catch (const korvel::Error&) {
    // No pair of lines can spell the text: a clean refusal.
  }
  return 0;
}
