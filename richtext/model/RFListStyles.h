// List styles: the marker font, the list level and its collection, the list style TRFListInfo and its
// collection, with comparisons, ini keys and the HTML list tags.
#pragma once

#include "richtext/model/RFStyleBase.h"

#include "platform/controls/ImgList.h"

namespace qz {

// The document asked for image lists by tag while list styles are read (answered by the document data).
class TCustomRFData;
class TRFListInfos;

// The list ids drawn by list styles (and the style template ids): from 0 to 2,147,483,646.
Integer RFRandomId();

class TRFMarkerFont : public TFont {
  QZ_CLASS(TRFMarkerFont, TFont)

 public:
  TRFMarkerFont();
  // Size 8, clWindowText, default charset, no style, "Arial".
  bool IsDefault() const;
  static void Publish(TPublisher<TRFMarkerFont>& p);

 private:
  bool HeightStored() const { return Size() != 8; }
  bool NameStored() const { return Name() != "Arial"; }
};

enum TRFListType {
  rflstBullet, rflstPicture, rflstImageList, rflstDecimal, rflstLowerAlpha, rflstUpperAlpha, rflstLowerRoman,
  rflstUpperRoman, rflstImageListCounter, rflstUnicodeBullet
};
QZ_ENUM_INFO(TRFListType, "rflstBullet", "rflstPicture", "rflstImageList", "rflstDecimal", "rflstLowerAlpha",
             "rflstUpperAlpha", "rflstLowerRoman", "rflstUpperRoman", "rflstImageListCounter", "rflstUnicodeBullet")

enum TRFMarkerAlignment { rfmaLeft, rfmaRight, rfmaCenter };
QZ_ENUM_INFO(TRFMarkerAlignment, "rfmaLeft", "rfmaRight", "rfmaCenter")

enum TRFListLevelOption { rfloContinuous, rfloLevelReset, rfloLegalStyleNumbering };
QZ_ENUM_INFO(TRFListLevelOption, "rfloContinuous", "rfloLevelReset", "rfloLegalStyleNumbering")
using TRFListLevelOptions = TSet<TRFListLevelOption>;

using TRFMarkerFormatString = AnsiString;
using TRFMarkerFormatStringW = WideString;
extern const TRFMarkerFormatString RFDefaultMarkerFormat;  // the middle dot

// A list level's picture. Its "Data" in component streams: the graphic's class name (a length byte and the
// name), then the graphic's data, a bitmap's led by its 4-byte size.
class TRFListLevelPicture : public TPicture {
  QZ_CLASS(TRFListLevelPicture, TPicture)

 public:
  void DefineProperties(TFiler* filer) override;
};

class TRFListLevel : public TCollectionItem {
  QZ_CLASS(TRFListLevel, TCollectionItem)

 public:
  explicit TRFListLevel(TCollection* collection) : TCollectionItem(collection) {}

  TRFListType ListType = rflstBullet;
  Integer StartFrom = 1;
  TImageList* ImageList = nullptr;
  Integer ImageIndex = 0;
  TRFMarkerFormatString FormatString = RFDefaultMarkerFormat;
  TRFMarkerFormatStringW FormatStringW;
  Integer LeftIndent = 0;
  Integer FirstIndent = 10;
  Integer MarkerIndent = 0;
  TRFMarkerAlignment MarkerAlignment = rfmaLeft;
  TRFListLevelOptions Options{rfloContinuous, rfloLevelReset};

  // The picture and the font are made on first read.
  TPicture* Picture();
  void SetPicture(TPicture* value);
  TRFMarkerFont* Font() { return GetFont(); }
  void SetFont(TFont* value);
  TRFMarkerFont* GetFont();
  bool HasFont() const { return font_ != nullptr; }
  bool PictureExists() const { return picture_ != nullptr; }

