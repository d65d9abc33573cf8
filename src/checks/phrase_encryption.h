#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::checks {

// Holds a block of pre-shared key lines and turns an enciphered phrase back into its plain
// text. A phrase is three parameters of one or two hexadecimal digits each (output line, step
// line, start position) followed by the cipher text. Each cipher character moves a position
// over the output line by its own position in the step line (forward on odd phrase positions,
// backward on even ones) and takes the output line's character there; the result is then
// run-length expanded with the output line's last character as the run marker.
class TPhraseEncPresharedKeys {
 public:
  TPhraseEncPresharedKeys() = default;
  virtual ~TPhraseEncPresharedKeys() = default;
  TPhraseEncPresharedKeys(const TPhraseEncPresharedKeys&) = delete;
  TPhraseEncPresharedKeys& operator=(const TPhraseEncPresharedKeys&) = delete;

  // Replaces the key lines with the lines of text, trailing empty lines dropped. Only the
  // first kNameableKeyLines lines are kept: a phrase's parameters name no later one. Raises
  // korvel::Error "List index out of bounds (-1)" when no line has characters; no key lines
  // remain then.
  void LoadKeys(std::string_view text);

  // The plain text, or one of the "-ERR ..." answers. Raises korvel::Error
  // "'x..' is not a valid integer value" when the third parameter is not hexadecimal.
  std::string Decrypt(std::string_view phrase) const;

  // Run-length expansion: marker, character, digit stands for the character repeated digit
  // times; a marker not followed by a character and a digit is dropped, one among the last
  // two characters is copied. Raises korvel::Error for an empty text.
  static std::string ExpandRuns(std::string_view text, char marker);

  // Two hexadecimal digits name a key line.
  static constexpr std::size_t kNameableKeyLines = 255;

  // The loaded key lines, line 1 first.
  const std::vector<std::string>& Keys() const { return KeyLines; }

 private:
  std::mutex KeyLock;
  std::vector<std::string> KeyLines;
};

inline constexpr std::string_view kFaultyKeyParameter1 = "-ERR Faulty key parameter 1";
inline constexpr std::string_view kFaultyKeyParameter2 = "-ERR Faulty key parameter 2";
inline constexpr std::string_view kFaultyKeyParameter3 = "-ERR Faulty key parameter 3";
inline constexpr std::string_view kDecryptionException =
    "-ERR Exception occurred during decryption process";

}  // namespace korvel::checks
