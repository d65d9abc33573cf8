#include "checks/key_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "checks/request_classifier.h"
#include "platform/forwarding_file_system.h"
#include "support/fault_injection.h"
#include "support/memory_file_system.h"

namespace korvel::checks {
namespace {

// Two key files of the same size. With the first, the phrase 010205ba decrypts to "65", the
// checksum of the body "A"; with the second (its lines swapped) it does not.
constexpr const char kKeys[] =
    "HOLREQ,SETKEYS,k,2,\r\nBEGINDOC,0\r\n0123456789\r\nabcdefghij\r\nSETKEYS,0\r\nENDDOC,0\r\n";
constexpr const char kSwappedKeys[] =
    "HOLREQ,SETKEYS,k,2,\r\nBEGINDOC,0\r\nabcdefghij\r\n0123456789\r\nSETKEYS,0\r\nENDDOC,0\r\n";
constexpr const char kRequest[] = "H,2,3,4,010205ba\r\nA";
const std::string kFailed = "ERROR\r\nFailed security check\r\n";

// The keys are read once and kept while the key file stays as it was; any change of the file,
// its removal included, counts from the next request on.
TEST(KeyStoreTest, TheKeyFileIsReadAgainOnlyWhenItChanged) {
  testing::MemoryFileSystem memory;
  testing::FaultInjectingFileSystem files(memory);
  memory.AddFile("/s/cc.dat", kKeys);
  KeyStore keys;
  const auto classify = [&] {
    return ClassifyRequest(files, keys, "/s/", "/s/X.hlt", std::string(kRequest));
  };
  EXPECT_EQ(classify(), "ok");
  EXPECT_EQ(classify(), "ok");
  EXPECT_EQ(files.Calls(testing::FsCall::ReadWholeFile), 1);

  memory.AddFile("/s/cc.dat", kSwappedKeys);
  EXPECT_EQ(classify(), kFailed);
  EXPECT_EQ(files.Calls(testing::FsCall::ReadWholeFile), 2);

  ASSERT_TRUE(files.RemoveFile("/s/cc.dat").ok());
  EXPECT_EQ(classify().rfind("ERROR\r\nCannot open file \"/s/cc.dat\"", 0), 0u);
  EXPECT_EQ(classify().rfind("ERROR\r\nCannot open file \"/s/cc.dat\"", 0), 0u);

  // Without a version to compare, the file is read for every request.
  memory.AddFile("/s/cc.dat", kKeys);
  files.Inject(testing::FsCall::VersionOf,
               testing::Fault{platform::OsErrorKind::IoError, 1, true, ""});
  const int readsBefore = files.Calls(testing::FsCall::ReadWholeFile);
  EXPECT_EQ(classify(), "ok");
  EXPECT_EQ(classify(), "ok");
  EXPECT_EQ(files.Calls(testing::FsCall::ReadWholeFile), readsBefore + 2);
}

// File times move only by the clock's tick: a key file rewritten in place with as many bytes
// right after it was read may show the same version. A version not yet settled is never
// relied on. Here every version looks the same and none is settled.
TEST(KeyStoreTest, AVersionNotYetSettledIsNeverReliedOn) {
  class CoarseTimes final : public platform::ForwardingFileSystem {
   public:
    using ForwardingFileSystem::ForwardingFileSystem;
    platform::Result<platform::FileVersion> VersionOf(const std::string&) override {
      return platform::FileVersion{1, 2, 3, 4, 5, false};
    }
  };
  testing::MemoryFileSystem memory;
  CoarseTimes files(memory);
  KeyStore keys;
  for (const auto& [keyFile, answer] :
       {std::pair{kKeys, std::string("ok")}, std::pair{kSwappedKeys, kFailed},
        std::pair{kKeys, std::string("ok")}}) {
    memory.AddFile("/s/cc.dat", keyFile);
    EXPECT_EQ(ClassifyRequest(files, keys, "/s/", "/s/X.hlt", std::string(kRequest)), answer);
  }
}

}  // namespace
}  // namespace korvel::checks