  void Assign(TPersistent* source) override;
  // "ILTag", "FormatStringWCode", "FormatStringCode" and the legacy "FormatStringCodeW" and "PictureData".
  void DefineProperties(TFiler* filer) override;
  bool HasPicture() const { return picture_ && picture_->Graphic(); }
  bool UsesFont() const;
  bool HasNumbering() const { return ListType >= rflstDecimal && ListType <= rflstImageListCounter; }
  bool HasTextNumbering() const { return ListType >= rflstDecimal && ListType <= rflstUpperRoman; }
  bool IsSimpleEqual(TRFListLevel* value);
  Integer SimilarityValue(TRFListLevel* value);
  void GetHTMLIndentCSS(AnsiString& text) const;
  void HTMLOpenTag(TStream* stream, bool useStyle);
  void HTMLCloseTag(TStream* stream) const;
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);
  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);

  static void Publish(TPublisher<TRFListLevel>& p);

 protected:
  AnsiString GetDisplayName() override;

 private:
  bool PictureEquals(TRFListLevel* value) const;
  bool FontEquals(TRFListLevel* value) const;
  bool ImageListStored() const;
  TRFListInfos* ListInfos() const;
  // "PictureData" of earlier files: the graphic's class name (a length byte and the name), then the graphic as
  // it saves itself.
  void ReadPictureData(const TBytes& bytes);
  void LoadPictureFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);

  TOwned<TRFListLevelPicture> picture_;
  TOwned<TRFMarkerFont> font_;
};

class TRFListLevelCollection : public TOwnedCollection {
  QZ_CLASS(TRFListLevelCollection, TOwnedCollection)

 public:
  explicit TRFListLevelCollection(TPersistent* owner) : TOwnedCollection(owner, TRFListLevel::StaticClass()) {}
  TRFListLevel* Add() { return static_cast<TRFListLevel*>(TCollection::Add()); }
  TRFListLevel* GetItem(int index) const { return static_cast<TRFListLevel*>(Items(index)); }
  bool IsSimpleEqual(TRFListLevelCollection* value) const;
};

// List ids are not written by the streaming when set.
extern bool OmitListIDs;

class TRFListInfo : public TCustomRFInfo {
  QZ_CLASS(TRFListInfo, TCustomRFInfo)

 public:
  explicit TRFListInfo(TCollection* collection);

  bool OneLevelPreview = false;
  TRFListLevelCollection* Levels() const { return levels_.get(); }
  void SetLevels(TRFListLevelCollection* value) { levels_->Assign(value); }

  void Assign(TPersistent* source) override;
  // "LstID", unless OmitListIDs.
  void DefineProperties(TFiler* filer) override;
  Integer GetListID();
  void SetListID(Integer id) { listID_ = id; }
  bool IsSimpleEqual(TCustomRFInfo* value, bool ignoreReferences, bool ignoreID) override;
  bool IsSimpleEqualEx(TCustomRFInfo* value, TRFIntegerList* mapping) override;
  Integer SimilarityValue(TCustomRFInfo* value) override;
  bool HasNumberedLevel() const;
  bool HasTextNumberedLevel() const;
  bool IsNumberedForMerge() override { return HasNumberedLevel(); }
  void AssignForMerge(TCustomRFInfo* source) override;
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);
  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);

  static void Publish(TPublisher<TRFListInfo>& p);

 private:
  Integer listID_ = 0;
  TOwned<TRFListLevelCollection> levels_{new TRFListLevelCollection(this)};
};

class TRFListInfos : public TCustomRFInfos {
  QZ_CLASS(TRFListInfos, TCustomRFInfos)

 public:
  TRFListInfos(TClass itemClass, TPersistent* owner) : TCustomRFInfos(itemClass, owner) {}
  TRFListInfo* Add() { return static_cast<TRFListInfo*>(TCollection::Add()); }
  TRFListInfo* GetItem(int index) const { return static_cast<TRFListInfo*>(Items(index)); }
  void RemoveImageList(TImageList* imageList);
  // Read into list styles with the same document, so that image lists come by tag.
  TOwned<TCustomRFInfos> NewReadCollection() override;
  // Keeps the list ids that were read.
  void TakeRead(TCustomRFInfos* read) override;

  // The document the RFF reader reads list styles for (image lists by tag), or none.
  TCustomRFData* RFData = nullptr;
  // Assign copies list ids (the RFF reader replacing all list styles).
  bool CopyListIDs = false;
};

}  // namespace qz
