#include "checks/key_store.h"

#include "checks/key_block.h"
#include "util/file_text.h"

namespace korvel::checks {

const TPhraseEncPresharedKeys& KeyStore::Keys(platform::FileSystem& files, const std::string& path,
                                              std::uint64_t maxBytes) {
  const platform::Result<platform::FileVersion> version = files.VersionOf(path);
  if (version.ok() && loaded_ && loaded_->path == path && loaded_->maxBytes == maxBytes &&
      loaded_->version == version.value()) {
    return keys_;
  }
  // The version is taken before the read: a file that changes in between is read again at
  // the next request, never kept under a version it does not have. A version that is not
  // settled yet may hide a write to come, so the file is read again until it is.
  loaded_.reset();
  keys_.LoadKeys(CutKeyBlockText(util::ReadFileText(files, path, maxBytes)));
  if (version.ok() && version.value().settled) loaded_ = Loaded{path, maxBytes, version.value()};
  return keys_;
}

}  // namespace korvel::checks
