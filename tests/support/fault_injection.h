#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/forwarding_file_system.h"
#include "platform/process_control.h"

namespace korvel::testing {

// The calls of a FileSystem or ProcessControl a fault can be aimed at.
enum class FsCall {
  Scan,
  ReadWholeFile,
  ReadRequest,
  Seal,
  VersionOf,
  ReadFileHead,
  WriteWholeFile,
  CreateNewFile,
  ReplaceFileAtomically,
  Rename,
  RemoveFile,
  MakeDirectory,
  DeleteDirectory,
  ScanUpTo,
};
enum class ProcessCall { Launch, ListProcessIds, ExeName, Kill };

const char* NameOf(FsCall call);

// A fault to inject: which call fails, with what error, and when. The Nth matching call
// fails (N counts from 1), or every matching call from the Nth on when `persistent`.
// `pathContains` narrows the calls that count to those whose path (for a rename: either
// path) holds that text.
struct Fault {
  platform::OsErrorKind kind = platform::OsErrorKind::IoError;
  int nth = 1;
  bool persistent = false;
  std::string pathContains;
};

// The error a fault injects, with a description as the system would word it.
platform::OsError InjectedError(platform::OsErrorKind kind, const std::string& subject);

// A file system over another one that fails chosen calls on purpose and counts every call.
// Faults can be added and cleared while the code under test runs.
class FaultInjectingFileSystem final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  void Inject(FsCall call, Fault fault) { faults_[call].push_back(Armed{fault, 0}); }
  void ClearFaults() { faults_.clear(); }
  int Calls(FsCall call) const;
  int Injected() const { return injected_; }

  platform::Result<std::vector<platform::DirEntry>> Scan(const std::string& dir,
                                                         const std::string& mask,
                                                         platform::ScanFilter filter) override;
  platform::Result<std::string> ReadWholeFile(const std::string& path,
                                              std::uint64_t maxBytes) override;
  platform::Result<std::string> ReadRequest(const std::string& path,
                                            std::uint64_t maxBytes) override;
  platform::Status Seal(const std::string& path, std::string_view checked) override;
  platform::Status ClearSealRemnants(const std::string& dir) override {
    return target().ClearSealRemnants(dir);
  }
  platform::Result<platform::FileVersion> VersionOf(const std::string& path) override;
  platform::Result<std::string> ReadFileHead(const std::string& path,
                                             std::uint64_t maxBytes) override;
  platform::Status WriteWholeFile(const std::string& path, std::string_view bytes) override;
  platform::Status CreateNewFile(const std::string& path, std::string_view bytes,
                                 platform::FileAccess access) override;
  platform::Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                         platform::FileAccess access) override;
  platform::Status Rename(const std::string& from, const std::string& to) override;
  platform::Status RemoveFile(const std::string& path) override;
  platform::Status MakeDirectory(const std::string& path) override;
  platform::Status DeleteDirectory(const std::string& path) override;
  platform::Result<std::vector<platform::DirEntry>> ScanUpTo(const std::string& dir,
                                                             const std::string& mask,
                                                             platform::ScanFilter filter,
                                                             std::size_t limit) override;

 private:
  struct Armed {
    Fault fault;
    int seen = 0;  // matching calls so far
  };
  // The error to fail this call with, if a fault is due.
  bool Due(FsCall call, const std::string& path, const std::string& other,
           platform::OsError& error);

  std::map<FsCall, std::vector<Armed>> faults_;
  std::map<FsCall, int> calls_;
  int injected_ = 0;
};

// Process control over another one that fails chosen calls on purpose.
class FaultInjectingProcessControl final : public platform::ProcessControl {
 public:
  explicit FaultInjectingProcessControl(platform::ProcessControl& target) : target_(target) {}

  void Inject(ProcessCall call, Fault fault) { faults_[call].push_back(Armed{fault, 0}); }
  void ClearFaults() { faults_.clear(); }

  platform::Result<platform::ProcessId> Launch(const std::string& program,
                                               const std::vector<std::string>& arguments) override;
  platform::Result<std::vector<platform::ProcessId>> ListProcessIds() override;
  bool IsRunning(platform::ProcessId id) override { return target_.IsRunning(id); }
  platform::Result<std::string> ExeName(platform::ProcessId id) override;
  platform::Status Kill(platform::ProcessId id) override;
  void Release(platform::ProcessId id) override { target_.Release(id); }

 private:
  struct Armed {
    Fault fault;
    int seen = 0;
  };
  bool Due(ProcessCall call, const std::string& subject, platform::OsError& error);

  platform::ProcessControl& target_;
  std::map<ProcessCall, std::vector<Armed>> faults_;
};

}  // namespace korvel::testing
