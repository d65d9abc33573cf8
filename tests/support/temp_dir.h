#pragma once

#include <string>
#include <string_view>

namespace korvel::testing {

// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes. path() ends with the native path delimiter, and dir / "a/b" turns
// the "/" of the relative part into that delimiter too.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const;

  // Test-side file access (plain std::filesystem; the code under test uses the platform).
  void Write(std::string_view relative, std::string_view bytes) const;
  std::string Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace korvel::testing
