/*
 * Makes the database classes usable from scripts. The constructor runs five registration steps,
 * which pair each script-side declaration text with a small lambda that does the work. When a
 * script uses a member, its lambda receives the target as a plain TObject, casts it, reads the
 * arguments by position from the method helper, calls the platform object and wraps the result in
 * a Variant. Objects and bookmarks cross this border as handles, enumerations and sets as
 * integers. The declaration text and the lambda are tied together only by position and type, so
 * they have to be changed together.
 */
#include "script/ScDBLib.h"

#include "platform/classes/Streams.h"
#include "platform/classes/StringLists.h"
#include "platform/db/DataLinks.h"
#include "platform/db/DataSet.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "script/ScEvents.h"
#include "script/ScHandles.h"

namespace qz {

namespace {

// Set values travel as integers of which only the two low bits count.
template <class Set>
Set TwoLowBits(const Variant& value) {
  // Masking with 3 drops higher bits silently instead of rejecting them: 6 (binary 110) becomes 2,
  // and 4 becomes the empty set. A set type with more than two members must not go through here.
  return Set::FromMask(static_cast<std::uint64_t>(value.AsInteger() & 3));
}

// The lambdas below all have the same shape for any class, so the compiler cannot tell whether one
// is registered under the class it casts to; that match has to be kept by hand.
TField* F(TObject* o) { return As<TField>(o); }
TDataSet* D(TObject* o) { return As<TDataSet>(o); }
TParam* P(TObject* o) { return As<TParam>(o); }

}  // namespace

// The order puts the names registered here ahead of the declarations that mention them: TFieldType
// comes before the DataType property, and TField, TFields and TFieldDefs come before the dataset
// members that return them.
TscDBFunctions::TscDBFunctions(TscScript* script) : TscClassLibraryModule(script) {
  AddTypes();
  AddFieldClasses();
  AddFieldDefClasses();
  AddDataSetClass();
  AddParamClasses();
}

void TscDBFunctions::AddTypes() {
  // The names carry no numbers, so their order is what ties them to the platform enumeration.
  // DataType hands out the platform ordinal unchanged and TFieldDefs.Add casts a script integer
  // straight back. ftInteger stands fourth and so must be ordinal 3 on both sides; a name inserted
  // in the middle would shift those after it.
  Script->AddEnumeration("TFieldType",
                         "ftUnknown, ftString, ftSmallint, ftInteger, ftWord,ftBoolean, ftFloat, ftCurrency, ftBCD, "
                         "ftDate, ftTime, ftDateTime,ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, "
                         "ftFmtMemo,ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,"
                         "ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob,ftVariant, "
                         "ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd");
  Script->AddEnumeration("TBlobStreamMode", "bmRead, bmWrite, bmReadWrite");
  Script->AddEnumeration("TParamType", "ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult");
  // Both flag sets have two names, which is what lets TwoLowBits keep just two bits. A third flag
  // added to either list would be stripped on its way to Locate or SetFilterOptions unless that
  // mask grows too.
  Script->AddFlagSet("TLocateOptions", "loCaseInsensitive, loPartialKey");
  Script->AddFlagSet("TFilterOptions", "foCaseInsensitive, foNoPartialCompare");
  // Declared as a variant because what a script holds is the value made by BookmarkToValue, not a
  // pointer to the dataset's own bookmark.
  Script->AddTypeName("TBookmark", vkVariant);
}

// TField carries the accessors, and most descendants are registered with only a base name. A
// script reaches AsFloat on a TCurrencyField through the chain TFloatField, TNumericField, TField.
void TscDBFunctions::AddFieldClasses() {
  TscClassVariable* field = AddClass(TField::StaticClass(), "TComponent");
  // The first lambda reads and the second writes. Properties further down that pass only one
  // lambda, such as IsNull and Size, are read-only for scripts.
  AddProperty(
      field, "AsBoolean", "Boolean", [](TObject* o) { return Variant(F(o)->AsBoolean()); },
      [](TObject* o, const Variant& v) { F(o)->SetAsBoolean(v.AsBoolean()); });
  AddProperty(
      field, "AsCurrency", "Currency", [](TObject* o) { return Variant(F(o)->AsCurrency()); },
      [](TObject* o, const Variant& v) { F(o)->SetAsCurrency(v.AsCurrency()); });
  // A date is wrapped by the named factory, not by the constructor that AsFloat uses, because a
  // TDateTime is in essence a floating-point day count and would otherwise be hard to tell from a
  // plain number.
  AddProperty(
      field, "AsDateTime", "TDateTime", [](TObject* o) { return Variant::FromDateTime(F(o)->AsDateTime()); },
      [](TObject* o, const Variant& v) { F(o)->SetAsDateTime(v.AsDateTime()); });
  AddProperty(
      field, "AsFloat", "Double", [](TObject* o) { return Variant(F(o)->AsFloat()); },
      [](TObject* o, const Variant& v) { F(o)->SetAsFloat(v.AsDouble()); });
  AddProperty(
      field, "AsInteger", "Integer", [](TObject* o) { return Variant(F(o)->AsInteger()); },
      [](TObject* o, const Variant& v) { F(o)->SetAsInteger(v.AsInteger()); });
  // VarToStr lets a script assign something other than text: the number 5 is stored as "5".
  AddProperty(
      field, "AsString", "String", [](TObject* o) { return Variant(F(o)->AsString()); },
      [](TObject* o, const Variant& v) { F(o)->SetAsString(VarToStr(v)); });
  // AsVariant and Value pass the variant through in both directions without a conversion here, so
  // the field itself decides what to do with the type it is given.
  AddProperty(
      field, "AsVariant", "Variant", [](TObject* o) { return F(o)->AsVariant(); },
      [](TObject* o, const Variant& v) { F(o)->SetAsVariant(v); });
  // The cast is needed because scripts see an enumeration as its ordinal; a string field, second
  // in the list registered by AddTypes, reads as 1.
  AddProperty(field, "DataType", "TFieldType", [](TObject* o) { return Variant(static_cast<Integer>(F(o)->DataType())); });
  AddProperty(field, "DisplayName", "String", [](TObject* o) { return Variant(F(o)->DisplayName()); });
  AddProperty(field, "DisplayText", "String", [](TObject* o) { return Variant(F(o)->DisplayText()); });
  AddProperty(field, "IsNull", "Boolean", [](TObject* o) { return Variant(F(o)->IsNull()); });
  AddProperty(field, "Size", "Integer", [](TObject* o) { return Variant(F(o)->Size()); });
  AddProperty(
      field, "Value", "Variant", [](TObject* o) { return F(o)->Value(); },
      [](TObject* o, const Variant& v) { F(o)->SetValue(v); });
  // The event takes a factory function, not a finished adapter, since an adapter is built for a
  // particular object and script routine, which are known only when a handler is assigned.
  AddEvent(field, "OnGetText", &NewEventAdapter<TscFieldGetTextEvent>);

  TscClassVariable* fields = AddClass(TFields::StaticClass(), "TObject");
  // An indexed property receives its index as parameter 0. The empty braces fill the place of the
  // writer, so a script can fetch a field from the list but cannot replace one.
  AddIndexed(fields, "Fields", "Integer", "TField",
             [](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(As<TFields>(o)->Fields(IntParam(c, 0))); },
             {}, true);

  // Each pair names a class and its script base, and bases stand before the classes that use them:
  // TNumericField, then TIntegerField, then TSmallintField. Keep that order when adding a row.
  // TBlobField is registered apart from the table because it needs methods of its own.
  const std::pair<TClass, const char*> published[] = {
      {TStringField::StaticClass(), "TField"},        {TNumericField::StaticClass(), "TField"},
      {TIntegerField::StaticClass(), "TNumericField"}, {TSmallintField::StaticClass(), "TIntegerField"},
      {TWordField::StaticClass(), "TIntegerField"},   {TAutoIncField::StaticClass(), "TIntegerField"},
      {TFloatField::StaticClass(), "TNumericField"},  {TCurrencyField::StaticClass(), "TFloatField"},
      {TBooleanField::StaticClass(), "TField"},       {TDateTimeField::StaticClass(), "TField"},
      {TDateField::StaticClass(), "TDateTimeField"},  {TTimeField::StaticClass(), "TDateTimeField"},
      {TBinaryField::StaticClass(), "TField"},        {TBytesField::StaticClass(), "TBinaryField"},
      {TVarBytesField::StaticClass(), "TBinaryField"}, {TBCDField::StaticClass(), "TNumericField"}};
  for (const auto& [cls, base] : published) AddClass(cls, base);

  TscClassVariable* blob = AddClass(TBlobField::StaticClass(), "TField");
  // This cast helper captures nothing and is copied into each lambda by [b]. The lambdas are kept
  // by the engine and run long after this method has returned, so capturing the local by reference
  // would leave them with a dangling one.
  auto b = [](TObject* o) { return As<TBlobField>(o); };
  // A handler must return a Variant even for a procedure, which has no result. Done wraps the call
  // and supplies that return value, so procedures use it while functions wrap their own result.
  AddMethod(blob, "procedure LoadFromFile(const FileName: String)", [b](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { b(o)->LoadFromFile(TextParam(c, 0)); });
  });
  AddMethod(blob, "procedure LoadFromStream(Stream: TStream)", [b](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { b(o)->LoadFromStream(ObjectParam<TStream>(c, 0)); });
  });
  AddMethod(blob, "procedure SaveToFile(const FileName: String)", [b](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { b(o)->SaveToFile(TextParam(c, 0)); });
  });
  AddMethod(blob, "procedure SaveToStream(Stream: TStream)", [b](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { b(o)->SaveToStream(ObjectParam<TStream>(c, 0)); });
  });
  AddClass(TMemoField::StaticClass(), "TBlobField");
  AddClass(TGraphicField::StaticClass(), "TBlobField");
}

