#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "checks/request_exchange.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace korvel::checks {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A request carries its content, and a key replacement the new keys: it is readable by the
// client's account only, whatever the umask, and never written into a file or link that
// someone else placed at its name.
TEST(PosixRequestExchange, RequestIsCreatedAfreshForItsOwnerOnly) {
  testing::TempDir dir;
  dir.MakeDir("link");
  platform::FileSystem& files = platform::NativePlatform().files;
  const ExchangeDirs dirs{dir / "link/", dir / "resp/"};
  const ::mode_t oldMask = ::umask(0);
  for (const bool markers : {true, false}) {
    const std::string name = markers ? "M" : "N";
    DropRequest(files, dirs, name, "BEGINDOC,0 keys", markers);
    EXPECT_EQ(ModeOf(dir / ("link/" + name + ".hlf")), 0600u) << markers;
  }
  ::umask(oldMask);

  dir.Write("victim", "someone else's");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "link/L.hlf").c_str()), 0);
  EXPECT_THROW(DropRequest(files, dirs, "L", "request", true), Error);
  EXPECT_EQ(dir.Read("victim"), "someone else's");
}

}  // namespace
}  // namespace korvel::checks
