// A POSIX file name keeps its trailing blanks (Windows drops them when it resolves a path).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "diagnostics/java_log.h"
#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace korvel::diagnostics {
namespace {

// Answers HICOL_LIB_PATH with the given value and every other name with an empty string; Set
// changes nothing and reports success.
class OneVariable final : public platform::ProcessEnvironment {
 public:
  explicit OneVariable(std::string value) : value_(std::move(value)) {}
  std::string Get(const std::string& name) override {
    return name == "HICOL_LIB_PATH" ? value_ : std::string();
  }
  platform::Status Set(const std::string&, const std::string&) override { return platform::Ok(); }

 private:
  std::string value_;
};

TEST(PosixJavaLogTest, ALibraryPathWithATrailingBlankNamesNoDirectory) {
  testing::TempDir lib;
  testing::FakeClock clock;
  lib.Write("log4j.properties", "");
  // The properties file exists, so the only cause of the answer is the blank after the directory's
  // path, which on POSIX names a directory that does not exist.
  OneVariable environment(lib.path() + " ");
  EXPECT_EQ(CollectJavaLog(platform::NativePlatform().files, clock, environment, 100),
            "ERROR\r\nHICOL_LIB_PATH environment variable set, but the path does not exist");
}

}  // namespace
}  // namespace korvel::diagnostics
