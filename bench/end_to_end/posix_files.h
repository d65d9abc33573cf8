#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::bench {

// Plain POSIX file operations for the benchmark's client side and floor; they throw on
// failure, since a benchmark that goes on after one measures nothing.
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
void Rename(const std::string& from, const std::string& to);
void Remove(const std::string& path);
bool Exists(const std::string& path);
// Names in dir that end with suffix.
std::vector<std::string> NamesEndingWith(const std::string& dir, std::string_view suffix);
void MakeDirs(const std::string& path);

}  // namespace korvel::bench
