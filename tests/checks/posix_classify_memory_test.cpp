// Peak memory of classifying inputs that a client can make as large as it likes. Each case
// runs in a child process of its own, whose peak resident size the kernel reports when it
// ends; the limit is the service's memory goal, not a timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "checks/request_classifier.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace korvel::checks {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kMaxRequestBytes = 16 * kMiB;
constexpr long kPeakLimitKiB = 64 * 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

struct ChildRun {
  bool passed = false;  // the child's own checks held
  long peakKiB = 0;
};

// Runs work in a forked child; it passes when work returns true.
ChildRun InChild(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
  run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakKiB = usage.ru_maxrss;  // kibibytes on Linux
  return run;
}

void WriteFilled(const std::string& path, std::uint64_t size, char fill) {
  const std::string block(1 << 20, fill);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  for (std::uint64_t written = 0; written < size; written += block.size()) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
    ASSERT_EQ(std::fwrite(block.data(), 1, n, file), n);
  }
  std::fclose(file);
}

class ClassifyMemory : public ::testing::Test {
 protected:
  // The answer's first line break and what follows it.
  bool Answers(const std::string& request, const std::string& expectedStart) {
    const std::string answer = ClassifyRequest(platform::NativePlatform().files, dir_.path(),
                                               dir_ / request, kMaxRequestBytes);
    return answer.rfind(expectedStart, 0) == 0;
  }

  void ExpectWithinGoal(const char* what, const std::function<bool()>& work) {
    if (kUnderSanitizer)
      GTEST_SKIP() << "a sanitizer's shadow memory says nothing of the service's";
    const ChildRun baseline = InChild([] { return true; });
    const ChildRun run = InChild(work);
    std::cout << what << ": peak " << run.peakKiB / 1024
              << " MiB (an idle child: " << baseline.peakKiB / 1024 << " MiB)\n";
    EXPECT_TRUE(run.passed) << what;
    EXPECT_LT(run.peakKiB, kPeakLimitKiB) << what;
  }

  testing::TempDir dir_;
};

TEST_F(ClassifyMemory, RequestOfNewlinesOverTheCapIsAnsweredWithAnError) {
  WriteFilled(dir_ / "X.hlt", 32 * kMiB, '\n');
  ExpectWithinGoal("32 MiB of newlines",
                   [&] { return Answers("X.hlt", "ERROR\r\nCannot open file"); });
}

TEST_F(ClassifyMemory, SparseRequestOfTwoGibibytesIsAnsweredWithAnError) {
  const int fd = ::open((dir_ / "X.hlt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
  ::close(fd);
  ExpectWithinGoal("2 GiB sparse", [&] { return Answers("X.hlt", "ERROR\r\nCannot open file"); });
}

// Just under the cap, a request and a key file of nothing but line breaks are read whole.
TEST_F(ClassifyMemory, LargeKeyFileAndRequestOfNewlinesUnderTheCap) {
  WriteFilled(dir_ / "cc.dat", 16'000'000, '\n');
  {
    std::FILE* keys = std::fopen((dir_ / "cc.dat").c_str(), "r+b");
    ASSERT_NE(keys, nullptr);
    std::fputs("BEGINDOC,0\nkeyline\n", keys);
    std::fclose(keys);
  }
  dir_.Write("Y.hlt", "H,1,2,3,010101x\r\nbody\r\n");
  WriteFilled(dir_ / "Z.hlt", 16'000'000, '\n');
  ExpectWithinGoal("16 MB key file, then a normal request",
                   [&] { return Answers("Y.hlt", "ERROR\r\nFailed security check"); });
  ExpectWithinGoal("16 MB key file, then 16 MB of newlines",
                   [&] { return Answers("Z.hlt", "ERROR\r\nFailed security check"); });
}

// A key replacement of many short lines is stored with CR LF line ends: up to twice its
// size, which must still fit the cap it is read back with.
TEST_F(ClassifyMemory, KeyReplacementThatWouldOutgrowTheCapIsRefused) {
  std::string request = "H\nBEGINDOC,0\nSETKEYS,0\nENDDOC,0\n";
  request.append(9'000'000, '\n');
  dir_.Write("K.hlt", request);
  ExpectWithinGoal("9 MB key replacement of newlines",
                   [&] { return Answers("K.hlt", "ERROR\r\nCannot create file"); });
  EXPECT_FALSE(std::filesystem::exists(dir_ / "cc.dat"));
}

}  // namespace
}  // namespace korvel::checks
