/*
 * Keeps paragraph formatting, compares and scores it, copies it whole or by selected property, and
 * writes it as ini keys and CSS. TCustomRFParaInfo handles the formatting, while TParaInfo extends
 * copying, comparison and ini access with references to other styles and the sets of modified
 * properties. TParaInfos looks styles up by number and searches for one that matches on chosen
 * properties. The six option bits run through three parallel tables, which must keep the same
 * order and length. Saving and loading rely on matching keys and defaults on both sides.
 */
#include "richtext/model/RFParaStyles.h"

#include "platform/rtl/Format.h"

namespace qz {

namespace {

// The option bits with their property flags, in property order.
constexpr std::pair<TRFParaInfoProperty, TRFParaOption> kOptionBits[] = {
    {rfpiNoWrap, rfpaoNoWrap},
    {rfpiReadOnly, rfpaoReadOnly},
    {rfpiStyleProtect, rfpaoStyleProtect},
    {rfpiDoNotWantReturns, rfpaoDoNotWantReturns},
    {rfpiKeepLinesTogether, rfpaoKeepLinesTogether},
    {rfpiKeepWithNext, rfpaoKeepWithNext},
};
// Ini keys of the six option bits.
constexpr const char* kOptionKeys[] = {"NoWrap", "ReadOnly", "StyleProtect", "DoNotWantReturns", "KeepLinesTogether",
                                       "KeepWithNext"};
// Similarity weights of the six option bits.
constexpr Integer kOptionWeights[] = {1000, 100000, 1000, 10000, 500, 500};

// The enum value is the index, so rfaCenter (2) gives "center". A new TRFAlignment value needs an
// entry here in the same position, or the read goes past the table.
const char* AlignmentCss(TRFAlignment a) {
  static const char* const names[] = {"left", "right", "center", "justify"};
  return names[a];
}

// Styles other than none and single, such as rfbTriple or rfbThickInside, all become "double";
// their thickness shows only in the border-width that SaveCSSToStream writes beside it.
const char* BorderStyleCss(TRFBorderStyle s) {
  switch (s) {
    case rfbNone: return "none";
    case rfbSingle: return "solid";
    default: return "double";
  }
}

bool SameRect(const TRect& a, const TRect& b) { return RFAreRectsEqual(a, b); }

}  // namespace

// LoadFromINI passes the same name to the base class, so keep the two texts alike.
TCustomRFParaInfo::TCustomRFParaInfo(TCollection* collection) : TCustomRFInfo(collection) {
  StyleName = "Paragraph Style";
}

// The simple defaults repeat the member initialisers in the class; change both together, or a
// style that was never touched no longer counts as having default values.
void TCustomRFParaInfo::Publish(TPublisher<TCustomRFParaInfo>& p) {
  using T = TCustomRFParaInfo;
  p.Integer("FirstIndent", &T::FirstIndent, &T::FirstIndent).Default(0);
  p.Integer("LeftIndent", &T::LeftIndent, &T::LeftIndent).Default(0);
  p.Integer("RightIndent", &T::RightIndent, &T::RightIndent).Default(0);
  p.Integer("SpaceBefore", &T::SpaceBefore, &T::SpaceBefore).Default(0);
  p.Integer("SpaceAfter", &T::SpaceAfter, &T::SpaceAfter).Default(0);
  p.Enum("Alignment", &T::Alignment, &T::Alignment).Default(rfaLeft);
  // Border, Background and Tabs go through setters that copy into the owned object, so the object
  // itself is not replaced.
  p.Object("Border", &T::Border, &T::SetBorder);
  p.Object("Background", &T::Background, &T::SetBackground);
  p.Integer("LineSpacing", &T::LineSpacing, &T::LineSpacing).Default(100);
  p.Enum("LineSpacingType", &T::LineSpacingType, &T::LineSpacingType).Default(rflsPercent);
  p.Set("Options", &T::Options, &T::Options).Default(TRFParaOptions{});
  p.Enum("BiDiMode", &T::BiDiMode, &T::BiDiMode).Default(rfbdUnspecified);
  p.Object("Tabs", &T::Tabs, &T::SetTabs);
}

// A source of another class skips the whole block and is left to the base class, which is called
// in either case.
void TCustomRFParaInfo::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TCustomRFParaInfo*>(source)) {
    FirstIndent = s->FirstIndent;
    LeftIndent = s->LeftIndent;
    RightIndent = s->RightIndent;
    SpaceBefore = s->SpaceBefore;
    SpaceAfter = s->SpaceAfter;
    Alignment = s->Alignment;
    LineSpacing = s->LineSpacing;
    LineSpacingType = s->LineSpacingType;
    // The three owned parts are copied by content, so the two styles share no border, background
    // or tab objects afterwards.
    background_->Assign(s->Background());
    border_->Assign(s->Border());
    tabs_->Assign(s->Tabs());
    Options = s->Options;
    BiDiMode = s->BiDiMode;
  }
  TCustomRFInfo::Assign(source);
}

