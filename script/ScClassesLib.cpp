/*
 * Publishes native classes to scripts as declarations paired with handlers. A handler receives the
 * native object, a class and the call's parameters, reads these by zero-based position through
 * IntParam, TextParam or ObjectParam, and gives back a Variant; objects cross as values made by
 * ObjectToValue. The constructor registers constants and enumerations first, then four groups of
 * classes, and a parent class is in place before a class that names it. Parameter types are
 * looser: TStrings mentions TStream before AddStreamClasses has registered it.
 */
#include "script/ScClassesLib.h"

#include "platform/classes/Collections.h"
#include "platform/classes/Components.h"
#include "platform/classes/Lists.h"
#include "platform/classes/StringLists.h"
#include "platform/controls/Forms.h"
#include "script/ScHandles.h"
#include "script/ScXML.h"

#include <algorithm>

namespace qz {

namespace {

// "READ": a text of at most Count characters, as many as the stream still has.
Integer ReadText(TStream* stream, TscMethodHelper* caller) {
  // A position past the end would give a negative rest, and clamp needs an upper bound that is not
  // below 0.
  const Int64 left = std::max<Int64>(0, stream->Size() - stream->Position());
  // With size 10, position 7 and Count 100 this gives 3; a negative Count gives 0. The buffer is
  // thus sized by what the stream still holds, not by the number the script passes, and the result
  // fits an Integer because Count was one.
  const Int64 count = std::clamp<Int64>(IntParam(caller, 1), 0, left);
  AnsiString buffer(static_cast<std::size_t>(count), '\0');
  const Integer read = count ? stream->Read(buffer.data(), static_cast<Integer>(count)) : 0;
  // The read may deliver fewer bytes than asked, or a negative result; the text is cut to what
  // arrived, while the result goes back unchanged.
  buffer.resize(static_cast<std::size_t>(std::max(read, 0)));
  // Parameter 0 is the script's var Buffer. It is replaced even when nothing was read, in that
  // case by an empty text.
  caller->SetParamValue(0, buffer);
  return read;
}

// "WRITE": up to Count bytes of the text.
Integer WriteText(TStream* stream, TscMethodHelper* caller) {
  const AnsiString text = TextParam(caller, 0);
  // The text's length is the ceiling: 5 characters with Count 9 write 5, and Count -1 gives 0
  // without calling the stream.
  const Integer count = std::clamp<Integer>(IntParam(caller, 1), 0, static_cast<Integer>(text.size()));
  return count ? stream->Write(text.data(), count) : 0;
}

}  // namespace

// Fills the module while it is being constructed. AddObjectClasses stays ahead of the other
// groups, because they build on TObject and TPersistent.
TscClassesFunctions::TscClassesFunctions(TscScript* script) : TscClassLibraryModule(script) {
  // These numbers reach TFileStream's Create and TStream's Seek, where the handlers cast them to
  // Word; fmCreate, 65535, is the largest value that fits. Open and share modes occupy separate
  // bits and can be added: fmOpenReadWrite with fmShareDenyWrite is 2 + 32 = 34.
  AddIntegerConstants({{"fmCreate", 65535}, {"fmOpenRead", 0}, {"fmOpenWrite", 1}, {"fmOpenReadWrite", 2},
                       {"fmShareExclusive", 16}, {"fmShareDenyWrite", 32}, {"fmShareDenyNone", 64},
                       {"soFromBeginning", 0}, {"soFromCurrent", 1}, {"soFromEnd", 2}});
  // The names must keep the order of the native TDuplicates, since the Duplicates property passes
  // bare ordinals both ways.
  Script->AddEnumeration("TDuplicates", "dupIgnore, dupAccept, dupError");
  Script->AddEnumeration("TPrinterOrientation", "poPortrait, poLandscape");
  AddObjectClasses();
  AddListClasses();
  AddStreamClasses();
  AddXMLClasses();
}

// A declaration and its handler must agree: the string tells the script which parameters there are
// and of what type, and the handler fetches them by position. Procedures go through Done, which
// supplies the value a handler has to return; functions build theirs themselves.
void TscClassesFunctions::AddObjectClasses() {
  TscClassVariable* object = AddClass(TObject::StaticClass(), "");
  // The instance is made from the class handed in, not from TObject, so the same handler can build
  // descendants.
  AddConstructor(object, "constructor Create", [](TObject*, TClass cls, TscMethodHelper*) {
    return ObjectToValue(cls->Create());
  });
  AddMethod(object, "procedure Free", [](TObject* o, TClass, TscMethodHelper*) { return Done([&] { o->Free(); }); });
  AddMethod(object, "function ClassName: String",
            [](TObject* o, TClass, TscMethodHelper*) { return Variant(o->ClassName()); });

  TscClassVariable* persistent = AddClass(TPersistent::StaticClass(), "TObject");
  AddMethod(persistent, "procedure Assign(Source: TPersistent)", [](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { As<TPersistent>(o)->Assign(ObjectParam<TPersistent>(c, 0)); });
  });
  // Registered without members, so that the Items property of TCollection has a type to name.
  AddClass(TCollectionItem::StaticClass(), "TPersistent");
  TscClassVariable* collection = AddClass(TCollection::StaticClass(), "TPersistent");
  AddMethod(collection, "procedure Clear",
            [](TObject* o, TClass, TscMethodHelper*) { return Done([&] { As<TCollection>(o)->Clear(); }); });
  AddProperty(collection, "Count", "Integer", [](TObject* o) { return Variant(As<TCollection>(o)->Count()); });
  // The empty braces stand where a setter would, so entries can be read but not assigned. The
  // closing true is passed for Items and Strings and left out for Names, Objects and Values.
  AddIndexed(collection, "Items", "Integer", "TCollectionItem",
             [](TObject* o, TClass, TscMethodHelper* c) {
               return ObjectToValue(As<TCollection>(o)->Items(IntParam(c, 0)));
             },
             {}, true);
}

