#include "platform/text_compare.h"

#include <locale.h>
#include <string.h>

#include <cctype>
#include <string>

namespace korvel::platform {
namespace {

// The collation and character classes named by the process environment (LC_ALL, LC_COLLATE,
// LANG), falling back to "C"; made once and kept for the life of the process.
locale_t UserLocale() {
  static const locale_t locale = [] {
    locale_t made = ::newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0)) {
      made = ::newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }
    return made;
  }();
  return locale;
}

std::string Folded(std::string_view text, locale_t locale) {
  std::string folded(text);
  for (char& c : folded) {
    c = static_cast<char>(::tolower_l(static_cast<unsigned char>(c), locale));
  }
  return folded;
}

}  // namespace

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  const locale_t locale = UserLocale();
  const std::string foldedA = Folded(a, locale);
  const std::string foldedB = Folded(b, locale);
  if (locale != static_cast<locale_t>(0)) {
    const int collated = ::strcoll_l(foldedA.c_str(), foldedB.c_str(), locale);
    if (collated != 0) return collated < 0 ? -1 : 1;
  }
  // Texts the collation cannot tell apart (or that differ only after a NUL byte) are
  // ordered by their folded bytes, so that the order stays total.
  const int bytewise = foldedA.compare(foldedB);
  return bytewise < 0 ? -1 : (bytewise > 0 ? 1 : 0);
}

}  // namespace korvel::platform