void TscDBFunctions::AddFieldDefClasses() {
  AddClass(TFieldDef::StaticClass(), "TPersistent");
  TscClassVariable* defs = AddClass(TFieldDefs::StaticClass(), "TObject");
  auto d = [](TObject* o) { return As<TFieldDefs>(o); };
  AddMethod(defs, "function AddFieldDef: TFieldDef",
            [d](TObject* o, TClass, TscMethodHelper*) { return ObjectToValue(d(o)->AddFieldDef()); });
  AddMethod(defs, "function Find(const Name: string): TFieldDef",
            [d](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(d(o)->Find(TextParam(c, 0))); });
  // The four arguments are read by position. Add('Name', ftString, 20, True) gives the text from
  // slot 0, ordinal 1 cast to ftString from slot 1, size 20 from slot 2 and the required flag from
  // slot 3. Reordering the declaration without the lambda would still compile.
  AddMethod(defs, "procedure Add(const Name: string; DataType: TFieldType; Size: Word; Required: Boolean)",
            [d](TObject* o, TClass, TscMethodHelper* c) {
              return Done([&] {
                d(o)->Add(TextParam(c, 0), static_cast<TFieldType>(IntParam(c, 1)), IntParam(c, 2), BoolParam(c, 3));
              });
            });
  AddMethod(defs, "procedure Clear", [d](TObject* o, TClass, TscMethodHelper*) { return Done([&] { d(o)->Clear(); }); });
  AddMethod(defs, "procedure Update", [d](TObject* o, TClass, TscMethodHelper*) { return Done([&] { d(o)->Update(); }); });
  AddIndexed(defs, "Items", "Integer", "TFieldDef",
             [d](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(d(o)->Items(IntParam(c, 0))); }, {},
             true);
  // The data source gets no members here; registering it gives scripts the class name and what
  // TComponent offers.
  AddClass(TDataSource::StaticClass(), "TComponent");
}

