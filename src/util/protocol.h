#pragma once

#include <cstddef>
#include <string_view>

// Names, extensions and response texts of the file exchange between client, service and
// child program. Clients and child programs rely on every byte of them.
namespace korvel::protocol {

inline constexpr std::string_view kServiceName = "KorvelHOLService";
inline constexpr std::string_view kDisplayName = "Korvel HIC Online Service";

// Files of the service: beside the executable, or in the directories a service manager gives.
inline constexpr std::string_view kSettingsExtension = ".inf";
inline constexpr std::string_view kKeyFileName = "cc.dat";
inline constexpr std::string_view kErrorFileName = "error.txt";
inline constexpr std::string_view kStoreRootName = "PsiStores";
inline constexpr std::string_view kChildProgramName = "tarnex.exe";
inline constexpr std::string_view kChildFinalArgument = "/k";

// Control directories are named after their directory: dir + "control" + delimiter.
inline constexpr std::string_view kControlDirName = "control";

// File states of one request.
inline constexpr std::string_view kRequestExt = ".hlf";
inline constexpr std::string_view kQueuedExt = ".hlq";
inline constexpr std::string_view kTakenExt = ".hlt";
inline constexpr std::string_view kRawResponseExt = ".rest";
inline constexpr std::string_view kStagedResponseExt = ".rest1";
// The service's own answer while it is written, before it takes the raw response's name.
inline constexpr std::string_view kDraftAnswerExt = ".rest0";
inline constexpr std::string_view kPublishedResponseExt = ".resp";

inline constexpr std::string_view kRequestMask = "*.hlf";
inline constexpr std::string_view kQueuedMask = "*.hlq";
inline constexpr std::string_view kTakenMask = "*.hlt";
inline constexpr std::string_view kRawResponseMask = "*.rest";
inline constexpr std::string_view kStagedResponseMask = "*.rest1";
inline constexpr std::string_view kDraftAnswerMask = "*.rest0";

// The longest file name, in bytes, that every supported file system takes.
inline constexpr std::size_t kMaxFileNameLength = 255;

// Classification results.
inline constexpr std::string_view kResultValid = "ok";
inline constexpr std::string_view kResultJavaLog = "javalog";
inline constexpr std::string_view kResultRekey = "rekey";

// Response texts the service writes itself.
inline constexpr std::string_view kErrorPrefix = "ERROR\r\n";
inline constexpr std::string_view kOkPrefix = "OK\r\n";
inline constexpr std::string_view kRekeyAnswer = "OK";
inline constexpr std::string_view kFailedSecurityCheck = "ERROR\r\nFailed security check\r\n";
inline constexpr std::string_view kTimeOutAnswer = "ERROR\r\nTime Out\r\n";
inline constexpr std::string_view kInternalErrorAnswer = "ERROR\r\nInternal Error\r\n";
inline constexpr std::string_view kNoContentAnswer = "ERROR\r\nNo content has been returned";

}  // namespace korvel::protocol
