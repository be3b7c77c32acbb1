// The shutdown of drag and drop, in a process of its own: registrations after it change nothing, and a
// registry asked for again is made anew with a line on standard error.
#include "dragdrop/DragDropInternet.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qz {
namespace {

TEST(ShutdownDeathTest, RegistrationsAfterShutdownDoNothingAndRegistriesComeBackEmpty) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        DragDropShutdown();  // the units registered their formats at start-up
        RegisterDataFormatClass(TURLDataFormat::StaticClass(), &TURLDataFormat::RegisterDataConversions);
        TCustomDataFormat::RegisterCompatibleFormat(THTMLDataFormat::StaticClass(),
                                                    THTMLClipboardFormat::StaticClass());
        const bool empty = DataFormatMap().Entries().empty() && DataFormatClasses().empty();
        std::exit(empty ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "DragDrop.TDataFormatMap recreated during shutdown\n(.|\n)*DragDrop.TDataFormatClasses recreated during shutdown");
}

}  // namespace
}  // namespace qz