void TscClassesFunctions::AddListClasses() {
  TscClassVariable* list = AddClass(TList::StaticClass(), "TObject");
  // An entry is stored as a bare pointer made from an object parameter, and Items casts it back to
  // TObject*, so both ends must keep using that type. Handlers copy this lambda into their capture
  // because they run after AddListClasses has returned, when a reference to it would dangle.
  auto item = [](TscMethodHelper* c, int i) { return static_cast<Pointer>(ObjectParamOf(c, i)); };
  AddMethod(list, "function Add(Item: TObject): Integer",
            [item](TObject* o, TClass, TscMethodHelper* c) { return Variant(As<TList>(o)->Add(item(c, 0))); });
  AddMethod(list, "procedure Clear",
            [](TObject* o, TClass, TscMethodHelper*) { return Done([&] { As<TList>(o)->Clear(); }); });
  AddMethod(list, "procedure Delete(Index: Integer)", [](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { As<TList>(o)->Delete(IntParam(c, 0)); });
  });
  AddMethod(list, "function IndexOf(Item: TObject): Integer",
            [item](TObject* o, TClass, TscMethodHelper* c) { return Variant(As<TList>(o)->IndexOf(item(c, 0))); });
  AddMethod(list, "procedure Insert(Index: Integer; Item: TObject)", [item](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { As<TList>(o)->Insert(IntParam(c, 0), item(c, 1)); });
  });
  AddMethod(list, "function Remove(Item: TObject): Integer",
            [item](TObject* o, TClass, TscMethodHelper* c) { return Variant(As<TList>(o)->Remove(item(c, 0))); });
  AddProperty(list, "Count", "Integer", [](TObject* o) { return Variant(As<TList>(o)->Count()); });
  // Entries travel as handles of the objects they point to, never as addresses.
  AddIndexed(
      list, "Items", "Integer", "TObject",
      [](TObject* o, TClass, TscMethodHelper* c) {
        return ObjectToValue(static_cast<TObject*>(As<TList>(o)->Get(IntParam(c, 0))));
      },
      [item](TObject* o, TClass, TscMethodHelper* c) {
        // In an indexed setter the index comes first and the new value follows it: Items[3] := X
        // arrives as 3 in parameter 0 and X in parameter 1.
        return Done([&] { As<TList>(o)->Put(IntParam(c, 0), item(c, 1)); });
      },
      true);

  // Carries the members common to string lists; TStringList below adds just searching, sorting and
  // duplicate handling. The handlers call through the base class, so they work on a descendant as
  // well.
  TscClassVariable* strings = AddClass(TStrings::StaticClass(), "TPersistent");
  auto s = [](TObject* o) { return As<TStrings>(o); };
  AddMethod(strings, "function Add(const S: string): Integer",
            [s](TObject* o, TClass, TscMethodHelper* c) { return Variant(s(o)->Add(TextParam(c, 0))); });
  AddMethod(strings, "function AddObject(const S: string; AObject: TObject): Integer",
            [s](TObject* o, TClass, TscMethodHelper* c) {
              return Variant(s(o)->AddObject(TextParam(c, 0), ObjectParamOf(c, 1)));
            });
  AddMethod(strings, "procedure Clear",
            [s](TObject* o, TClass, TscMethodHelper*) { return Done([&] { s(o)->Clear(); }); });
  AddMethod(strings, "procedure Delete(Index: Integer)",
            [s](TObject* o, TClass, TscMethodHelper* c) { return Done([&] { s(o)->Delete(IntParam(c, 0)); }); });
  AddMethod(strings, "function IndexOf(const S: string): Integer",
            [s](TObject* o, TClass, TscMethodHelper* c) { return Variant(s(o)->IndexOf(TextParam(c, 0))); });
  AddMethod(strings, "function IndexOfName(const Name: string): Integer",
            [s](TObject* o, TClass, TscMethodHelper* c) { return Variant(s(o)->IndexOfName(TextParam(c, 0))); });
  AddMethod(strings, "function IndexOfObject(AObject: TObject): Integer",
            [s](TObject* o, TClass, TscMethodHelper* c) { return Variant(s(o)->IndexOfObject(ObjectParamOf(c, 0))); });
  AddMethod(strings, "procedure Insert(Index: Integer; const S: string)", [s](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { s(o)->Insert(IntParam(c, 0), TextParam(c, 1)); });
  });
  AddMethod(strings, "procedure InsertObject(Index: Integer; const S: string; AObject: TObject)",
            [s](TObject* o, TClass, TscMethodHelper* c) {
              return Done([&] { s(o)->InsertObject(IntParam(c, 0), TextParam(c, 1), ObjectParamOf(c, 2)); });
            });
  AddMethod(strings, "procedure LoadFromFile(const FileName: string)", [s](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { s(o)->LoadFromFile(TextParam(c, 0)); });
  });
  AddMethod(strings, "procedure LoadFromStream(Stream: TStream)", [s](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { s(o)->LoadFromStream(ObjectParam<TStream>(c, 0)); });
  });
  AddMethod(strings, "procedure SaveToFile(const FileName: string)", [s](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { s(o)->SaveToFile(TextParam(c, 0)); });
  });
  AddMethod(strings, "procedure Move(CurIndex, NewIndex: Integer)", [s](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { s(o)->Move(IntParam(c, 0), IntParam(c, 1)); });
  });
  AddMethod(strings, "procedure SaveToStream(Stream: TStream)", [s](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { s(o)->SaveToStream(ObjectParam<TStream>(c, 0)); });
  });
  // A plain property's setter gets the new value as a Variant, not through the parameter helper,
  // and has to convert it itself. VarToStr takes numbers too, so assigning 12 stores the text 12.
  AddProperty(
      strings, "CommaText", "string", [s](TObject* o) { return Variant(s(o)->CommaText()); },
      [s](TObject* o, const Variant& v) { s(o)->SetCommaText(VarToStr(v)); });
  AddProperty(strings, "Count", "Integer", [s](TObject* o) { return Variant(s(o)->Count()); });
  // There is no setter: names are the part before the separator in Name=Value entries and change
  // through Strings or Values.
  AddIndexed(strings, "Names", "Integer", "string",
             [s](TObject* o, TClass, TscMethodHelper* c) { return Variant(s(o)->Names(IntParam(c, 0))); });
  AddIndexed(
      strings, "Objects", "Integer", "TObject",
      [s](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(s(o)->Objects(IntParam(c, 0))); },
      [s](TObject* o, TClass, TscMethodHelper* c) {
        return Done([&] { s(o)->SetObjects(IntParam(c, 0), ObjectParamOf(c, 1)); });
      });
  // Indexed by name, not by position: Values['Size'] := '10' reaches SetValues with 'Size' from
  // parameter 0 and '10' from parameter 1.
  AddIndexed(
      strings, "Values", "String", "string",
      [s](TObject* o, TClass, TscMethodHelper* c) { return Variant(s(o)->Values(TextParam(c, 0))); },
      [s](TObject* o, TClass, TscMethodHelper* c) {
        return Done([&] { s(o)->SetValues(TextParam(c, 0), TextParam(c, 1)); });
      });
  AddIndexed(
      strings, "Strings", "Integer", "string",
      [s](TObject* o, TClass, TscMethodHelper* c) { return Variant(s(o)->Strings(IntParam(c, 0))); },
      [s](TObject* o, TClass, TscMethodHelper* c) {
        return Done([&] { s(o)->SetStrings(IntParam(c, 0), TextParam(c, 1)); });
      },
      true);
  AddProperty(
      strings, "Text", "string", [s](TObject* o) { return Variant(s(o)->Text()); },
      [s](TObject* o, const Variant& v) { s(o)->SetText(VarToStr(v)); });

  TscClassVariable* stringList = AddClass(TStringList::StaticClass(), "TStrings");
  auto sl = [](TObject* o) { return As<TStringList>(o); };
  AddMethod(stringList, "function Find(s: String; var Index: Integer): Boolean",
            [sl](TObject* o, TClass, TscMethodHelper* c) {
              // Find reports the position through a C++ reference, which cannot refer to the
              // script's variable, so a local takes it and is written back to parameter 1. The
              // write happens on both outcomes: the script's Index is overwritten even when the
              // result is False.
              int index = 0;
              const bool found = sl(o)->Find(TextParam(c, 0), index);
              c->SetParamValue(1, index);
              return Variant(found);
            });
  AddMethod(stringList, "procedure Sort",
            [sl](TObject* o, TClass, TscMethodHelper*) { return Done([&] { sl(o)->Sort(); }); });
  AddProperty(
      stringList, "Duplicates", "TDuplicates", [sl](TObject* o) { return Variant(static_cast<Integer>(sl(o)->Duplicates())); },
      [sl](TObject* o, const Variant& v) { sl(o)->SetDuplicates(static_cast<TDuplicates>(v.AsInteger())); });
  AddProperty(
      stringList, "Sorted", "Boolean", [sl](TObject* o) { return Variant(sl(o)->Sorted()); },
      [sl](TObject* o, const Variant& v) { sl(o)->SetSorted(v.AsBoolean()); });
}