// LineSpacing has two meanings: with rflsPercent 100 is neutral, so 120 counts as extra, while in
// the other types any value above 0 counts and 0 does not.
bool TCustomRFParaInfo::ExtraLineSpacing() const {
  return LineSpacingType == rflsPercent ? LineSpacing != 100 : LineSpacing > 0;
}

// Copies just the properties named in props and leaves the others as they are. StyleName has no
// flag here and is not touched.
void TCustomRFParaInfo::AssignSelectedProperties(TCustomRFParaInfo* s, TRFParaInfoProperties props) {
  auto has = [&](TRFParaInfoProperty p) { return props.Contains(p); };
  if (has(rfpiFirstIndent)) FirstIndent = s->FirstIndent;
  if (has(rfpiLeftIndent)) LeftIndent = s->LeftIndent;
  if (has(rfpiRightIndent)) RightIndent = s->RightIndent;
  if (has(rfpiSpaceBefore)) SpaceBefore = s->SpaceBefore;
  if (has(rfpiSpaceAfter)) SpaceAfter = s->SpaceAfter;
  if (has(rfpiAlignment)) Alignment = s->Alignment;
  if (has(rfpiLineSpacing)) LineSpacing = s->LineSpacing;
  if (has(rfpiLineSpacingType)) LineSpacingType = s->LineSpacingType;
  // Background and border get the whole set, because they pick out their own flags from it.
  background_->AssignValidProperties(s->Background(), props);
  border_->AssignValidProperties(s->Border(), props);
  // Each option bit is set or cleared on its own. Assigning Options as a whole would also
  // overwrite the bits whose flags are missing from props.
  for (auto [p, bit] : kOptionBits) {
    if (!has(p)) continue;
    if (s->Options.Contains(bit)) Options.Include(bit);
    else Options.Exclude(bit);
  }
  if (has(rfpiTabs)) tabs_->Assign(s->Tabs());
  if (has(rfpiBiDiMode)) BiDiMode = s->BiDiMode;
}

// The two flags are unused at this level; TParaInfo applies ignoreReferences. A null pointer or an
// object of another class gives false, since v is tested before it is used.
bool TCustomRFParaInfo::IsSimpleEqual(TCustomRFInfo* value, bool, bool) {
  auto* v = dynamic_cast<TCustomRFParaInfo*>(value);
  return v && Alignment == v->Alignment && FirstIndent == v->FirstIndent && LeftIndent == v->LeftIndent &&
         RightIndent == v->RightIndent && SpaceBefore == v->SpaceBefore && SpaceAfter == v->SpaceAfter &&
         LineSpacing == v->LineSpacing && LineSpacingType == v->LineSpacingType && Options == v->Options &&
         BiDiMode == v->BiDiMode && background_->IsEqual(v->Background()) && tabs_->IsEqual(v->Tabs()) &&
         border_->IsEqual(v->Border()) && (!CompareStyleNames || StyleName == v->StyleName);
}

