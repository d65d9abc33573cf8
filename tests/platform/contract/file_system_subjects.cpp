/*
 * Provides three FileSystemSubject implementations for the contract suites: the native backend
 * over a fresh temporary directory, the in-memory file system, and the fault injector wrapping the
 * native backend with nothing armed. Fixtures are written and read back through TempDir or
 * MemoryFileSystem helpers, never through files(), so results are checked outside the file system
 * under test. FaultInjectorSubject inherits every fixture helper from NativeSubject and replaces
 * only files(). Each factory returns a name plus a lambda that builds a new subject for each test
 * case.
 */
#include "file_system_subjects.h"

#include "platform/platform.h"
#include "support/fault_injection.h"
#include "support/file_access.h"
#include "support/held_open_file.h"
#include "support/memory_file_system.h"
#include "support/native_path.h"
#include "support/temp_dir.h"

namespace korvel::platform::contract {
namespace {

// A fresh temporary directory on disk, worked on through the native backend.
class NativeSubject : public FileSystemSubject {
 public:
  // The native file system is shared by the whole process; only dir_ is private to one test.
  FileSystem& files() override { return NativePlatform().files; }
  const std::string& dir() const override { return dir_.path(); }

  void Put(const std::string& relative, std::string_view bytes) override {
    dir_.Write(relative, bytes);
  }
  std::string Get(const std::string& relative) override { return dir_.Read(relative); }
  bool Exists(const std::string& relative) override { return dir_.Exists(relative); }
  void MakeDir(const std::string& relative) override { dir_.MakeDir(relative); }
  std::string PutHidden(const std::string& relative) override {
    return PutNativeHiddenFile(dir_.path(), relative);
  }
  std::shared_ptr<void> HoldOpen(const std::string& relative, HoldMode mode) override {
    auto hold = std::make_shared<testing::HeldOpenFile>(
        dir_ / relative, mode == HoldMode::Writer ? testing::HeldOpenFile::Mode::Writer
                                                  : testing::HeldOpenFile::Mode::Reader);
    // A failed hold marks the case failed and names the path, but the hold is still returned.
    EXPECT_TRUE(hold->held()) << relative;
    return hold;
  }
  bool OnlyOwnerCanAccess(const std::string& relative) override {
    return testing::OnlyOwnerCanAccess(dir_ / relative);
  }
  // The path is used as given, not joined to dir(); callers pass a full path such as at_ /
  // "answer.rest".
  Result<std::unique_ptr<HeldFile>> CreateHeld(const std::string& path) override {
    return CreateHeldFile(path);
  }

 private:
  testing::TempDir dir_;
};

// The native backend seen through the fault injector, with nothing armed: every call must
// come out as if the injector were not there.
class FaultInjectorSubject final : public NativeSubject {
 public:
  FileSystem& files() override { return injector_; }

 private:
  // Every call goes on to the native file system, because no fault is ever armed here.
  testing::FaultInjectingFileSystem injector_{NativePlatform().files};
};

class MemorySubject final : public FileSystemSubject {
 public:
  // The constructor body runs after files_ and dir_ are initialized, so dir() exists and is empty
  // before any test uses it.
  MemorySubject() { files_.AddDirectories(dir_); }

  FileSystem& files() override { return files_; }
  const std::string& dir() const override { return dir_; }

  void Put(const std::string& relative, std::string_view bytes) override {
    files_.AddFile(*this / relative, std::string(bytes));
  }
  std::string Get(const std::string& relative) override {
    const std::optional<std::string> bytes = files_.Content(*this / relative);
    EXPECT_TRUE(bytes.has_value()) << "no file " << relative;
    // When the file is missing, the case fails and an empty string is returned so the test can go
    // on.
    return bytes.value_or("");
  }
  bool Exists(const std::string& relative) override {
    // Counts both files and directories, as the native TempDir::Exists is expected to.
    return files_.Content(*this / relative).has_value() || files_.DirectoryExists(*this / relative);
  }
  void MakeDir(const std::string& relative) override { files_.AddDirectories(*this / relative); }
  std::string PutHidden(const std::string& relative) override {
    // A leading dot is the hidden rule here, so "x" becomes an empty file ".x" and the name ".x"
    // is returned.
    Put("." + relative, "");
    return "." + relative;
  }
  std::shared_ptr<void> HoldOpen(const std::string& relative, HoldMode mode) override {
    return files_.HoldOpen(*this / relative, mode == HoldMode::Writer
                                                 ? testing::MemoryFileSystem::HoldMode::Writer
                                                 : testing::MemoryFileSystem::HoldMode::Reader);
  }
  bool OnlyOwnerCanAccess(const std::string& relative) override {
    return files_.AccessOf(*this / relative) == FileAccess::OwnerOnly;
  }
  Result<std::unique_ptr<HeldFile>> CreateHeld(const std::string& path) override {
    return files_.CreateHeldFile(path);
  }

 private:
  testing::MemoryFileSystem files_;
  // Passed through NativePath so it uses native delimiters and keeps the trailing delimiter that
  // dir() promises.
  const std::string dir_ = testing::NativePath("/memory/contract/");
};

}  // namespace

std::string FileSystemSubject::operator/(std::string_view relative) const {
  // For example, "missing/f" becomes dir() followed by missing, a native delimiter, and f.
  return dir() + testing::NativePath(relative);
}

FileSystemImplementation NativeFiles() {
  // The name labels each instantiated case, and the lambda runs once per case.
  return {"Native", [] { return std::make_unique<NativeSubject>(); }};
}

FileSystemImplementation MemoryFiles() {
  return {"Memory", [] { return std::make_unique<MemorySubject>(); }};
}

FileSystemImplementation FaultInjectorWithoutFaults() {
  return {"FaultInjectorWithoutFaults", [] { return std::make_unique<FaultInjectorSubject>(); }};
}

}  // namespace korvel::platform::contract
