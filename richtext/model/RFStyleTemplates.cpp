/*
 * Keeps a tree of style templates and works out which text and paragraph properties a style takes
 * from it. Each template stores a parent id and, once that id is resolved, a parent pointer
 * mirrored in the parent's child list. Applying a template walks from it towards its ancestors, so
 * the nearest definition wins; what stays undefined comes from the template named "Normal" or,
 * without one, from the first style of the style sheet. Outside a loaded component, setting a
 * parent id only records the number, and UpdateParentReferences makes the links once the templates
 * are there.
 */
#include "richtext/model/RFStyleTemplates.h"

#include "richtext/model/RFStyle.h"

#include "platform/classes/Filers.h"
#include "platform/rtl/Format.h"

#include <algorithm>

namespace qz {

namespace {

const char* const kNotValidHere = "This property is not valid here";

// Write-only stand-ins of the four base properties inside a template's styles.
template <class T>
void PublishBaseStandIns(TPublisher<T>& p) {
  // The getter yields a constant 0 and the setter throws for any value, so nothing is exchanged
  // through these names.
  auto get = [](T*) { return Integer{0}; };
  auto set = [](T*, Integer) { throw ERichFlowError(kNotValidHere); };
  for (const char* name : {"BaseStyleNo", "StyleName", "Standard", "StyleTemplateId"})
    p.Integer(name, get, set).Stored(false);
}

}  // namespace

TPersistent* TRFSTFontInfo::GetOwner() { return Owner; }
TPersistent* TRFSTParaInfo::GetOwner() { return Owner; }
TPersistent* TRFSTListInfo::GetOwner() { return Owner; }
void TRFSTFontInfo::Publish(TPublisher<TRFSTFontInfo>& p) { PublishBaseStandIns(p); }
void TRFSTParaInfo::Publish(TPublisher<TRFSTParaInfo>& p) { PublishBaseStandIns(p); }
void TRFSTListInfo::Publish(TPublisher<TRFSTListInfo>& p) { PublishBaseStandIns(p); }

// The three inner styles are created without a collection, so this pointer is what their GetOwner
// has to return.
TRFStyleTemplate::TRFStyleTemplate(TCollection* collection) : TCollectionItem(collection) {
  textStyle_->Owner = this;
  paraStyle_->Owner = this;
  listStyle_->Owner = this;
}

void TRFStyleTemplate::SetCollection(TCollection* collection) {
  if (collection == Collection()) return;
  // Unlinks from the parent in the old collection, because a parent pointer must not lead into
  // another collection. The parent id itself stays.
  LeaveParent();
  TCollectionItem::SetCollection(collection);
  if (TRFStyleTemplateCollection* templates = Templates()) {
    auto* owner = dynamic_cast<TComponent*>(templates->GetOwner());
    // An owner that is no component, or no owner, counts as not loading, so the template is named
    // in that case too.
    if (!owner || !owner->ComponentState().Contains(csLoading)) templates->AssignUniqueName(this);
  }
}

TRFStyleTemplate::~TRFStyleTemplate() {
  LeaveParent();
  // Children become roots. Their fields are reset directly because LeaveParent would erase from
  // the very list being walked.
  for (TRFStyleTemplate* child : children_) {
    child->parent_ = nullptr;
    child->parentId_ = -1;
  }
  // Clears the cached pointer so that it doesn't dangle. No other template is looked up to take
  // its place.
  if (TRFStyleTemplateCollection* templates = Templates(); templates && templates->normal_ == this)
    templates->normal_ = nullptr;
}

void TRFStyleTemplate::Publish(TPublisher<TRFStyleTemplate>& p) {
  using T = TRFStyleTemplate;
  p.Object("TextStyle", &T::TextStyle, &T::SetTextStyle);
  p.Object("ParaStyle", &T::ParaStyle, &T::SetParaStyle);
  p.Set("ValidTextProperties", &T::ValidTextProperties, &T::ValidTextProperties).Default(TRFFontInfoProperties{});
  p.Set("ValidParaProperties1", &T::ValidParaProperties1, &T::ValidParaProperties1).Default(TRFParaInfoProperties{});
  p.Set("ValidParaProperties2", &T::ValidParaProperties2, &T::ValidParaProperties2).Default(TRFParaInfoProperties{});
  p.String("Name", &T::Name, &T::SetName).Stored(true);
  p.Integer("ParentId", &T::ParentId, &T::SetParentId).Default(-1);
}

TRFStyleTemplateCollection* TRFStyleTemplate::Templates() const {
  return dynamic_cast<TRFStyleTemplateCollection*>(Collection());
}

// True only when the collection belongs to a component that is not loading. Parent ids are
// resolved at once only in this state; otherwise the parent may not have been read yet.
bool TRFStyleTemplate::Active() const {
  TRFStyleTemplateCollection* templates = Templates();
  if (!templates) return false;
  auto* owner = dynamic_cast<TComponent*>(templates->GetOwner());
  return owner && !owner->ComponentState().Contains(csLoading);
}

void TRFStyleTemplate::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TRFStyleTemplate*>(source);
  if (!s) return TCollectionItem::Assign(source);
  textStyle_->Assign(s->TextStyle());
  paraStyle_->Assign(s->ParaStyle());
  // An id is looked up within one collection, so a parent id taken from another could hit an
  // unrelated template. Two templates without a collection don't count as sharing one.
  if (Collection() && Collection() == s->Collection()) parentId_ = s->parentId_;
  SetName(s->Name());
  ValidTextProperties = s->ValidTextProperties;
  ValidParaProperties1 = s->ValidParaProperties1;
  ValidParaProperties2 = s->ValidParaProperties2;
}

