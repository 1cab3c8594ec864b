#include "printable_name.h"

namespace rad::files {

std::string printableName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      out += '?';  // U+0080..U+009F
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string byteCount(uint64_t n) {
  const uint64_t last = n % 10, lastTwo = n % 100;
  const char* noun = "байт";
  if (lastTwo < 11 || lastTwo > 14) {
    if (last == 1) noun = "байт";
    else if (last >= 2 && last <= 4) noun = "байта";
  }
  return std::to_string(n) + " " + noun;
}

}  // namespace rad::files