// Properties in ig count as equal whatever their values. The style passed in must not be null, as
// it is read without a test.
bool TCustomRFParaInfo::IsEqual(TCustomRFParaInfo* v, TRFParaInfoProperties ig) {
  // Both arguments are evaluated before the call, so an ignored property is still compared, but
  // its result has no effect.
  auto check = [&](TRFParaInfoProperty p, bool equal) { return ig.Contains(p) || equal; };
  bool equal = check(rfpiAlignment, Alignment == v->Alignment) && check(rfpiFirstIndent, FirstIndent == v->FirstIndent) &&
               check(rfpiLeftIndent, LeftIndent == v->LeftIndent) && check(rfpiRightIndent, RightIndent == v->RightIndent) &&
               check(rfpiSpaceBefore, SpaceBefore == v->SpaceBefore) && check(rfpiSpaceAfter, SpaceAfter == v->SpaceAfter) &&
               check(rfpiLineSpacing, LineSpacing == v->LineSpacing) &&
               check(rfpiLineSpacingType, LineSpacingType == v->LineSpacingType) &&
               check(rfpiBiDiMode, BiDiMode == v->BiDiMode) && check(rfpiTabs, tabs_->IsEqual(v->Tabs())) &&
               background_->IsEqualEx(v->Background(), ig) && border_->IsEqualEx(v->Border(), ig);
  // Options are compared bit by bit so that each can be ignored separately; with rfpiNoWrap in ig,
  // two styles that differ only in rfpaoNoWrap are equal.
  for (auto [p, bit] : kOptionBits) equal = equal && check(p, Options.Contains(bit) == v->Options.Contains(bit));
  // The name is outside the reach of ig: while CompareStyleNames is set, different names make the
  // styles unequal even if every property is ignored.
  return equal && (!CompareStyleNames || StyleName == v->StyleName);
}

// A higher sum means a closer style. The result ranks candidates and is no percentage, and the
// line spacing penalty below can lower it.
Integer TCustomRFParaInfo::SimilarityValue(TCustomRFInfo* value) {
  auto* v = dynamic_cast<TCustomRFParaInfo*>(value);
  if (!v) return 0;
  Integer r = ColorComponentSimilarity(FirstIndent, v->FirstIndent, 1000) +
              ColorComponentSimilarity(LeftIndent, v->LeftIndent, 1000) +
              ColorComponentSimilarity(RightIndent, v->RightIndent, 1000) +
              ColorComponentSimilarity(SpaceBefore, v->SpaceBefore, 1000) +
              ColorComponentSimilarity(SpaceAfter, v->SpaceAfter, 1000);
  r += background_->SimilarityValue(v->Background()) + tabs_->SimilarityValue(v->Tabs()) +
       border_->SimilarityValue(v->Border());
  // The fixed amounts set what matters most: equal alignment adds 50000, whereas an equal
  // rfpaoReadOnly bit adds 100000 and so outweighs it.
  if (Alignment == v->Alignment) r += 50000;
  if (BiDiMode == v->BiDiMode) r += 10000;
  // A bit that is clear in both styles counts as a match too. Styles that agree on all six collect
  // 1000 + 100000 + 1000 + 10000 + 500 + 500 = 113000.
  for (std::size_t i = 0; i < std::size(kOptionBits); ++i)
    if (Options.Contains(kOptionBits[i].second) == v->Options.Contains(kOptionBits[i].second)) r += kOptionWeights[i];
  // The numbers are comparable only within one type. Across types it matters just whether both
  // have extra spacing: 100 percent against a space of 0 costs nothing, 150 percent against 0
  // costs 20000.
  if (LineSpacingType == v->LineSpacingType) r += ColorComponentSimilarity(LineSpacing, v->LineSpacing, 5000);
  else if (ExtraLineSpacing() != v->ExtraLineSpacing()) r -= 20000;
  return r;
}

