/*
 * Opens an existing file on Windows with a share mode that keeps others out: no sharing for a
 * writer, read sharing for a reader. The handle stays open until the destructor closes it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "support/held_open_file.h"

namespace korvel::testing {

HeldOpenFile::HeldOpenFile(const std::string& path, Mode mode) {
  const bool writer = mode == Mode::Writer;
  const HANDLE file = ::CreateFileA(
      path.c_str(), writer ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
      writer ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  held_ = file != INVALID_HANDLE_VALUE;
  EXPECT_TRUE(held_) << "cannot open " << path << ": error " << ::GetLastError();
  if (held_) handle_ = reinterpret_cast<std::intptr_t>(file);
}

HeldOpenFile::~HeldOpenFile() {
  if (held_) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace korvel::testing