void TRFStyleTemplate::DefineProperties(TFiler* filer) {
  TCollectionItem::DefineProperties(filer);
  // Writing goes through GetId, so a template that has no id yet draws one as it is saved; reading
  // stores the number as it comes.
  filer->DefineProperty(
      "IDProp", [this](TReader* reader) { id_ = reader->ReadInteger(); },
      [this](TWriter* writer) { writer->WriteInteger(GetId()); }, true);
}

// Draws the id on first use and then keeps it. A candidate of 0 or less fails the loop condition
// and one above 2147483646 is skipped, so a drawn id lies in 1..2147483646. The others' id_ is
// read directly, since calling their GetId here would make them draw ids as well.
TRFStyleTemplateId TRFStyleTemplate::GetId() {
  // 0 counts as not drawn: ids are drawn from 1 up
  while (id_ <= 0) {
    TRFStyleTemplateId candidate = RFRandomId() + 1;
    if (candidate > 2147483646) continue;
    bool taken = false;
    if (TRFStyleTemplateCollection* templates = Templates())
      for (int i = 0; i < templates->Count() && !taken; ++i)
        taken = templates->GetItem(i) != this && templates->GetItem(i)->id_ == candidate;
    if (!taken) id_ = candidate;
  }
  return id_;
}

void TRFStyleTemplate::SetName(const TRFStyleTemplateName& value) {
  if (value == name_) return;
  TRFStyleTemplateCollection* templates = Templates();
  // The collection caches the template whose name is exactly "Normal". The cache is dropped before
  // a rename and set again after it, so the pointer follows the name.
  if (templates && templates->normal_ == this) templates->normal_ = nullptr;
  name_ = value;
  if (templates && name_ == "Normal") templates->normal_ = this;
}

// Removes both sides of the link but leaves parentId_, so UpdateParent can make the link again.
void TRFStyleTemplate::LeaveParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
}

// Records the id and, in an active collection, links to the parent. An id that is not found stays
// recorded without a link, and UpdateParent may resolve it later.
void TRFStyleTemplate::SetParentId(TRFStyleTemplateId value) {
  if (value == parentId_) return;
  const bool active = Active();
  if (active) LeaveParent();
  parentId_ = value;
  parent_ = nullptr;
  if (!active || value <= 0) return;
  int index = Templates()->FindById(value);
  if (index < 0) return;
  TRFStyleTemplate* parent = Templates()->GetItem(index);
  std::vector<TRFStyleTemplate*> visited;
  // Walks up from the new parent. If A already has parent B, then B.SetParentId(A) starts at A,
  // reaches B and throws; B has left its old parent by then and stays a root with id -1. The
  // visited list ends the walk on a loop that doesn't contain this template, which UpdateParent
  // can create because it makes no such check.
  for (TRFStyleTemplate* t = parent; t; t = t->parent_) {
    if (t == this) {
      parentId_ = -1;
      throw ERichFlowError("Circular references are not allowed");
    }
    if (std::find(visited.begin(), visited.end(), t) != visited.end()) break;
    visited.push_back(t);
  }
  parent_ = parent;
  parent_->children_.push_back(this);
}

// Links by the stored id whether or not the collection is active, and without looking for cycles;
// Chain copes with those.
void TRFStyleTemplate::UpdateParent() {
  LeaveParent();
  if (parentId_ <= 0 || !Templates()) return;
  int index = Templates()->FindById(parentId_);
  if (index < 0) return;
  parent_ = Templates()->GetItem(index);
  parent_->children_.push_back(this);
}

std::vector<TRFStyleTemplate*> TRFStyleTemplate::Chain() {
  std::vector<TRFStyleTemplate*> chain;
  // Stops at the first repeat: if A's parent is B and B's parent is A, the chain from A is A, B.
  for (TRFStyleTemplate* t = this; t && std::find(chain.begin(), chain.end(), t) == chain.end(); t = t->parent_)
    chain.push_back(t);
  return chain;
}

