/*
 * Checks that a sub-document relies on its main document for style and options, even when nested
 * in another sub-document, and that it saves its content without style blocks. The note's bytes
 * are compared with those of the main document holding the same item, then loaded into another
 * sub-document.
 */
#include "richtext/model/RFSubData.h"
#include "richtext/model/RFItems.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

AnsiString Saved(TRFSubData& doc) {
  TRFMemoryStream st;
  EXPECT_TRUE(doc.SaveRFF(&st));
  // The bytes may include zeros, so the length comes from the stream.
  return AnsiString(static_cast<const char*>(st.Memory()), static_cast<std::size_t>(st.Size()));
}

TEST(RFSubData, AsksTheMainRootAndSavesNoStyleBlocks) {
  RFRegisterItemClasses();
  TRFStyle style(nullptr);
  TRFDocument main(&style);
  main.RFFOptions |= rffoSaveTextStyles | rffoSaveParaStyles;
  TRFSubData outer(nullptr, &main);
  TRFSubData note(nullptr, &outer);  // a note inside a note still asks the main document
  EXPECT_EQ(note.GetOutermostDocument(), &main);
  EXPECT_EQ(note.GetParentDocument(), &main);
  EXPECT_EQ(note.GetRFStyle(), &style);
  EXPECT_EQ(note.GetRFFOptions(), main.RFFOptions);
  EXPECT_EQ(note.GetDocumentFlags(), 0x0412);

  note.AddRawText("note", 0, 0);
  main.AddRawText("note", 0, 0);
  const AnsiString rff = Saved(note);
  TStringStream withStyles;
  ASSERT_TRUE(main.SaveRFFToStream(&withStyles, nullptr));
  EXPECT_GT(withStyles.DataString().size(), rff.size());
  // Without this flag the main document leaves out its style blocks too, so its bytes equal the
  // note's.
  main.DocumentFlags &= static_cast<TRFDocumentFlags>(~dfMainData);
  TStringStream without;
  ASSERT_TRUE(main.SaveRFFToStream(&without, nullptr));
  EXPECT_EQ(without.DataString(), rff);

  TRFSubData back(nullptr, &main);
  back.AddRawText("old", 0, 0);
  TRFMemoryStream st;
  st.WriteBuffer(rff.data(), static_cast<int>(rff.size()));
  st.SetPosition(0);
  ASSERT_TRUE(back.LoadRFF(&st));
  // Loading replaces the old item, so one item remains.
  ASSERT_EQ(back.ItemCount(), 1);
  EXPECT_EQ(back.GetItem(0)->ItemText, "note");
}

}  // namespace
}  // namespace qz
