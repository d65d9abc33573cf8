#include "checks/request_classifier.h"

#include <optional>
#include <span>
#include <vector>

#include "checks/key_block.h"
#include "checks/phrase_encryption.h"
#include "checks/request_checksum.h"
#include "checks/request_markers.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::checks {
namespace {

constexpr int kChecksumField = 5;

// Stores the whole key replacement, header line included, as the new key file. The file is
// replaced in one step so that a failure cannot leave half a key block behind, and only the
// service's account may read the keys.
void StoreKeyFile(platform::FileSystem& files, const std::string& keyFilePath,
                  const std::vector<std::string>& requestLines) {
  const platform::Status stored = files.ReplaceFileAtomically(
      keyFilePath, util::JoinLinesCrLf(requestLines), platform::FileAccess::OwnerOnly);
  if (stored.failed()) throw Error(util::CannotCreateMessage(keyFilePath, stored.error()));
}

std::string Classify(platform::FileSystem& files, const std::string& stateDir,
                     const std::string& requestPath) {
  const std::vector<std::string> lines = util::ReadFileLines(files, requestPath);

  const std::string upperText = util::UpperAscii(util::JoinLinesCrLf(lines));
  if (IsLogRequest(upperText)) return std::string(protocol::kResultJavaLog);
  const std::string keyFilePath = stateDir + std::string(protocol::kKeyFileName);
  if (IsKeyReplacement(upperText)) {
    StoreKeyFile(files, keyFilePath, lines);
    return std::string(protocol::kResultRekey);
  }

  TPhraseEncPresharedKeys keys;
  keys.LoadKeys(util::JoinLinesCrLf(ReadKeyBlock(files, keyFilePath)));

  if (lines.empty()) throw Error("List index out of bounds (0)");
  const std::string phrase = util::DelimitedField(lines.front(), ',', kChecksumField);
  if (phrase.empty()) return std::string(protocol::kFailedSecurityCheck);

  // An answer that is not a number (every "-ERR" answer among them) fails the check. Taking
  // it as 0 would let anyone without the keys pass a body whose checksum is 0 (one of only
  // line breaks, tabs or bytes above 126) with any faulty phrase.
  const std::optional<std::int32_t> expected = util::ParseInteger(keys.Decrypt(phrase));
  const std::int32_t actual = RequestChecksum(std::span<const std::string>(lines).subspan(1));
  return expected && *expected == actual ? std::string(protocol::kResultValid)
                                         : std::string(protocol::kFailedSecurityCheck);
}

}  // namespace

std::string ClassifyRequest(platform::FileSystem& files, const std::string& stateDir,
                            const std::string& requestPath) {
  try {
    return Classify(files, stateDir, requestPath);
  } catch (const std::exception& failure) {
    return std::string(protocol::kErrorPrefix) + failure.what();
  }
}

}  // namespace korvel::checks
