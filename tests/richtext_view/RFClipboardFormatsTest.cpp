/*
 * Registers the viewer's four clipboard formats and checks their numbers, their names and that a
 * second registration changes nothing.
 */
#include "richtext/view/control/RFClipboardFormats.h"

#include "platform/os/ClipboardFormats.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(ClipboardFormats, FourNamesAreRegisteredOnceAndStay) {
  RFRegisterClipboardFormats();
  const Word formats[] = {CFRichFlowFormat, CFRichTextFormat, CFUniformResourceLocator, CFHTMLFormat};
  const char* names[] = {"RichFlow Format", "Rich Text Format", "UniformResourceLocator", "HTML Format"};
  for (int i = 0; i < 4; ++i) {
    // Windows gives registered formats numbers from 0xC000 to 0xFFFF, so the zero of a failed
    // registration fails here.
    EXPECT_GE(formats[i], 0xC000) << names[i];
    EXPECT_EQ(ClipboardFormatName(formats[i]), names[i]);
    for (int j = 0; j < i; ++j) EXPECT_NE(formats[i], formats[j]);
  }
  RFRegisterClipboardFormats();  // again: the same numbers
  EXPECT_EQ(CFRichFlowFormat, formats[0]);
  EXPECT_EQ(CFHTMLFormat, formats[3]);
}

}  // namespace
}  // namespace qz