void TscDBFunctions::AddDataSetClass() {
  TscClassVariable* ds = AddClass(TDataSet::StaticClass(), "TComponent");
  // These twelve methods share one signature, no arguments and no result, so a table of member
  // pointers replaces twelve equal lambdas. A method that takes arguments or returns a value does
  // not fit and needs its own AddMethod call.
  const std::pair<const char*, void (TDataSet::*)()> steps[] = {
      {"procedure Open", &TDataSet::Open},     {"procedure Close", &TDataSet::Close},
      {"procedure First", &TDataSet::First},   {"procedure Last", &TDataSet::Last},
      {"procedure Next", &TDataSet::Next},     {"procedure Prior", &TDataSet::Prior},
      {"procedure Cancel", &TDataSet::Cancel}, {"procedure Delete", &TDataSet::Delete},
      {"procedure Post", &TDataSet::Post},     {"procedure Append", &TDataSet::Append},
      {"procedure Insert", &TDataSet::Insert}, {"procedure Edit", &TDataSet::Edit}};
  // The capture step = step makes a copy for each row: a structured binding could not be captured
  // by its bare name before C++20, and a reference would not outlive the loop. The parentheses
  // around D(o)->*step are required because the call operator binds tighter than ->*.
  for (const auto& [declaration, step] : steps)
    AddMethod(ds, declaration, [step = step](TObject* o, TClass, TscMethodHelper*) { return Done([&] { (D(o)->*step)(); }); });
  AddMethod(ds, "function FieldByName(const FieldName: string): TField",
            [](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(D(o)->FieldByName(TextParam(c, 0))); });
  AddMethod(ds, "procedure GetFieldNames(List: TStrings)", [](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { D(o)->GetFieldNames(ObjectParam<TStrings>(c, 0)); });
  });
  // The Find methods need a second table because they return bool, which makes their member
  // pointer type differ from that of the steps above. Their result goes back to the script, which
  // can use it as a loop condition.
  const std::pair<const char*, bool (TDataSet::*)()> finds[] = {{"function FindFirst: Boolean", &TDataSet::FindFirst},
                                                                {"function FindLast: Boolean", &TDataSet::FindLast},
                                                                {"function FindNext: Boolean", &TDataSet::FindNext},
                                                                {"function FindPrior: Boolean", &TDataSet::FindPrior}};
  for (const auto& [declaration, find] : finds)
    AddMethod(ds, declaration, [find = find](TObject* o, TClass, TscMethodHelper*) { return Variant((D(o)->*find)()); });
  // Bookmarks travel as handles of the engine.
  AddMethod(ds, "procedure FreeBookmark(Bookmark: TBookmark)", [](TObject* o, TClass, TscMethodHelper* c) {
    // The order matters: the handle has to resolve to the real bookmark while the dataset frees
    // it, and only then may it be forgotten. If freeing throws, the handle is still known to the
    // engine.
    return Done([&] {
      D(o)->FreeBookmark(ValueToBookmark(c->ParamValue(0)));
      ForgetBookmark(c->ParamValue(0));
    });
  });
  // Each bookmark taken here gets a handle that is dropped by FreeBookmark, so a script should
  // pair the two calls, also when it leaves a routine early.
  AddMethod(ds, "function GetBookmark: TBookmark",
            [](TObject* o, TClass, TscMethodHelper*) { return BookmarkToValue(D(o)->GetBookmark()); });
  // The handle is only looked up, not forgotten, so a script can return to the same bookmark
  // several times before freeing it.
  AddMethod(ds, "procedure GotoBookmark(Bookmark: TBookmark)", [](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { D(o)->GotoBookmark(ValueToBookmark(c->ParamValue(0))); });
  });
  // The key values stay a raw variant because they may be one value or an array with a value for
  // each field named in KeyFields. Converting them to text here would break searches on several
  // fields.
  AddMethod(ds, "function Locate(const KeyFields: string; const KeyValues: Variant;Options: TLocateOptions): Boolean",
            [](TObject* o, TClass, TscMethodHelper* c) {
              return Variant(D(o)->Locate(TextParam(c, 0), c->ParamValue(1), TwoLowBits<TLocateOptions>(c->ParamValue(2))));
            });
  AddMethod(ds, "function IsEmpty: Boolean", [](TObject* o, TClass, TscMethodHelper*) { return Variant(D(o)->IsEmpty()); });
  // The two calls are registered separately and nothing here pairs them, so a script that disables
  // the controls has to enable them again itself, best in a finally block.
  AddMethod(ds, "procedure EnableControls",
            [](TObject* o, TClass, TscMethodHelper*) { return Done([&] { D(o)->EnableControls(); }); });
  AddMethod(ds, "procedure DisableControls",
            [](TObject* o, TClass, TscMethodHelper*) { return Done([&] { D(o)->DisableControls(); }); });
  AddProperty(ds, "Bof", "Boolean", [](TObject* o) { return Variant(D(o)->Bof()); });
  AddProperty(ds, "Eof", "Boolean", [](TObject* o) { return Variant(D(o)->Eof()); });
  AddProperty(ds, "FieldCount", "Integer", [](TObject* o) { return Variant(D(o)->FieldCount()); });
  AddProperty(ds, "FieldDefs", "TFieldDefs", [](TObject* o) { return ObjectToValue(D(o)->FieldDefs()); });
  AddProperty(ds, "Fields", "TFields", [](TObject* o) { return ObjectToValue(D(o)->Fields()); });
  AddProperty(
      ds, "Filter", "string", [](TObject* o) { return Variant(D(o)->Filter()); },
      [](TObject* o, const Variant& v) { D(o)->SetFilter(VarToStr(v)); });
  AddProperty(
      ds, "Filtered", "Boolean", [](TObject* o) { return Variant(D(o)->Filtered()); },
      [](TObject* o, const Variant& v) { D(o)->SetFiltered(v.AsBoolean()); });
  // Reader and writer use the same bit layout, so a value that was read can be written back
  // unchanged: 2 stays 2. Extra bits in a script's number are lost, so writing 5 sets the same
  // options as writing 1.
  AddProperty(
      ds, "FilterOptions", "TFilterOptions",
      [](TObject* o) { return Variant(static_cast<Integer>(D(o)->FilterOptions().Mask())); },
      [](TObject* o, const Variant& v) { D(o)->SetFilterOptions(TwoLowBits<TFilterOptions>(v)); });
  AddProperty(
      ds, "Active", "Boolean", [](TObject* o) { return Variant(D(o)->Active()); },
      [](TObject* o, const Variant& v) { D(o)->SetActive(v.AsBoolean()); });
  // One adapter class serves these events because they all pass just the dataset; the event name
  // alone tells them apart. An event with any further argument needs an adapter of its own
  // signature.
  for (const char* event : {"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose", "BeforeInsert", "AfterInsert",
                            "BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeCancel", "AfterCancel",
                            "BeforeDelete", "AfterDelete", "BeforeScroll", "AfterScroll", "OnCalcFields"})
    AddEvent(ds, event, &NewEventAdapter<TscDatasetNotifyEvent>);
  // The filter event cannot share the notify adapter: it has a var Accept argument, and the
  // script's answer must be copied back for the dataset to act on it.
  AddEvent(ds, "OnFilterRecord", &NewEventAdapter<TscFilterRecordEvent>);
  AddEvent(ds, "OnNewRecord", &NewEventAdapter<TscDatasetNotifyEvent>);
}

