#include "checks/request_classifier.h"

#include <optional>
#include <string_view>

#include "checks/key_block.h"
#include "checks/key_store.h"
#include "checks/phrase_encryption.h"
#include "checks/request_checksum.h"
#include "checks/request_markers.h"
#include "checks/text_lines.h"
#include "util/error.h"
#include "util/file_text.h"
#include "util/protocol.h"
#include "util/text.h"

namespace korvel::checks {
namespace {

constexpr int kChecksumField = 5;
constexpr std::string_view kLineBreak = "\r\n";

// Stores the whole key replacement, header line included, each line followed by CR LF, as
// the new key file. The file is replaced in one step so that a failure cannot leave half a
// key block behind, and only the service's account may read the keys. A key file that would
// be larger than the service reads back is refused here rather than stored and failing every
// request after it.
void StoreKeyFile(platform::FileSystem& files, const std::string& keyFilePath,
                  std::string_view requestText, std::uint64_t maxBytes) {
  std::uint64_t size = 0;
  ForEachLine(requestText,
              [&](std::string_view line, std::size_t) { size += line.size() + kLineBreak.size(); });
  if (size > maxBytes) {
    throw Error(util::CannotCreateMessage(
        keyFilePath, {platform::OsErrorKind::TooLarge, 0, "File too large", keyFilePath}));
  }
  std::string keyFile;
  keyFile.reserve(static_cast<std::size_t>(size));
  ForEachLine(requestText, [&](std::string_view line, std::size_t) {
    keyFile += line;
    keyFile += kLineBreak;
  });
  const platform::Status stored =
      files.ReplaceFileAtomically(keyFilePath, keyFile, platform::FileAccess::OwnerOnly);
  if (stored.failed()) throw Error(util::CannotCreateMessage(keyFilePath, stored.error()));
}

// The request is looked at as one text, never split into a list of lines: a request of
// millions of empty lines then costs no more memory than its bytes.
std::string Classify(platform::FileSystem& files, KeyStore& keyStore, const std::string& stateDir,
                     const std::string& requestPath, const platform::Result<std::string>& read,
                     std::uint64_t maxBytes) {
  if (read.failed()) {
    throw Error(util::CannotOpenMessage(requestPath, read.error()), read.error().code);
  }
  const std::string_view text = TextBeforeNul(read.value());

  if (IsLogRequest(text)) return std::string(protocol::kResultJavaLog);
  const std::string keyFilePath = stateDir + std::string(protocol::kKeyFileName);
  if (IsKeyReplacement(text)) {
    StoreKeyFile(files, keyFilePath, text, maxBytes);
    return std::string(protocol::kResultRekey);
  }

  const TPhraseEncPresharedKeys& keys = keyStore.Keys(files, keyFilePath, maxBytes);

  std::optional<std::string_view> header;
  std::size_t bodyStart = text.size();
  ForEachLine(text, [&](std::string_view line, std::size_t start) {
    if (!header) {
      header = line;
    } else if (bodyStart == text.size()) {
      bodyStart = start;
    }
  });
  if (!header) throw Error("List index out of bounds (0)");
  const std::string phrase = util::DelimitedField(*header, ',', kChecksumField);
  if (phrase.empty()) return std::string(protocol::kFailedSecurityCheck);

  // An answer that is not a number (every "-ERR" answer among them) fails the check. Taking
  // it as 0 would let anyone without the keys pass a body whose checksum is 0 (one of only
  // line breaks, tabs or bytes above 126) with any faulty phrase.
  const std::optional<std::int32_t> expected = util::ParseInteger(keys.Decrypt(phrase));
  const std::int32_t actual = TextChecksum(text.substr(bodyStart));
  return expected && *expected == actual ? std::string(protocol::kResultValid)
                                         : std::string(protocol::kFailedSecurityCheck);
}

}  // namespace

std::string ClassifyRequest(platform::FileSystem& files, const std::string& stateDir,
                            const std::string& requestPath, std::uint64_t maxBytes) {
  return ClassifyRequest(files, stateDir, requestPath, files.ReadWholeFile(requestPath, maxBytes),
                         maxBytes);
}

std::string ClassifyRequest(platform::FileSystem& files, const std::string& stateDir,
                            const std::string& requestPath,
                            const platform::Result<std::string>& content, std::uint64_t maxBytes) {
  KeyStore keys;
  return ClassifyRequest(files, keys, stateDir, requestPath, content, maxBytes);
}

std::string ClassifyRequest(platform::FileSystem& files, KeyStore& keys,
                            const std::string& stateDir, const std::string& requestPath,
                            const platform::Result<std::string>& content, std::uint64_t maxBytes) {
  try {
    return Classify(files, keys, stateDir, requestPath, content, maxBytes);
  } catch (const std::exception& failure) {
    return std::string(protocol::kErrorPrefix) + failure.what();
  }
}

}  // namespace korvel::checks
