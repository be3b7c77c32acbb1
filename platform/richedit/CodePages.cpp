#include "platform/richedit/CodePages.h"

#include "platform/rtl/CodePageConv.h"

namespace qz {

int CodePageOfCharset(Byte charset, int documentCodePage) {
  if (charset == 1) return documentCodePage;
  // The single-byte sets; symbol and the multi-byte sets read as Windows-1252.
  const unsigned codePage = RichEditCharsetCodePage(charset);
  return codePage != 0 && IsSingleByteCodePage(codePage) ? static_cast<int>(codePage) : 1252;
}

}  // namespace qz