// Each key and default here has its counterpart in LoadFromINI, and a change to one side alone
// makes a saved style load differently.
void TCustomRFParaInfo::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  TCustomRFInfo::SaveToINI(ini, section, pattern);
  auto writeInt = [&](std::string_view name, Integer v, Integer def) {
    RFIniWriteInteger(ini, section, RFIniKey(pattern, name), v, def);
  };
  writeInt("SpaceBefore", SpaceBefore, 0);
  writeInt("SpaceAfter", SpaceAfter, 0);
  writeInt("LeftIndent", LeftIndent, 0);
  writeInt("RightIndent", RightIndent, 0);
  writeInt("FirstIndent", FirstIndent, 0);
  writeInt("LineSpacing", LineSpacing, 100);
  // The enums are stored as numbers, so reordering their values would change the meaning of
  // existing ini data. The default 0 is rflsPercent, rfaLeft for the alignment.
  writeInt("LSType", LineSpacingType, 0);
  writeInt("Alignment", Alignment, 0);
  writeInt("BiDiMode", BiDiMode, 0);
  for (std::size_t i = 0; i < std::size(kOptionBits); ++i)
    RFIniWriteBool(ini, section, RFIniKey(pattern, kOptionKeys[i]), Options.Contains(kOptionBits[i].second), false);
  // The key keeps a %s of its own, which makes it the key pattern for the border's own values;
  // background and tabs work the same way.
  border_->SaveToINI(ini, section, RFIniKey(pattern, "Border%s"));
  background_->SaveToINI(ini, section, RFIniKey(pattern, "Background%s"));
  tabs_->SaveToINI(ini, section, RFIniKey(pattern, "Tab%s"));
}

// Each formatting field gets a value, stored or default, so nothing from the style's earlier state
// survives in them.
void TCustomRFParaInfo::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  TCustomRFInfo::LoadFromINI(ini, section, "Paragraph Style", pattern);
  auto readInt = [&](std::string_view name, Integer def) { return ini->ReadInteger(section, RFIniKey(pattern, name), def); };
  SpaceBefore = readInt("SpaceBefore", 0);
  SpaceAfter = readInt("SpaceAfter", 0);
  LeftIndent = readInt("LeftIndent", 0);
  RightIndent = readInt("RightIndent", 0);
  FirstIndent = readInt("FirstIndent", 0);
  LineSpacing = readInt("LineSpacing", 100);
  // The 4 matches the number of values in the enum, here and for TRFAlignment below; raise it when
  // a value is added.
  LineSpacingType = RFIniReadEnum<TRFLineSpacingType>(ini, section, RFIniKey(pattern, "LSType"), 4);
  Alignment = RFIniReadEnum<TRFAlignment>(ini, section, RFIniKey(pattern, "Alignment"), 4);
  BiDiMode = RFIniReadEnum<TRFBiDiMode>(ini, section, RFIniKey(pattern, "BiDiMode"), 3);
  // The set must be emptied first, since the loop only adds bits and would otherwise leave old
  // ones standing.
  Options = {};
  for (std::size_t i = 0; i < std::size(kOptionBits); ++i)
    if (RFIniReadBool(ini, section, RFIniKey(pattern, kOptionKeys[i]), false)) Options.Include(kOptionBits[i].second);
  border_->LoadFromINI(ini, section, RFIniKey(pattern, "Border%s"));
  background_->LoadFromINI(ini, section, RFIniKey(pattern, "Background%s"));
  tabs_->LoadFromINI(ini, section, RFIniKey(pattern, "Tab%s"));
}

TRect TCustomRFParaInfo::CssPadding(bool withBackground) const {
  TRect pad{0, 0, 0, 0};
  if (HasCssBorder()) border_->BorderOffsets()->AssignToRect(pad);
  // The border offsets are in place by now, so the larger value wins on each side: a border offset
  // of 3 becomes 5 with a background offset of 5, but stays 3 with one of 2.
  if (withBackground && background_->Color != clNone) background_->BorderOffsets()->AssignToRectIfGreater(pad);
  return pad;
}