TRFFontInfoProperties TRFStyleTemplate::ApplyTextChain(TCustomRFFontInfo* textStyle, TRFFontInfoProperties mask) {
  TRFFontInfoProperties applied;
  for (TRFStyleTemplate* t : Chain()) {
    // Subtracting what is already applied lets the nearest template win. If the child defines bold
    // and its parent defines bold and size, the child gives bold and the parent only size.
    TRFFontInfoProperties props = t->ValidTextProperties * mask - applied;
    textStyle->AssignSelectedProperties(t->TextStyle(), props);
    applied += props;
  }
  return applied;
}

TRFParaInfoProperties TRFStyleTemplate::ApplyParaChain(TCustomRFParaInfo* paraStyle, TRFParaInfoProperties mask) {
  TRFParaInfoProperties applied;
  for (TRFStyleTemplate* t : Chain()) {
    // The two sets are joined first, so a property counts as defined whichever of them holds it.
    TRFParaInfoProperties props = (t->ValidParaProperties1 + t->ValidParaProperties2) * mask - applied;
    paraStyle->AssignSelectedProperties(t->ParaStyle(), props);
    applied += props;
  }
  return applied;
}

void TRFStyleTemplate::ApplyToTextStyle(TCustomRFFontInfo* textStyle, TCustomRFParaInfo* paraStyle,
                                        bool overrideModified) {
  auto* fontInfo = dynamic_cast<TFontInfo*>(textStyle);
  TRFFontInfoProperties mask = RFAllFontInfoProperties;
  // Without overrideModified, properties changed directly on the style are left out of the mask
  // and keep their values.
  if (!overrideModified && fontInfo) mask -= fontInfo->ModifiedProperties;
  TRFFontInfoProperties applied = ApplyTextChain(textStyle, mask);
  TRFStyleTemplateCollection* templates = Templates();
  if (paraStyle && paraStyle->StyleTemplateId > 0 && templates) {
    int index = templates->FindById(paraStyle->StyleTemplateId);
    if (index >= 0) {
      // The paragraph's template fills only what the text template chain left open. Modified
      // properties are held back from it unless the style already carries that template's id; this
      // test needs the old StyleTemplateId, which is replaced further down.
      TRFFontInfoProperties paraMask = RFAllFontInfoProperties - applied;
      if (fontInfo && templates->GetItem(index)->GetId() != textStyle->StyleTemplateId)
        paraMask -= fontInfo->ModifiedProperties;
      applied += templates->GetItem(index)->ApplyTextChain(textStyle, paraMask);
    }
  }
  if (!fontInfo) return;
  if (overrideModified) {
    // Applied properties no longer count as modified, while modified ones that no template defined
    // keep their mark and so escape the fallback below.
    fontInfo->ModifiedProperties -= applied;
    fontInfo->StyleTemplateId = GetId();
  }
  TRFFontInfoProperties rest = RFAllFontInfoProperties - applied - fontInfo->ModifiedProperties;
  if (rest.Empty() || !templates) return;
  // Last resort for properties neither applied nor modified. The first text style is used only
  // when there is no Normal template; what Normal's chain leaves undefined keeps its present
  // value.
  if (TRFStyleTemplate* normal = templates->NormalStyleTemplate()) normal->ApplyTextChain(textStyle, rest);
  else if (TRFStyle* style = templates->Style()) textStyle->AssignSelectedProperties(style->TextStyles()->GetItem(0), rest);
}

// Follows the same steps as ApplyToTextStyle, but with a single template chain and with the
// modified properties split over two sets.
void TRFStyleTemplate::ApplyToParaStyle(TCustomRFParaInfo* paraStyle, bool overrideModified) {
  auto* paraInfo = dynamic_cast<TParaInfo*>(paraStyle);
  TRFParaInfoProperties mask = RFAllParaInfoProperties;
  if (!overrideModified && paraInfo) mask -= paraInfo->ModifiedProperties1 + paraInfo->ModifiedProperties2;
  TRFParaInfoProperties applied = ApplyParaChain(paraStyle, mask);
  if (!paraInfo) return;
  if (overrideModified) {
    paraInfo->ModifiedProperties1 -= applied;
    paraInfo->ModifiedProperties2 -= applied;
    paraInfo->StyleTemplateId = GetId();
  }
  TRFParaInfoProperties rest =
      RFAllParaInfoProperties - applied - paraInfo->ModifiedProperties1 - paraInfo->ModifiedProperties2;
  TRFStyleTemplateCollection* templates = Templates();
  if (rest.Empty() || !templates) return;
  if (TRFStyleTemplate* normal = templates->NormalStyleTemplate()) normal->ApplyParaChain(paraStyle, rest);
  else if (TRFStyle* style = templates->Style()) paraStyle->AssignSelectedProperties(style->ParaStyles()->GetItem(0), rest);
}

