#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "implementation.h"
#include "platform/file_system.h"
#include "platform/held_file.h"

namespace korvel::platform::contract {

// One implementation of FileSystem with a directory of its own for one test, and the test's
// own hands on what lies in it: fixtures are laid out and results are looked at past the
// file system under test, so that a fault in it cannot hide itself.
class FileSystemSubject {
 public:
  enum class HoldMode { Reader, Writer };

  virtual ~FileSystemSubject() = default;

  virtual FileSystem& files() = 0;
  // An empty directory, ending with the native delimiter.
  virtual const std::string& dir() const = 0;
  // dir() followed by relative, with "/" as the native delimiter.
  std::string operator/(std::string_view relative) const;

  virtual void Put(const std::string& relative, std::string_view bytes) = 0;
  virtual std::string Get(const std::string& relative) = 0;
  virtual bool Exists(const std::string& relative) = 0;
  virtual void MakeDir(const std::string& relative) = 0;
  // Puts a file that the system counts as hidden, named after relative; returns its name.
  virtual std::string PutHidden(const std::string& relative) = 0;
  // Holds an existing file open as another process would, until the result goes.
  [[nodiscard]] virtual std::shared_ptr<void> HoldOpen(const std::string& relative,
                                                       HoldMode mode) = 0;
  virtual bool OnlyOwnerCanAccess(const std::string& relative) = 0;
  // CreateHeldFile as this implementation provides it.
  virtual Result<std::unique_ptr<HeldFile>> CreateHeld(const std::string& path) = 0;
};

using FileSystemImplementation = Implementation<FileSystemSubject>;

// The native backend; the in-memory file system; the fault injector over the native backend
// with no fault armed.
FileSystemImplementation NativeFiles();
FileSystemImplementation MemoryFiles();
FileSystemImplementation FaultInjectorWithoutFaults();

// Writes a file in dir that the native system counts as hidden, named after name (each
// system has its own rule); returns the name it got.
std::string PutNativeHiddenFile(const std::string& dir, const std::string& name);

}  // namespace korvel::platform::contract