// Without a base the style is written on its own, leaving out several neutral values; with a base
// mainly the differences are written. Each declaration goes through RFWriteCSSProperty, which gets
// the multiline choice.
void TCustomRFParaInfo::SaveCSSToStream(TStream* stream, TCustomRFParaInfo* base, bool multiline,
                                        bool ignoreLeftAlignment, bool ignoreLeftIndents) {
  auto write = [&](const AnsiString& text) { RFWriteCSSProperty(stream, text, multiline); };
  // A left alignment is left out only when there is no base and the caller asked for it; against a
  // base any difference is written, including a return to left.
  if ((!base && (!ignoreLeftAlignment || Alignment != rfaLeft)) || (base && Alignment != base->Alignment))
    write(Format(" text-align: %s;", {AnsiString(AlignmentCss(Alignment))}));
  if ((!base && BiDiMode != rfbdUnspecified) || (base && BiDiMode != base->BiDiMode))
    write(Format(" direction: %s;", {RFBiDiModeToCss(BiDiMode)}));
  // Without a base the indent is written even when it is 0, unlike the line height of 100 percent
  // further down.
  if (!ignoreLeftIndents && (!base || FirstIndent != base->FirstIndent))
    write(Format(" text-indent: %dpx;", {FirstIndent}));
  // Type and value are tested together, because the same number means something else under another
  // type.
  const bool spacingDiffers = base && (LineSpacingType != base->LineSpacingType || LineSpacing != base->LineSpacing);
  if (LineSpacingType == rflsPercent) {
    // The percentage becomes a factor with two decimals: 150 gives 1.50 and 105 gives 1.05, where
    // the padding of the remainder keeps it from reading 1.5.
    if ((!base && LineSpacing != 100) || spacingDiffers)
      write(Format(" line-height: %d.%.2d;", {LineSpacing / 100, LineSpacing % 100}));
  } else if (LineSpacingType != rflsSpaceBetween && (!base || spacingDiffers)) {
    // At-least and exact heights both end up as a fixed pixel height; rflsSpaceBetween writes no
    // line-height.
    write(Format(" line-height: %dpx;", {LineSpacing}));
  }
  // An option that is off needs text only if the base has it on, to undo the inherited value;
  // otherwise nothing is written.
  auto option = [&](TRFParaOption o, const char* on, const char* off) {
    if (Options.Contains(o)) write(on);
    else if (base && base->Options.Contains(o)) write(off);
  };
  option(rfpaoNoWrap, " white-space: nowrap;", " white-space: normal;");
  option(rfpaoKeepLinesTogether, " page-break-inside: avoid;", " page-break-inside: auto;");
  option(rfpaoKeepWithNext, " page-break-after: avoid;", " page-break-after: auto;");
  // With a border, colour, style and width are written in full even if the base has the same ones.
  if (HasCssBorder()) {
    write(Format(" border-color: %s;", {RFColorToHtml(border_->Color)}));
    write(Format(" border-style: %s;", {AnsiString(BorderStyleCss(border_->Style))}));
    write(Format(" border-width: %dpx;", {border_->GetTotalWidth()}));
    const TRFBooleanRect* vis = border_->VisibleBorders();
    // These must follow the declarations for all four sides, since in CSS the later one wins and
    // switches the hidden side off again.
    if (!vis->Top) write(" border-top: none;");
    if (!vis->Right) write(" border-right: none;");
    if (!vis->Bottom) write(" border-bottom: none;");
    if (!vis->Left) write(" border-left: none;");
  } else if (base && base->HasCssBorder()) {
    // This style has no border but the base has one, which would show through if it were not
    // cancelled.
    write(" border: none;");
  }
  if ((!base && background_->Color != clNone) || (base && background_->Color != base->Background()->Color))
    write(Format(" background: %s;", {RFColorToCss(background_->Color)}));
  const TRect pad = CssPadding(true);
  const TRect basePad = base ? base->CssPadding(false) : TRect{};
  if (!base || !SameRect(pad, basePad))
    write(Format(" padding: %dpx %dpx %dpx %dpx;", {static_cast<Integer>(pad.top), static_cast<Integer>(pad.right),
                                                   static_cast<Integer>(pad.bottom), static_cast<Integer>(pad.left)}));
  auto margins = [](const TCustomRFParaInfo* s, const TRect& p) {
    // Padding already moves the text inwards, so it is taken off the indents: a LeftIndent of 20
    // with a left padding of 5 leaves a margin of 15. The margin can become negative when the
    // padding exceeds the indent.
    return TRect{s->LeftIndent - p.left, s->SpaceBefore - p.top, s->RightIndent - p.right, s->SpaceAfter - p.bottom};
  };
  const TRect m = margins(this, pad);
  if (base && SameRect(m, margins(base, basePad))) return;
  // Leaving out the left indents rules out the four-value form, as that would set the left margin
  // as well.
  if (ignoreLeftIndents) {
    write(Format(" margin-top: %dpx;", {static_cast<Integer>(m.top)}));
    write(Format(" margin-right: %dpx;", {static_cast<Integer>(m.right)}));
    write(Format(" margin-bottom: %dpx;", {static_cast<Integer>(m.bottom)}));
  } else {
    write(Format(" margin: %dpx %dpx %dpx %dpx;", {static_cast<Integer>(m.top), static_cast<Integer>(m.right),
                                                  static_cast<Integer>(m.bottom), static_cast<Integer>(m.left)}));
  }
}

