// The style item and style collection bases (with the merge of one collection into another), the switches
// the comparisons read, and the ini-file and font-text helpers of every style class.
#pragma once

#include "richtext/model/RFCommon.h"

#include "platform/classes/Collections.h"
#include "platform/classes/IniFiles.h"

#include <string_view>

namespace qz {

class TCustomRFData;
using TRFStyleTemplateId = Integer;

// Styles added by a merge lose Standard; the equality tests also compare StyleName.
extern bool ResetStandardOnMerge;
extern bool CompareStyleNames;

void RFIniWriteInteger(TCustomIniFile* ini, std::string_view section, std::string_view key, Integer value, Integer def);
void RFIniWriteBool(TCustomIniFile* ini, std::string_view section, std::string_view key, bool value, bool def);
bool RFIniReadBool(TCustomIniFile* ini, std::string_view section, std::string_view key, bool def);
// Pieces of 500 characters under Key_0, Key_1, ...; the key after the last piece is removed.
void RFIniWriteLongString(TCustomIniFile* ini, std::string_view section, std::string_view key, std::string_view text);
AnsiString RFIniReadLongString(TCustomIniFile* ini, std::string_view section, std::string_view key);
// An enumeration of `count` values stored as a number; anything else reads as the first value.
template <class E>
E RFIniReadEnum(TCustomIniFile* ini, std::string_view section, std::string_view key, int count) {
  const Integer v = ini->ReadInteger(section, key, 0);
  return static_cast<E>(v >= 0 && v < count ? v : 0);
}
// Format(pattern, [name]).
AnsiString RFIniKey(std::string_view pattern, std::string_view name);

AnsiString RFFontStyleToString(TFontStyles style);
TFontStyles RFStringToFontStyle(std::string_view s);
AnsiString RFFontToString(TFont* font);
void RFStringToFont(std::string_view s, TFont* font);
bool RFAreRectsEqual(const TRect& a, const TRect& b);

class TCustomRFInfo : public TCollectionItem {
  QZ_CLASS(TCustomRFInfo, TCollectionItem)

 public:
  explicit TCustomRFInfo(TCollection* collection);

  Integer BaseStyleNo = -1;
  AnsiString StyleName;
  bool Standard = true;
  TRFStyleTemplateId StyleTemplateId = -1;

  void Assign(TPersistent* source) override;
  virtual bool IsSimpleEqual(TCustomRFInfo* value, bool ignoreReferences, bool ignoreID) { return false; }
  virtual bool IsSimpleEqualEx(TCustomRFInfo* value, TRFIntegerList* mapping) { return false; }
  virtual Integer SimilarityValue(TCustomRFInfo* value) { return 0; }

  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view defaultName, std::string_view keyPattern);
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);

  // Merge hooks: whether the style may take `candidate` in pass 0..3 of the closest-style mapping
  // (the base takes every style in the last pass only); whether it holds numbered levels (two such
  // source styles never share one style); the copy a merge appends; renumbering of the style links.
  virtual bool FitsMergePass(TCustomRFInfo* candidate, int pass) { return pass == 3; }
  virtual bool IsNumberedForMerge() { return false; }
  virtual void AssignForMerge(TCustomRFInfo* source) { Assign(source); }
  virtual void RenumberAfterMerge(const TRFIntegerList& mapping, const TRFIntegerList* textStyleMapping);

  static void Publish(TPublisher<TCustomRFInfo>& p);

 protected:
  AnsiString GetDisplayName() override { return StyleName; }
};

class TCustomRFInfos : public TCollection {
  QZ_CLASS(TCustomRFInfos, TCollection)

 public:
  TCustomRFInfos(TClass itemClass, TPersistent* owner) : TCollection(itemClass), owner_(owner) {}
  TPersistent* GetOwner() override { return owner_; }
  TPersistent* Owner() const { return owner_; }
  TCustomRFInfo* Items(int index) const { return static_cast<TCustomRFInfo*>(TCollection::Items(index)); }

  // The collection as a component-stream value; reading takes the items only when the whole value reads
  // (EReadError otherwise, the collection unchanged).
  void SaveToStream(TStream* stream);
  void LoadFromStream(TStream* stream);
  // An empty collection of the same kind that a stream is read into before its items are taken.
  virtual TOwned<TCustomRFInfos> NewReadCollection();
  // Takes the items of a collection read whole.
  virtual void TakeRead(TCustomRFInfos* read) { Assign(read); }

  // Mode 0 merge, 1 map to the closest style, 2 append all; mapping gets the new index of each source style.
  void MergeWith(TCustomRFInfos* source, int mode, TCustomRFData* rfData, const TRFIntegerList* textStyleMapping,
                 TRFIntegerList* mapping);

 protected:
  void AssignTo(TPersistent* dest) override;
  // Tells the document of a style added by a merge.
  virtual void NotifyStyleAdded(TCustomRFData* rfData, TCustomRFInfo* style) {}

 private:
  int MergeFind(TCustomRFInfo* s, int index, TRFIntegerList* mapping, const TRFIntegerList& used);
  int MapClosest(TCustomRFInfo* s);
  TCustomRFInfo* AppendCopy(TCustomRFInfo* s, TCustomRFData* rfData);

  TPersistent* owner_;
};

}  // namespace qz