void TscClassesFunctions::AddStreamClasses() {
  TscClassVariable* stream = AddClass(TStream::StaticClass(), "TObject");
  auto st = [](TObject* o) { return As<TStream>(o); };
  AddMethod(stream, "function Read(var Buffer: string; Count: Longint): Longint",
            [st](TObject* o, TClass, TscMethodHelper* c) { return Variant(ReadText(st(o), c)); });
  AddMethod(stream, "function Write(Buffer: string; Count: Longint): Longint",
            [st](TObject* o, TClass, TscMethodHelper* c) { return Variant(WriteText(st(o), c)); });
  AddMethod(stream, "function Seek(Offset: Longint; Origin: Word): Longint",
            [st](TObject* o, TClass, TscMethodHelper* c) {
              // The offset is signed: Seek(-4, soFromEnd) passes -4 and 2 and lands four bytes
              // before the end.
              return Variant(st(o)->Seek(IntParam(c, 0), static_cast<Word>(IntParam(c, 1))));
            });
  AddMethod(stream, "function CopyFrom(Source: TStream; Count: Longint): Longint",
            [st](TObject* o, TClass, TscMethodHelper* c) {
              return Variant(static_cast<Integer>(st(o)->CopyFrom(ObjectParam<TStream>(c, 0), IntParam(c, 1))));
            });
  // Position and Size are narrowed to the 32-bit Longint that the declarations promise, so the
  // values hold for streams below 2 GB.
  AddProperty(
      stream, "Position", "Longint", [st](TObject* o) { return Variant(static_cast<Integer>(st(o)->Position())); },
      [st](TObject* o, const Variant& v) { st(o)->SetPosition(v.AsInteger()); });
  AddProperty(stream, "Size", "Longint", [st](TObject* o) { return Variant(static_cast<Integer>(st(o)->Size())); });

  TscClassVariable* fileStream = AddClass(TFileStream::StaticClass(), "TStream");
  // Built with new instead of through the class handed in, since the file name and mode have to
  // reach this particular constructor. Mode combines one open and one share constant: fmOpenRead
  // with fmShareDenyWrite gives 32.
  AddConstructor(fileStream, "constructor Create(Filename: String; Mode: Word)",
                 [](TObject*, TClass, TscMethodHelper* c) {
                   return ObjectToValue(new TFileStream(TextParam(c, 0), static_cast<Word>(IntParam(c, 1))));
                 });

  TscClassVariable* memory = AddClass(TMemoryStream::StaticClass(), "TStream");
  auto ms = [](TObject* o) { return As<TMemoryStream>(o); };
  AddMethod(memory, "procedure Clear",
            [ms](TObject* o, TClass, TscMethodHelper*) { return Done([&] { ms(o)->Clear(); }); });
  AddMethod(memory, "procedure LoadFromStream(Stream: TStream)", [ms](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { ms(o)->LoadFromStream(ObjectParam<TStream>(c, 0)); });
  });
  AddMethod(memory, "procedure LoadFromFile(Filename: String)", [ms](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { ms(o)->LoadFromFile(TextParam(c, 0)); });
  });
  AddMethod(memory, "procedure SaveToStream(Stream: TStream)", [ms](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { ms(o)->SaveToStream(ObjectParam<TStream>(c, 0)); });
  });
  AddMethod(memory, "procedure SaveToFile(Filename: String)", [ms](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { ms(o)->SaveToFile(TextParam(c, 0)); });
  });

  TscClassVariable* component = AddClass(TComponent::StaticClass(), "TPersistent");
  AddConstructor(component, "constructor Create(AOwner: TComponent)", [](TObject*, TClass cls, TscMethodHelper* c) {
    TObject* made = cls->Create(ObjectParam<TComponent>(c, 0));
    // A constructor call completes a form's construction (descriptions read, OnCreate), as in the language.
    if (auto* form = dynamic_cast<TCustomForm*>(made)) {
      // A form that fails here is freed before the same exception goes on, because no value for it
      // has been returned yet and the script would have no way to free it.
      try {
        form->AfterConstruction();
      } catch (...) {
        form->Free();
        throw;
      }
    }
    return ObjectToValue(made);
  });
  AddProperty(component, "Owner", "TComponent", [](TObject* o) { return ObjectToValue(As<TComponent>(o)->Owner()); });
}

