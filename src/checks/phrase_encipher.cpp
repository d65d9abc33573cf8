#include "checks/phrase_encipher.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "util/error.h"

namespace korvel::checks {
namespace {

constexpr std::size_t kMaxNamedLine = 255;
constexpr std::size_t kMaxStart = 255;
// Cipher positions start at phrase position 7: the first step goes forward.
constexpr std::size_t kCipherStart = 6;
// Upper bound of the reachability table (steps x positions) tried for one pair of lines.
constexpr std::size_t kMaxPlanCells = std::size_t{1} << 26;

struct Walk {
  std::size_t start = 0;
  std::string cipher;
};

// Plain text with every run marker written as marker, marker, "1", which the run-length
// expansion turns back into one marker.
std::string EscapeMarkers(std::string_view plainText, char marker) {
  std::string escaped;
  for (char c : plainText) {
    escaped += c;
    if (c == marker) {
      escaped += marker;
      escaped += '1';
    }
  }
  return escaped;
}

bool LineHoldsAll(const std::string& line, std::string_view text) {
  std::array<bool, 256> present{};
  for (char c : line) present[static_cast<unsigned char>(c)] = true;
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return present[static_cast<unsigned char>(c)]; });
}

template <typename T>
void Shuffle(std::vector<T>& items, RandomSource& random) {
  for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[random.Below(i)]);
}

// Plans walks over one output line driven by one step line, mirroring the decryption walk.
class WalkPlanner {
 public:
  WalkPlanner(const std::string& outputLine, const std::string& stepLine)
      : line_(outputLine), n_(static_cast<std::int64_t>(outputLine.size())) {
    std::array<std::int64_t, 256> first{};
    for (std::size_t i = stepLine.size(); i > 0; --i) {
      first[static_cast<unsigned char>(stepLine[i - 1])] = static_cast<std::int64_t>(i);
    }
    for (int code = 0; code < 256; ++code) {
      const char c = static_cast<char>(code);
      if (IsCipherCharacter(c)) charsByStep_[first[static_cast<std::size_t>(code)]].push_back(c);
    }
    for (const auto& entry : charsByStep_) steps_.push_back(entry.first);
    for (std::size_t p = 1; p <= outputLine.size(); ++p) {
      positions_[static_cast<unsigned char>(outputLine[p - 1])].push_back(p);
    }
  }

  std::optional<Walk> Plan(std::string_view target, RandomSource& random) const {
    const std::size_t count = target.size();
    const std::size_t width = line_.size() + 1;
    if ((count + 1) > kMaxPlanCells / width) return std::nullopt;

    // alive[t][p]: from position p after t steps the rest of the target can still be walked.
    std::vector<std::vector<char>> alive(count + 1, std::vector<char>(width, 0));
    for (std::size_t p : positions_[static_cast<unsigned char>(target[count - 1])]) {
      alive[count][p] = 1;
    }
    std::vector<std::size_t> firstPositions;
    for (std::size_t p = 0; p < width && p <= kMaxStart; ++p) firstPositions.push_back(p);
    for (std::size_t t = count; t-- > 0;) {
      // After t steps the walk stands on the t-th target character; before the first step on
      // any start position a parameter can name.
      const std::vector<std::size_t>& candidates =
          t == 0 ? firstPositions : positions_[static_cast<unsigned char>(target[t - 1])];
      for (std::size_t p : candidates) {
        if (!LiveSteps(static_cast<std::int64_t>(p), t, alive[t + 1]).empty()) alive[t][p] = 1;
      }
    }

    std::vector<std::size_t> starts;
    for (std::size_t p = 0; p < width; ++p) {
      if (alive[0][p]) starts.push_back(p);
    }
    if (starts.empty()) return std::nullopt;

    Walk walk;
    walk.start = starts[random.Below(starts.size())];
    std::int64_t d = static_cast<std::int64_t>(walk.start);
    for (std::size_t t = 0; t < count; ++t) {
      const std::vector<std::int64_t> live = LiveSteps(d, t, alive[t + 1]);
      const std::int64_t k = live[random.Below(live.size())];
      const std::vector<char>& chars = charsByStep_.at(k);
      walk.cipher += chars[random.Below(chars.size())];
      d = *Next(d, k, t);
    }
    return walk;
  }

 private:
  // The position after step t (from 0) from d with a cipher character found at k in the step
  // line, or nothing when the walk would leave the line.
  std::optional<std::int64_t> Next(std::int64_t d, std::int64_t k, std::size_t t) const {
    if (k != n_) {
      const bool forward = (kCipherStart + t + 1) % 2 == 1;
      d = forward ? d + k : d - k;
      if (d < 0) {
        d += n_;
      } else if (d > n_) {
        d -= n_;
      } else if (d == 0) {
        d = n_;
      }
    }
    if (d < 1 || d > n_) return std::nullopt;
    return d;
  }

  std::vector<std::int64_t> LiveSteps(std::int64_t d, std::size_t t,
                                      const std::vector<char>& aliveAfter) const {
    std::vector<std::int64_t> live;
    for (std::int64_t k : steps_) {
      const std::optional<std::int64_t> next = Next(d, k, t);
      if (next && aliveAfter[static_cast<std::size_t>(*next)]) live.push_back(k);
    }
    return live;
  }

  const std::string& line_;
  std::int64_t n_;
  std::map<std::int64_t, std::vector<char>> charsByStep_;
  std::vector<std::int64_t> steps_;
  // Positions (from 1) of every byte in the output line.
  std::array<std::vector<std::size_t>, 256> positions_;
};

std::string HexParameter(std::size_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

}  // namespace

bool IsCipherCharacter(char c) { return c > ' ' && c <= '~' && c != ','; }

std::string EncipherPhrase(const std::vector<std::string>& keyLines, std::string_view plainText,
                           RandomSource& random) {
  if (plainText.empty()) throw Error("Cannot encipher an empty text");
  const std::size_t named = std::min(keyLines.size(), kMaxNamedLine);

  std::vector<std::size_t> outputLines;
  std::vector<std::size_t> stepLines;
  for (std::size_t number = 1; number <= named; ++number) {
    stepLines.push_back(number);
    const std::string& line = keyLines[number - 1];
    if (!line.empty() && LineHoldsAll(line, EscapeMarkers(plainText, line.back()))) {
      outputLines.push_back(number);
    }
  }
  Shuffle(outputLines, random);

  for (std::size_t output : outputLines) {
    const std::string& line = keyLines[output - 1];
    const std::string target = EscapeMarkers(plainText, line.back());
    Shuffle(stepLines, random);
    for (std::size_t step : stepLines) {
      const std::optional<Walk> walk = WalkPlanner(line, keyLines[step - 1]).Plan(target, random);
      if (walk) {
        return HexParameter(output) + HexParameter(step) + HexParameter(walk->start) + walk->cipher;
      }
    }
  }
  throw Error("The key lines cannot encipher \"" + std::string(plainText) + "\"");
}

}  // namespace korvel::checks
