/*
 * Wraps a file system and a process control so tests can make chosen calls fail. Each wrapper
 * method first asks Due whether an armed fault fires for its call kind and subject. If one does,
 * the method returns a generated OsError; otherwise it forwards to the wrapped target. A fault
 * counts only calls whose subject (for Rename, either path) contains its filter text, and it fires
 * on the nth such call and, when persistent, on every later one. The file system wrapper also
 * counts every call per kind and every injected failure.
 */
#include "support/fault_injection.h"

namespace korvel::testing {
namespace {

using platform::OsError;
using platform::OsErrorKind;

// Gives each injected error a system-like description so that messages built from it read like
// real ones. Kinds without a case get a generic text.
const char* DescriptionOf(OsErrorKind kind) {
  switch (kind) {
    case OsErrorKind::FileNotFound:
      return "No such file or directory";
    case OsErrorKind::PathNotFound:
      return "The system cannot find the path specified";
    case OsErrorKind::AccessDenied:
      return "Permission denied";
    case OsErrorKind::SharingViolation:
      return "The file is locked by another process";
    case OsErrorKind::AlreadyExists:
      return "File exists";
    case OsErrorKind::DiskFull:
      return "No space left on device";
    case OsErrorKind::IoError:
      return "Input/output error";
    case OsErrorKind::NameTooLong:
      return "File name too long";
    case OsErrorKind::TooManyOpenFiles:
      return "Too many open files";
    case OsErrorKind::TooLarge:
      return "File too large";
    default:
      return "Injected failure";
  }
}

// Takes one matching call into account; true when the fault is due on it.
template <class Armed>
bool Counts(Armed& armed, const std::string& path, const std::string& other) {
  // An empty filter matches every call. Otherwise a call counts only when the text appears in the
  // first or the second path.
  const std::string& part = armed.fault.pathContains;
  if (!part.empty() && path.find(part) == std::string::npos &&
      other.find(part) == std::string::npos) {
    return false;
  }
  // seen counts matching calls from one. With nth = 2 the second matching call fails, and with
  // persistent set the third and every later one fail too. A fault that is not persistent fires
  // exactly once.
  ++armed.seen;
  return armed.seen == armed.fault.nth || (armed.fault.persistent && armed.seen > armed.fault.nth);
}

}  // namespace

const char* NameOf(FsCall call) {
  switch (call) {
    case FsCall::Scan:
      return "Scan";
    case FsCall::ReadWholeFile:
      return "ReadWholeFile";
    case FsCall::ReadRequest:
      return "ReadRequest";
    case FsCall::Seal:
      return "Seal";
    case FsCall::VersionOf:
      return "VersionOf";
    case FsCall::ReadFileHead:
      return "ReadFileHead";
    case FsCall::WriteWholeFile:
      return "WriteWholeFile";
    case FsCall::CreateNewFile:
      return "CreateNewFile";
    case FsCall::ReplaceFileAtomically:
      return "ReplaceFileAtomically";
    case FsCall::Rename:
      return "Rename";
    case FsCall::RemoveFile:
      return "RemoveFile";
    case FsCall::MakeDirectory:
      return "MakeDirectory";
    case FsCall::DeleteDirectory:
      return "DeleteDirectory";
    case FsCall::ScanUpTo:
      return "ScanUpTo";
  }
  // Reached only for a value outside the listed enumerators, since every case returns.
  return "?";
}

OsError InjectedError(OsErrorKind kind, const std::string& subject) {
  // The number is 1000 plus the kind's enum value, so two injected errors of different kinds carry
  // different numbers.
  return OsError{kind, 1000 + static_cast<int>(kind), DescriptionOf(kind), subject};
}

int FaultInjectingFileSystem::Calls(FsCall call) const {
  const auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

bool FaultInjectingFileSystem::Due(FsCall call, const std::string& path, const std::string& other,
                                   OsError& error) {
  // Every call is counted whether or not a fault fires, so Calls reports all traffic of that kind.
  ++calls_[call];
  bool due = false;
  // Every armed fault sees the call even after one has fired, so each keeps its own count, but
  // only the first due fault sets the error. For example, two faults both with nth = 1 each count
  // the call, and the first one's kind is returned.
  for (Armed& armed : faults_[call]) {
    if (Counts(armed, path, other) && !due) {
      due = true;
      // The error names the first path only, also for Rename.
      error = InjectedError(armed.fault.kind, path);
    }
  }
  // injected_ grows once per failed call, not once per fault that came due.
  if (due) ++injected_;
  return due;
}

platform::Result<std::vector<platform::DirEntry>> FaultInjectingFileSystem::Scan(
    const std::string& dir, const std::string& mask, platform::ScanFilter filter) {
  OsError error;
  // An empty string stands for the absent second path, and an empty string never contains a
  // non-empty filter.
  if (Due(FsCall::Scan, dir, {}, error)) return error;
  return target().Scan(dir, mask, filter);
}

platform::Result<std::string> FaultInjectingFileSystem::ReadWholeFile(const std::string& path,
                                                                      std::uint64_t maxBytes) {
  OsError error;
  if (Due(FsCall::ReadWholeFile, path, {}, error)) return error;
  return target().ReadWholeFile(path, maxBytes);
}

platform::Result<std::string> FaultInjectingFileSystem::ReadRequest(const std::string& path,
                                                                    std::uint64_t maxBytes) {
  OsError error;
  if (Due(FsCall::ReadRequest, path, {}, error)) return error;
  return target().ReadRequest(path, maxBytes);
}

platform::Status FaultInjectingFileSystem::Seal(const std::string& path, std::string_view checked) {
  OsError error;
  if (Due(FsCall::Seal, path, {}, error)) return error;
  return target().Seal(path, checked);
}

platform::Result<platform::FileVersion> FaultInjectingFileSystem::VersionOf(
    const std::string& path) {
  OsError error;
  if (Due(FsCall::VersionOf, path, {}, error)) return error;
  return target().VersionOf(path);
}

platform::Result<std::string> FaultInjectingFileSystem::ReadFileHead(const std::string& path,
                                                                     std::uint64_t maxBytes) {
  OsError error;
  if (Due(FsCall::ReadFileHead, path, {}, error)) return error;
  return target().ReadFileHead(path, maxBytes);
}

platform::Status FaultInjectingFileSystem::WriteWholeFile(const std::string& path,
                                                          std::string_view bytes) {
  OsError error;
  if (Due(FsCall::WriteWholeFile, path, {}, error)) {
    // A full disk shows while writing; everything else when the file is opened.
    error.step =
        error.kind == OsErrorKind::DiskFull ? platform::OsStep::Write : platform::OsStep::Create;
    return error;
  }
  return target().WriteWholeFile(path, bytes);
}

platform::Status FaultInjectingFileSystem::CreateNewFile(const std::string& path,
                                                         std::string_view bytes,
                                                         platform::FileAccess access) {
  OsError error;
  if (Due(FsCall::CreateNewFile, path, {}, error)) {
    error.step =
        error.kind == OsErrorKind::DiskFull ? platform::OsStep::Write : platform::OsStep::Create;
    return error;
  }
  return target().CreateNewFile(path, bytes, access);
}

platform::Status FaultInjectingFileSystem::ReplaceFileAtomically(const std::string& path,
                                                                 std::string_view bytes,
                                                                 platform::FileAccess access) {
  OsError error;
  if (Due(FsCall::ReplaceFileAtomically, path, {}, error)) {
    // Unlike the two writers above, a replace always fails at the create step, whatever the kind.
    error.step = platform::OsStep::Create;
    return error;
  }
  return target().ReplaceFileAtomically(path, bytes, access);
}

platform::Status FaultInjectingFileSystem::Rename(const std::string& from, const std::string& to) {
  OsError error;
  // Both paths are offered to the filter, so a fault can target either the source or the
  // destination of the rename.
  if (Due(FsCall::Rename, from, to, error)) return error;
  return target().Rename(from, to);
}

platform::Status FaultInjectingFileSystem::RemoveFile(const std::string& path) {
  OsError error;
  if (Due(FsCall::RemoveFile, path, {}, error)) return error;
  return target().RemoveFile(path);
}

platform::Status FaultInjectingFileSystem::MakeDirectory(const std::string& path) {
  OsError error;
  if (Due(FsCall::MakeDirectory, path, {}, error)) return error;
  return target().MakeDirectory(path);
}

platform::Status FaultInjectingFileSystem::DeleteDirectory(const std::string& path) {
  OsError error;
  if (Due(FsCall::DeleteDirectory, path, {}, error)) return error;
  return target().DeleteDirectory(path);
}

bool FaultInjectingProcessControl::Due(ProcessCall call, const std::string& subject,
                                       OsError& error) {
  bool due = false;
  for (Armed& armed : faults_[call]) {
    // Same first-due rule as the file system wrapper, but calls here are not counted and no
    // injected total is kept.
    if (Counts(armed, subject, {}) && !due) {
      due = true;
      error = InjectedError(armed.fault.kind, subject);
    }
  }
  return due;
}

platform::Result<platform::ProcessId> FaultInjectingProcessControl::Launch(
    const std::string& program, const std::vector<std::string>& arguments) {
  OsError error;
  if (Due(ProcessCall::Launch, program, error)) return error;
  return target_.Launch(program, arguments);
}

platform::Result<std::vector<platform::ProcessId>> FaultInjectingProcessControl::ListProcessIds() {
  OsError error;
  // Without a subject, only a fault with an empty filter can match a listing call.
  if (Due(ProcessCall::ListProcessIds, {}, error)) return error;
  return target_.ListProcessIds();
}

platform::Result<std::string> FaultInjectingProcessControl::ExeName(platform::ProcessId id) {
  OsError error;
  // The id is matched as decimal text, so a filter of "10" also matches id 1000 or 310.
  if (Due(ProcessCall::ExeName, std::to_string(id), error)) return error;
  return target_.ExeName(id);
}

platform::Status FaultInjectingProcessControl::Kill(platform::ProcessId id) {
  OsError error;
  if (Due(ProcessCall::Kill, std::to_string(id), error)) return error;
  return target_.Kill(id);
}

platform::Result<std::vector<platform::DirEntry>> FaultInjectingFileSystem::ScanUpTo(
    const std::string& dir, const std::string& mask, platform::ScanFilter filter,
    std::size_t limit) {
  OsError error;
  if (Due(FsCall::ScanUpTo, dir, {}, error)) return error;
  // ScanUpTo has its own call kind and its own counters, so a fault armed for Scan never fails it.
  return target().ScanUpTo(dir, mask, filter, limit);
}

}  // namespace korvel::testing