// The accessors mirror those of TField but are written out again, because TParam descends from
// TPersistent and not from TField, so the lambdas for fields cannot be reused on it.
void TscDBFunctions::AddParamClasses() {
  TscClassVariable* param = AddClass(TParam::StaticClass(), "TPersistent");
  AddMethod(param, "procedure Clear", [](TObject* o, TClass, TscMethodHelper*) { return Done([&] { P(o)->Clear(); }); });
  AddProperty(
      param, "AsBoolean", "Boolean", [](TObject* o) { return Variant(P(o)->AsBoolean()); },
      [](TObject* o, const Variant& v) { P(o)->SetAsBoolean(v.AsBoolean()); });
  AddProperty(
      param, "AsCurrency", "Currency", [](TObject* o) { return Variant(P(o)->AsCurrency()); },
      [](TObject* o, const Variant& v) { P(o)->SetAsCurrency(v.AsCurrency()); });
  AddProperty(
      param, "AsDateTime", "TDateTime", [](TObject* o) { return Variant::FromDateTime(P(o)->AsDateTime()); },
      [](TObject* o, const Variant& v) { P(o)->SetAsDateTime(v.AsDateTime()); });
  AddProperty(
      param, "AsFloat", "Double", [](TObject* o) { return Variant(P(o)->AsFloat()); },
      [](TObject* o, const Variant& v) { P(o)->SetAsFloat(v.AsDouble()); });
  AddProperty(
      param, "AsInteger", "Integer", [](TObject* o) { return Variant(P(o)->AsInteger()); },
      [](TObject* o, const Variant& v) { P(o)->SetAsInteger(v.AsInteger()); });
  // AsDate and AsTime differ from AsDateTime only in the TParam method they call. The script's
  // value is read as a full date and time in each case, and the parameter decides which part to
  // use.
  AddProperty(
      param, "AsDate", "TDate", [](TObject* o) { return Variant::FromDateTime(P(o)->AsDate()); },
      [](TObject* o, const Variant& v) { P(o)->SetAsDate(v.AsDateTime()); });
  AddProperty(
      param, "AsTime", "TTime", [](TObject* o) { return Variant::FromDateTime(P(o)->AsTime()); },
      [](TObject* o, const Variant& v) { P(o)->SetAsTime(v.AsDateTime()); });
  AddProperty(
      param, "AsString", "String", [](TObject* o) { return Variant(P(o)->AsString()); },
      [](TObject* o, const Variant& v) { P(o)->SetAsString(VarToStr(v)); });
  AddProperty(
      param, "Bound", "Boolean", [](TObject* o) { return Variant(P(o)->Bound()); },
      [](TObject* o, const Variant& v) { P(o)->SetBound(v.AsBoolean()); });
  AddProperty(param, "IsNull", "Boolean", [](TObject* o) { return Variant(P(o)->IsNull()); });
  AddProperty(
      param, "Text", "String", [](TObject* o) { return Variant(P(o)->Text()); },
      [](TObject* o, const Variant& v) { P(o)->SetText(VarToStr(v)); });

  TscClassVariable* params = AddClass(TParams::StaticClass(), "TPersistent");
  auto ps = [](TObject* o) { return As<TParams>(o); };
  AddMethod(params, "function ParamByName(const Value: string): TParam",
            [ps](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(ps(o)->ParamByName(TextParam(c, 0))); });
  AddMethod(params, "function FindParam(const Value: string): TParam",
            [ps](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(ps(o)->FindParam(TextParam(c, 0))); });
  // Access by position complements the two lookups by name. The index is handed on as given, so
  // TParams decides what an index outside the list does.
  AddIndexed(params, "Items", "Integer", "TParam",
             [ps](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(ps(o)->Items(IntParam(c, 0))); }, {},
             true);
}

}  // namespace qz
