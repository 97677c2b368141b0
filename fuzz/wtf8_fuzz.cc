// The WTF-8 conversions: every byte string is refused or goes back to itself,
// every UTF-16 text goes there and back unchanged, and a view's conversion
// reads nothing past the view's end.

#include "fuzz_check.h"
#include "wtf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The bytes as WTF-8: accepted ones are exactly what toWtf8 makes of the
  // result; refused ones come out with U+FFFD in place of what was malformed.
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  std::u16string out = u"stale";
  if (fromWtf8(bytes, out)) {
    FUZZ_CHECK(toWtf8(out) == bytes);
  } else {
    FUZZ_CHECK(out.find(u'\xFFFD') != std::u16string::npos);
  }

  // The same bytes as UTF-16 units, in memory that ends where the text does,
  // so that a read past the view's end is caught by AddressSanitizer.
  const std::size_t count = size / 2;
  auto units = std::make_unique<char16_t[]>(count);
  std::memcpy(units.get(), data, count * sizeof(char16_t));
  const std::u16string_view text(units.get(), count);
  const std::string wtf8 = toWtf8(text);
  std::u16string back = u"stale";
  FUZZ_CHECK(fromWtf8(wtf8, back));
  FUZZ_CHECK(back == text);
  // A view that stops short of its text converts as its own copy does.
  if (count > 0) {
    const std::u16string_view shorter = text.substr(0, count - 1);
    FUZZ_CHECK(toWtf8(shorter) == toWtf8(std::u16string(shorter)));
  }
  return 0;
}
