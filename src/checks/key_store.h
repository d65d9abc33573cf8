#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "checks/phrase_encryption.h"
#include "platform/file_system.h"

namespace korvel::checks {

// The pre-shared keys of the key file, read and loaded again only when the file has changed
// (FileSystem::VersionOf): a busy relay then neither reads nor parses the key file for every
// request, and a key replacement, or an administrator's new file, still counts from the next
// request on.
class KeyStore {
 public:
  // The keys of the key file at path, read up to maxBytes. Raises as reading and loading it
  // does (a file that cannot be read or is too large: "Cannot open file ..."; no key in it),
  // each time it is asked until the file is mended.
  const TPhraseEncPresharedKeys& Keys(platform::FileSystem& files, const std::string& path,
                                      std::uint64_t maxBytes);

 private:
  struct Loaded {
    std::string path;
    std::uint64_t maxBytes = 0;
    platform::FileVersion version;
  };
  std::optional<Loaded> loaded_;  // what keys_ holds, when it holds a whole key file
  TPhraseEncPresharedKeys keys_;
};

}  // namespace korvel::checks