// Registers the XML node and document classes. A script enters the tree through the document's
// Root and walks it with Items, Count, Parent and FindItem, receiving each node as an object
// value.
void TscClassesFunctions::AddXMLClasses() {
  TscClassVariable* item = AddClass(TscXMLItem::StaticClass(), "TObject");
  auto x = [](TObject* o) { return As<TscXMLItem>(o); };
  AddConstructor(item, "constructor Create",
                 [](TObject*, TClass cls, TscMethodHelper*) { return ObjectToValue(cls->Create()); });
  AddMethod(item, "procedure AddItem(Item: TscXMLItem)", [x](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { x(o)->AddItem(ObjectParam<TscXMLItem>(c, 0)); });
  });
  AddMethod(item, "procedure Clear", [x](TObject* o, TClass, TscMethodHelper*) { return Done([&] { x(o)->Clear(); }); });
  AddMethod(item, "procedure InsertItem(Index: Integer; Item: TscXMLItem)", [x](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { x(o)->InsertItem(IntParam(c, 0), ObjectParam<TscXMLItem>(c, 1)); });
  });
  AddMethod(item, "function Add: TscXMLItem",
            [x](TObject* o, TClass, TscMethodHelper*) { return ObjectToValue(x(o)->Add()); });
  // Find returns a position, while FindItem below returns the node itself.
  AddMethod(item, "function Find(const Name: String): Integer",
            [x](TObject* o, TClass, TscMethodHelper* c) { return Variant(x(o)->Find(TextParam(c, 0))); });
  AddMethod(item, "function FindItem(const Name: String): TscXMLItem",
            [x](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(x(o)->FindItem(TextParam(c, 0))); });
  AddMethod(item, "function Prop(const Name: String): String",
            [x](TObject* o, TClass, TscMethodHelper* c) { return Variant(x(o)->Prop(TextParam(c, 0))); });
  AddMethod(item, "function Root: TscXMLItem",
            [x](TObject* o, TClass, TscMethodHelper*) { return ObjectToValue(x(o)->Root()); });
  // Data, Name and Text are read and written on the item directly, with no setter method in
  // between.
  AddProperty(
      item, "Data", "Integer", [x](TObject* o) { return Variant(x(o)->Data); },
      [x](TObject* o, const Variant& v) { x(o)->Data = v.AsInteger(); });
  // Count, Items and Parent come without a setter: the tree's structure changes through Add,
  // AddItem, InsertItem and Clear.
  AddProperty(item, "Count", "Integer", [x](TObject* o) { return Variant(x(o)->Count()); });
  AddIndexed(item, "Items", "Integer", "TscXMLItem",
             [x](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(x(o)->Items(IntParam(c, 0))); }, {},
             true);
  AddProperty(
      item, "Name", "String", [x](TObject* o) { return Variant(x(o)->Name); },
      [x](TObject* o, const Variant& v) { x(o)->Name = VarToStr(v); });
  AddProperty(item, "Parent", "TscXMLItem", [x](TObject* o) { return ObjectToValue(x(o)->Parent()); });
  // The raw attribute text: a script writes attributes without escaping.
  AddProperty(
      item, "Text", "String", [x](TObject* o) { return Variant(x(o)->Text); },
      [x](TObject* o, const Variant& v) { x(o)->Text = VarToStr(v); });

  // Saving and loading come in a stream and a file form; the stream form takes a TStream, which
  // AddStreamClasses has registered by the time this method runs.
  TscClassVariable* document = AddClass(TscXMLDocument::StaticClass(), "TObject");
  auto d = [](TObject* o) { return As<TscXMLDocument>(o); };
  AddConstructor(document, "constructor Create",
                 [](TObject*, TClass cls, TscMethodHelper*) { return ObjectToValue(cls->Create()); });
  AddMethod(document, "procedure SaveToStream(Stream: TStream)", [d](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { d(o)->SaveToStream(ObjectParam<TStream>(c, 0)); });
  });
  AddMethod(document, "procedure LoadFromStream(Stream: TStream)", [d](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { d(o)->LoadFromStream(ObjectParam<TStream>(c, 0)); });
  });
  AddMethod(document, "procedure SaveToFile(const FileName: String)", [d](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { d(o)->SaveToFile(TextParam(c, 0)); });
  });
  AddMethod(document, "procedure LoadFromFile(const FileName: String)", [d](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { d(o)->LoadFromFile(TextParam(c, 0)); });
  });
  // Root is a property here but a method on TscXMLItem; neither can be assigned.
  AddProperty(document, "Root", "TscXMLItem", [d](TObject* o) { return ObjectToValue(d(o)->Root()); });
}

}  // namespace qz
