// A UTF-8 character type for the calling thread while an object lives.
//
// libarchive converts item names between an archive's character set and
// that of the current locale. Our names are UTF-8 whatever the process
// locale is, so every use of libarchive runs with a UTF-8 character type on
// its thread; names then pass through unchanged.
#pragma once

#include <locale.h>

class TVtUtf8CType {
public:
  TVtUtf8CType()
  {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8) FOld = uselocale(utf8);
  }
  TVtUtf8CType(const TVtUtf8CType&) = delete;
  TVtUtf8CType& operator=(const TVtUtf8CType&) = delete;
  ~TVtUtf8CType()
  {
    if (FOld) uselocale(FOld);
  }

private:
  locale_t FOld = nullptr;
};