// The default -1 stands for no reference, as in the member initialisers and the ini defaults.
void TParaInfo::Publish(TPublisher<TParaInfo>& p) {
  p.Integer("NextParaNo", &TParaInfo::NextParaNo, &TParaInfo::NextParaNo).Default(-1);
  p.Integer("DefStyleNo", &TParaInfo::DefStyleNo, &TParaInfo::DefStyleNo).Default(-1);
  p.Set("ModifiedProperties1", &TParaInfo::ModifiedProperties1, &TParaInfo::ModifiedProperties1)
      .Default(TRFParaInfoProperties{});
  p.Set("ModifiedProperties2", &TParaInfo::ModifiedProperties2, &TParaInfo::ModifiedProperties2)
      .Default(TRFParaInfoProperties{});
}

// A source that is only a TCustomRFParaInfo leaves these four fields alone, while its formatting
// is still taken over by the base call.
void TParaInfo::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TParaInfo*>(source)) {
    NextParaNo = s->NextParaNo;
    DefStyleNo = s->DefStyleNo;
    ModifiedProperties1 = s->ModifiedProperties1;
    ModifiedProperties2 = s->ModifiedProperties2;
  }
  TCustomRFParaInfo::Assign(source);
}

// Style numbers mean something only within one collection, so ignoreReferences lets styles from
// two collections be compared by formatting.
bool TParaInfo::IsSimpleEqual(TCustomRFInfo* value, bool ignoreReferences, bool ignoreID) {
  auto* v = dynamic_cast<TParaInfo*>(value);
  return TCustomRFParaInfo::IsSimpleEqual(value, ignoreReferences, ignoreID) && v &&
         ModifiedProperties1 == v->ModifiedProperties1 && ModifiedProperties2 == v->ModifiedProperties2 &&
         StyleTemplateId == v->StyleTemplateId &&
         (ignoreReferences || (NextParaNo == v->NextParaNo && DefStyleNo == v->DefStyleNo));
}

// Compares with a style whose NextParaNo is still numbered by its old collection; mapping turns
// such a number into one of this collection.
bool TParaInfo::IsSimpleEqualEx(TCustomRFInfo* value, TRFIntegerList* mapping) {
  // The references are left out at first, because they cannot match directly before they are
  // mapped.
  if (!IsSimpleEqual(value, true, false)) return false;
  auto* v = dynamic_cast<TParaInfo*>(value);
  if (!v || v->NextParaNo < 0) return true;
  // A number beyond the mapping has no target, so it is reset in the passed style itself; the
  // comparison can thus change its argument.
  if (v->NextParaNo >= mapping->Count()) {
    v->NextParaNo = -1;
    return true;
  }
  // With NextParaNo 2 in the other style and 5 at index 2 of the mapping, the styles are equal if
  // NextParaNo is 5 here.
  return mapping->Get(v->NextParaNo) == NextParaNo;
}

