#pragma once

#include <cstdint>
#include <string>

#include "checks/key_store.h"
#include "platform/file_system.h"
#include "util/file_text.h"

namespace korvel::checks {

// Classifies the taken request at requestPath: "javalog" for a log request, "rekey" for a
// key replacement (already stored as the key file when this returns), "ok" for a request
// whose enciphered checksum matches its body, "ERROR\r\nFailed security check\r\n" when it
// does not, or "ERROR\r\n" followed by the message of whatever failed. Never raises.
//
// stateDir, the service's state directory, ends with the path delimiter; the key file is
// stateDir + "cc.dat". A key
// replacement writes the key file whole or not at all, readable by the service's own
// account only.
//
// The request and the key file are each read only up to maxBytes: a larger one is answered
// "ERROR\r\nCannot open file ..." naming it, and a key replacement whose key file would be
// larger is answered "ERROR\r\nCannot create file ...".
std::string ClassifyRequest(platform::FileSystem& files, const std::string& stateDir,
                            const std::string& requestPath,
                            std::uint64_t maxBytes = util::kDefaultMaxFileBytes);
// The same for a request the caller has read already (or failed to read): content is what
// the request file held, as ReadWholeFile or ReadRequest returned it.
std::string ClassifyRequest(platform::FileSystem& files, const std::string& stateDir,
                            const std::string& requestPath,
                            const platform::Result<std::string>& content,
                            std::uint64_t maxBytes = util::kDefaultMaxFileBytes);
// The same with the keys kept in keys from one request to the next.
std::string ClassifyRequest(platform::FileSystem& files, KeyStore& keys,
                            const std::string& stateDir, const std::string& requestPath,
                            const platform::Result<std::string>& content,
                            std::uint64_t maxBytes = util::kDefaultMaxFileBytes);

}  // namespace korvel::checks
