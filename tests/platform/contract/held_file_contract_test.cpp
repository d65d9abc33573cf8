// What CreateHeldFile and HeldFile promise (platform/held_file.h): the native backend and the
// in-memory file system's own held files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file_system_subjects.h"

namespace korvel::platform::contract {
namespace {

// A cap that no file of these tests comes near.
constexpr std::uint64_t kAnySize = 1 << 20;

class HeldFileContract : public ::testing::TestWithParam<FileSystemImplementation> {
 protected:
  std::unique_ptr<FileSystemSubject> subject_ = GetParam().make();
  FileSystemSubject& at_ = *subject_;
  FileSystem& files_ = subject_->files();
};

TEST_P(HeldFileContract, IsHeldAgainstEveryoneWhileItLivesAndReleasedWhenItGoes) {
  {
    Result<std::unique_ptr<HeldFile>> held = at_.CreateHeld(at_ / "answer.rest");
    ASSERT_TRUE(held.ok());
    // There under its name from the start, and held already.
    EXPECT_TRUE(files_.FileExists(at_ / "answer.rest"));
    ASSERT_TRUE(held.value()->Append("OK\r\n").ok());
    ASSERT_TRUE(held.value()->Append(std::string("body\0end", 8)).ok());
    EXPECT_EQ(files_.ReadWholeFile(at_ / "answer.rest", kAnySize).error().kind,
              OsErrorKind::SharingViolation);
    EXPECT_TRUE(files_.Rename(at_ / "answer.rest", at_ / "answer.rest1").failed());
    EXPECT_TRUE(files_.RemoveFile(at_ / "answer.rest").failed());
    EXPECT_TRUE(files_.WriteWholeFile(at_ / "answer.rest", "x").failed());
  }
  EXPECT_EQ(files_.ReadWholeFile(at_ / "answer.rest", kAnySize).value_or("?"),
            std::string("OK\r\nbody\0end", 12));
  EXPECT_TRUE(files_.Rename(at_ / "answer.rest", at_ / "answer.rest1").ok());
  EXPECT_EQ(at_.Get("answer.rest1"), std::string("OK\r\nbody\0end", 12));
}

TEST_P(HeldFileContract, RefusesAPathThatExistsOrCannotBeCreated) {
  at_.Put("taken", "mine");
  const Result<std::unique_ptr<HeldFile>> existing = at_.CreateHeld(at_ / "taken");
  ASSERT_TRUE(existing.failed());
  EXPECT_EQ(existing.error().kind, OsErrorKind::AlreadyExists);
  EXPECT_EQ(at_.Get("taken"), "mine");

  const Result<std::unique_ptr<HeldFile>> noDir = at_.CreateHeld(at_ / "missing/f");
  ASSERT_TRUE(noDir.failed());
  EXPECT_EQ(noDir.error().subject, at_ / "missing/f");

  // Nothing was left behind under a passing name either.
  std::vector<std::string> names;
  for (const DirEntry& entry : files_.Scan(at_.dir(), "*", ScanFilter::PlainFiles).value_or({}))
    names.push_back(entry.name);
  EXPECT_EQ(names, std::vector<std::string>{"taken"});
}

INSTANTIATE_TEST_SUITE_P(Every, HeldFileContract, ::testing::Values(NativeFiles(), MemoryFiles()),
                         ByImplementationName());

}  // namespace
}  // namespace korvel::platform::contract