bool TParaInfo::IsEqual(TCustomRFParaInfo* value, TRFParaInfoProperties ignoreList) {
  if (!TCustomRFParaInfo::IsEqual(value, ignoreList)) return false;
  auto* v = dynamic_cast<TParaInfo*>(value);
  // Against a style without the additional fields the formatting alone decides.
  if (!v) return true;
  return (ignoreList.Contains(rfpiNextParaNo) || NextParaNo == v->NextParaNo) &&
         (ignoreList.Contains(rfpiDefStyleNo) || DefStyleNo == v->DefStyleNo) && StyleTemplateId == v->StyleTemplateId &&
         ModifiedProperties1 == v->ModifiedProperties1 && ModifiedProperties2 == v->ModifiedProperties2;
}

void TParaInfo::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  TCustomRFParaInfo::SaveToINI(ini, section, pattern);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "NextParaNo"), NextParaNo, -1);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "DefStyleNo"), DefStyleNo, -1);
}

void TParaInfo::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  TCustomRFParaInfo::LoadFromINI(ini, section, pattern);
  NextParaNo = ini->ReadInteger(section, RFIniKey(pattern, "NextParaNo"), -1);
  DefStyleNo = ini->ReadInteger(section, RFIniKey(pattern, "DefStyleNo"), -1);
}

// Run it once per merge: the numbers are replaced in place, and a second pass would map numbers
// that are already new.
void TParaInfo::RenumberAfterMerge(const TRFIntegerList& mapping, const TRFIntegerList* textStyleMapping) {
  TCustomRFInfo::RenumberAfterMerge(mapping, textStyleMapping);
  // Negative numbers mean no reference and must not be used as an index.
  if (NextParaNo >= 0) NextParaNo = mapping.Get(NextParaNo);
  // DefStyleNo is looked up in the text style mapping, not the paragraph one, and stays unchanged
  // when no such mapping is given.
  if (DefStyleNo >= 0 && textStyleMapping) DefStyleNo = textStyleMapping->Get(DefStyleNo);
}

// The substitute item was created without a collection, so nothing else frees it.
TParaInfos::~TParaInfos() { delete invalidItem_; }

// A bad index gives the shared substitute item instead of null, so callers can read the result
// without a test but should not store changes in it.
TParaInfo* TParaInfos::GetItem(int index) {
  if (index < 0 || index >= Count()) return GetInvalidItem();
  return static_cast<TParaInfo*>(Items(index));
}

// Built at the first request and then kept, so later changes to style 0 do not reach it.
TParaInfo* TParaInfos::GetInvalidItem() {
  if (!invalidItem_) {
    invalidItem_ = static_cast<TParaInfo*>(ItemClass()->Create(nullptr));
    // Copying style 0 must come before the settings below, which would otherwise be overwritten.
    // An empty collection leaves the class defaults.
    if (Count() > 0) invalidItem_->Assign(Items(0));
    invalidItem_->SpaceBefore = invalidItem_->SpaceAfter = invalidItem_->LeftIndent = invalidItem_->RightIndent = 1;
    TRFBorder* b = invalidItem_->Border();
    b->Color = clRed;
    b->Style = rfbSingle;
    b->Width = 2;
    b->BorderOffsets()->SetAll(1);
  }
  return invalidItem_;
}

// Returns the number of a style that equals the given one in the properties of mask, or -1 if
// there is none.
int TParaInfos::FindMatchingStyle(int baseStyleNo, TCustomRFParaInfo* style, TRFParaInfoProperties mask) {
  // IsEqual takes the properties to ignore, so the mask is turned round: a mask of rfpiAlignment
  // alone ignores all other flags.
  const TRFParaInfoProperties ignore = RFAllParaInfoProperties - mask;
  // The base style is tried first, so it is kept whenever it fits, even if a lower number would
  // match as well.
  if (baseStyleNo >= 0 && baseStyleNo < Count() && style->IsEqual(GetItem(baseStyleNo), ignore)) return baseStyleNo;
  for (int i = 0; i < Count(); ++i)
    if (i != baseStyleNo && style->IsEqual(GetItem(i), ignore)) return i;
  return -1;
}

}  // namespace qz
