// The viewer's RTF reading options: made on the first read, copied from another object, freed by nil.
#include "richtext/view/control/RichFlow.h"

#include "platform/controls/Forms.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(ViewerRTFReadProperties, MadeOnFirstReadCopiedAndFreedByNil) {
  InitGui();
  TOwned<TCustomRichFlow> rf(new TCustomRichFlow(nullptr));
  EXPECT_FALSE(rf->IsRTFReadPropertiesAssigned());
  TRFRTFReaderProperties* props = rf->GetRTFReadProperties();
  ASSERT_NE(props, nullptr);
  EXPECT_TRUE(rf->IsRTFReadPropertiesAssigned());
  EXPECT_EQ(rf->GetRTFReadProperties(), props);
  EXPECT_EQ(props->TextStyleMode, rfrsUseClosest);
  EXPECT_TRUE(props->SkipHiddenText);

  TRFRTFReaderProperties other;
  other.TextStyleMode = rfrsAddIfNeeded;
  other.IgnorePictures = true;
  other.SetParaStyleNo(2);
  rf->SetRTFReadProperties(&other);
  EXPECT_EQ(rf->GetRTFReadProperties(), props);
  EXPECT_EQ(props->TextStyleMode, rfrsAddIfNeeded);
  EXPECT_TRUE(props->IgnorePictures);
  EXPECT_EQ(props->ParaStyleNo(), 2);
  rf->SetRTFReadProperties(props);  // itself: nothing changes
  EXPECT_TRUE(props->IgnorePictures);

  rf->SetRTFReadProperties(nullptr);
  EXPECT_FALSE(rf->IsRTFReadPropertiesAssigned());
  // Writing an object into none makes one with its values.
  rf->SetRTFReadProperties(&other);
  ASSERT_TRUE(rf->IsRTFReadPropertiesAssigned());
  EXPECT_TRUE(rf->GetRTFReadProperties()->IgnorePictures);
}

}  // namespace
}  // namespace qz