TRFStyleTemplateCollection::TRFStyleTemplateCollection(TPersistent* owner)
    : TCollection(TRFStyleTemplate::StaticClass()), owner_(owner) {}

TRFStyle* TRFStyleTemplateCollection::Style() const { return dynamic_cast<TRFStyle*>(owner_); }

// Compares through GetId, so a search can make templates draw their ids. Returns -1 when nothing
// matches.
int TRFStyleTemplateCollection::FindById(TRFStyleTemplateId id) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->GetId() == id) return i;
  return -1;
}

void TRFStyleTemplateCollection::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TRFStyleTemplateCollection*>(source)) AssignStyleTemplates(s, false);
  else TCollection::Assign(source);
}

// Relies on item i being the copy of source item i after the base Assign. With copyIds the ids are
// taken over; otherwise the copies have their own ids and the parent links are translated by
// position.
void TRFStyleTemplateCollection::AssignStyleTemplates(TRFStyleTemplateCollection* source, bool copyIds) {
  if (source == this) return;
  TCollection::Assign(source);
  if (copyIds) {
    // All ids are set before any parent id, because SetParentId looks the parent up and it may
    // stand later, such as item 0 with item 2 as parent.
    for (int i = 0; i < Count(); ++i) GetItem(i)->SetId(source->GetItem(i)->GetId());
    for (int i = 0; i < Count(); ++i) {
      try {
        GetItem(i)->SetParentId(source->GetItem(i)->ParentId());
      } catch (const ERichFlowError&) {  // a cycle in stored data: the chain is cut here
      }
    }
    return;
  }
  for (int i = 0; i < Count(); ++i) {
    TRFStyleTemplate* parent = source->GetItem(i)->Parent();
    // A source parent at index 3 becomes the id of this collection's item 3.
    if (parent) GetItem(i)->SetParentId(GetItem(parent->Index())->GetId());
  }
}

void TRFStyleTemplateCollection::ResetTextStyle(TCustomRFFontInfo* textStyle, TCustomRFParaInfo* paraStyle) {
  // Normal is applied with overrideModified set, so the properties it defines lose their modified
  // mark. Without Normal, the whole first style is copied and the style ends up with no template.
  if (normal_) return normal_->ApplyToTextStyle(textStyle, paraStyle, true);
  TRFStyle* style = Style();
  if (!style) return;
  textStyle->Assign(style->TextStyles()->GetItem(0));
  if (auto* f = dynamic_cast<TFontInfo*>(textStyle)) {
    f->ModifiedProperties = {};
    f->StyleTemplateId = -1;
  }
}

void TRFStyleTemplateCollection::ResetParaStyle(TCustomRFParaInfo* paraStyle) {
  if (normal_) return normal_->ApplyToParaStyle(paraStyle, true);
  TRFStyle* style = Style();
  if (!style) return;
  paraStyle->Assign(style->ParaStyles()->GetItem(0));
  if (auto* p = dynamic_cast<TParaInfo*>(paraStyle)) {
    p->ModifiedProperties1 = {};
    p->ModifiedProperties2 = {};
    p->StyleTemplateId = -1;
  }
}

// Numbering continues from the last number used and restarts when t is the only template. With the
// counter at 4, "Style 5" is tried, then "Style 6" if that is taken. The reset at 2147483647 keeps
// the increment from overflowing.
void TRFStyleTemplateCollection::AssignUniqueName(TRFStyleTemplate* t) {
  if (Count() == 1 && GetItem(0) == t) nameCounter_ = 0;
  for (;;) {
    if (nameCounter_ == 2147483647) nameCounter_ = 0;
    AnsiString name = Format(DefStyleName, {++nameCounter_});
    bool taken = false;
    for (int i = 0; i < Count() && !taken; ++i) taken = GetItem(i) != t && GetItem(i)->Name() == name;
    if (!taken) return t->SetName(name);
  }
}

void TRFStyleTemplateCollection::SaveToStream(TStream* stream) { WriteCollectionToStream(stream, this); }

void TRFStyleTemplateCollection::LoadFromStream(TStream* stream) {
  // With no owner the temporary collection is never active, so parent ids are just recorded while
  // reading and the links are made after the last template is in.
  TRFStyleTemplateCollection read(nullptr);
  ReadCollectionFromStream(stream, &read);
  read.UpdateParentReferences();
  AssignStyleTemplates(&read, true);
}

void TRFStyleTemplateCollection::UpdateParentReferences() {
  for (int i = 0; i < Count(); ++i) GetItem(i)->UpdateParent();
}

}  // namespace qz
