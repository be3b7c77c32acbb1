// Style templates: named, inheritable sets of text and paragraph properties that are applied to styles.
#pragma once

#include "richtext/model/RFListStyles.h"
#include "richtext/model/RFParaStyles.h"

#include <vector>

namespace qz {

class TRFStyle;
class TRFStyleTemplate;
class TRFStyleTemplateCollection;

using TRFStyleTemplateName = AnsiString;

// The styles inside a template: the four base properties cannot be set through the streaming.
class TRFSTFontInfo : public TCustomRFFontInfo {
  QZ_CLASS(TRFSTFontInfo, TCustomRFFontInfo)

 public:
  explicit TRFSTFontInfo(TCollection* collection) : TCustomRFFontInfo(collection) {}
  TRFStyleTemplate* Owner = nullptr;
  TPersistent* GetOwner() override;
  static void Publish(TPublisher<TRFSTFontInfo>& p);
};

class TRFSTParaInfo : public TCustomRFParaInfo {
  QZ_CLASS(TRFSTParaInfo, TCustomRFParaInfo)

 public:
  explicit TRFSTParaInfo(TCollection* collection) : TCustomRFParaInfo(collection) {}
  TRFStyleTemplate* Owner = nullptr;
  TPersistent* GetOwner() override;
  static void Publish(TPublisher<TRFSTParaInfo>& p);
};

class TRFSTListInfo : public TRFListInfo {
  QZ_CLASS(TRFSTListInfo, TRFListInfo)

 public:
  explicit TRFSTListInfo(TCollection* collection) : TRFListInfo(collection) {}
  TRFStyleTemplate* Owner = nullptr;
  TPersistent* GetOwner() override;
  static void Publish(TPublisher<TRFSTListInfo>& p);
};

class TRFStyleTemplate : public TCollectionItem {
  QZ_CLASS(TRFStyleTemplate, TCollectionItem)

 public:
  explicit TRFStyleTemplate(TCollection* collection);
  ~TRFStyleTemplate() override;

  TRFSTFontInfo* TextStyle() const { return textStyle_.get(); }
  void SetTextStyle(TRFSTFontInfo* value) { textStyle_->Assign(value); }
  TRFSTParaInfo* ParaStyle() const { return paraStyle_.get(); }
  void SetParaStyle(TRFSTParaInfo* value) { paraStyle_->Assign(value); }
  TRFSTListInfo* ListStyle() const { return listStyle_.get(); }
  TRFFontInfoProperties ValidTextProperties;
  TRFParaInfoProperties ValidParaProperties1;
  TRFParaInfoProperties ValidParaProperties2;
  const TRFStyleTemplateName& Name() const { return name_; }
  void SetName(const TRFStyleTemplateName& value);
  TRFStyleTemplateId GetId();
  void SetId(TRFStyleTemplateId id) { id_ = id; }
  TRFStyleTemplateId ParentId() const { return parentId_; }
  // ERichFlowError "Circular references are not allowed" when the parent chain would reach this template.
  void SetParentId(TRFStyleTemplateId value);
  TRFStyleTemplate* Parent() const { return parent_; }
  void UpdateParent();

  void Assign(TPersistent* source) override;
  // "IDProp": the Id.
  void DefineProperties(TFiler* filer) override;
  // A template that joins a collection gets a unique name unless its style component is being loaded.
  void SetCollection(TCollection* collection) override;
  void ApplyToTextStyle(TCustomRFFontInfo* textStyle, TCustomRFParaInfo* paraStyle, bool overrideModified);
  void ApplyToParaStyle(TCustomRFParaInfo* paraStyle, bool overrideModified);
  // The properties of `mask` defined along the parent chain, copied into the style; the set applied.
  TRFFontInfoProperties ApplyTextChain(TCustomRFFontInfo* textStyle, TRFFontInfoProperties mask);
  TRFParaInfoProperties ApplyParaChain(TCustomRFParaInfo* paraStyle, TRFParaInfoProperties mask);

  static void Publish(TPublisher<TRFStyleTemplate>& p);

 protected:
  AnsiString GetDisplayName() override { return name_; }

 private:
  friend class TRFStyleTemplateCollection;
  TRFStyleTemplateCollection* Templates() const;
  bool Active() const;
  // The templates of the parent chain, this one first; a cycle from stored data ends the chain.
  std::vector<TRFStyleTemplate*> Chain();
  void LeaveParent();

  TOwned<TRFSTFontInfo> textStyle_{new TRFSTFontInfo(nullptr)};
  TOwned<TRFSTParaInfo> paraStyle_{new TRFSTParaInfo(nullptr)};
  TOwned<TRFSTListInfo> listStyle_{new TRFSTListInfo(nullptr)};
  TRFStyleTemplateName name_;
  TRFStyleTemplateId id_ = 0;
  TRFStyleTemplateId parentId_ = -1;
  TRFStyleTemplate* parent_ = nullptr;
  std::vector<TRFStyleTemplate*> children_;
};

class TRFStyleTemplateCollection : public TCollection {
  QZ_CLASS(TRFStyleTemplateCollection, TCollection)

 public:
  explicit TRFStyleTemplateCollection(TPersistent* owner);

  AnsiString DefStyleName = "Style %d";
  TRFStyleTemplate* NormalStyleTemplate() const { return normal_; }
  TPersistent* GetOwner() override { return owner_; }
  TRFStyle* Style() const;

  TRFStyleTemplate* Add() { return static_cast<TRFStyleTemplate*>(TCollection::Add()); }
  TRFStyleTemplate* GetItem(int index) const { return static_cast<TRFStyleTemplate*>(Items(index)); }
  int FindById(TRFStyleTemplateId id) const;
  void Assign(TPersistent* source) override;
  void AssignStyleTemplates(TRFStyleTemplateCollection* source, bool copyIds);
  void ResetTextStyle(TCustomRFFontInfo* textStyle, TCustomRFParaInfo* paraStyle);
  void ResetParaStyle(TCustomRFParaInfo* paraStyle);
  void AssignUniqueName(TRFStyleTemplate* t);
  void UpdateParentReferences();
  // The templates as a component-stream value; reading replaces them (with their ids) only when the whole
  // value reads.
  void SaveToStream(TStream* stream);
  void LoadFromStream(TStream* stream);

 private:
  friend class TRFStyleTemplate;

  TPersistent* owner_;
  Integer nameCounter_ = 0;
  TRFStyleTemplate* normal_ = nullptr;
};

}  // namespace qz
