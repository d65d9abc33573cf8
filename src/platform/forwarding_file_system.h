/*
 * Decorates another FileSystem: each override passes its arguments unchanged to the same call on
 * the target and returns the target's Result or Status untouched. Caps, sharing rules, seals and
 * failures therefore all come from the target. The wrapper holds no state of its own beyond the
 * reference, and derived classes reach the target through target().
 */
#pragma once

#include "platform/file_system.h"

namespace korvel::platform {

// A FileSystem that hands every call to another one. Derive from it and override the one
// call you want to change (to count it, to make it fail, to watch it); the rest goes on to
// the target untouched.
class ForwardingFileSystem : public FileSystem {
 public:
  // Stores only a reference, so the target must outlive this object and every call made through
  // it.
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  Result<std::vector<DirEntry>> Scan(const std::string& dir, const std::string& mask,
                                     ScanFilter filter) override {
    return target_.Scan(dir, mask, filter);
  }
  Result<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes) override {
    return target_.ReadWholeFile(path, maxBytes);
  }
  Result<std::string> ReadRequest(const std::string& path, std::uint64_t maxBytes) override {
    return target_.ReadRequest(path, maxBytes);
  }
  // Sealing and later RemoveFile both reach the same target, so a seal made through the wrapper is
  // released by a removal made through it.
  Status Seal(const std::string& path, std::string_view checked) override {
    return target_.Seal(path, checked);
  }
  Status ClearSealRemnants(const std::string& dir) override {
    return target_.ClearSealRemnants(dir);
  }
  Result<FileVersion> VersionOf(const std::string& path) override {
    return target_.VersionOf(path);
  }
  Result<std::string> ReadFileHead(const std::string& path, std::uint64_t maxBytes) override {
    return target_.ReadFileHead(path, maxBytes);
  }
  Status WriteWholeFile(const std::string& path, std::string_view bytes) override {
    return target_.WriteWholeFile(path, bytes);
  }
  Status CreateNewFile(const std::string& path, std::string_view bytes,
                       FileAccess access) override {
    return target_.CreateNewFile(path, bytes, access);
  }
  Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                               FileAccess access) override {
    return target_.ReplaceFileAtomically(path, bytes, access);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    return target_.Rename(from, to);
  }
  Status RemoveFile(const std::string& path) override { return target_.RemoveFile(path); }
  Status MakeDirectory(const std::string& path) override { return target_.MakeDirectory(path); }
  Status DeleteDirectory(const std::string& path) override {
    return target_.DeleteDirectory(path);
  }
  bool FileExists(const std::string& path) override { return target_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override {
    return target_.DirectoryExists(path);
  }
  Result<std::vector<DirEntry>> ScanUpTo(const std::string& dir, const std::string& mask,
                                         ScanFilter filter, std::size_t limit) override {
    // The limit goes on unchanged, so what limit 0 lists or fails on is the target's behaviour.
    return target_.ScanUpTo(dir, mask, filter, limit);
  }

 protected:
  // Lets an override inspect or alter a call and then forward it, for example counting a Scan
  // before returning target().Scan(...).
  FileSystem& target() { return target_; }

 private:
  // A reference member makes the class not copy-assignable, and the wrapper can never be
  // re-pointed at another target.
  FileSystem& target_;
};

}  // namespace korvel::platform
