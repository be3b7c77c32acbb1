/*
 * Holds the values handed to an SQL statement and rewrites its named placeholders to question
 * marks. ParseSQL can append an input parameter of unknown type per placeholder, so the collection
 * order matches the order of the marks. Callers then find parameters by name and set values. The
 * typed setters and SetText go through SetValue, which keeps bound_ in step with the value.
 */
#include "platform/db/Params.h"

#include "platform/db/DBConsts.h"
#include "platform/db/Fields.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

void TParam::Publish(TPublisher<TParam>& p) {
  p.String("Name", &TParam::name_, &TParam::SetName);
  p.Enum("DataType", &TParam::dataType_, &TParam::SetDataType).Default(ftUnknown);
  p.Enum("ParamType", &TParam::paramType_, &TParam::SetParamType).Default(ptUnknown);
  p.Property("Value", &TParam::value_, &TParam::SetValue);
}

// Leaves bound_ and the data type as they were, so a bound parameter stays bound, now to NULL.
void TParam::Clear() { value_ = Null(); }

void TParam::SetValue(const Variant& value) {
  // An empty Variant, unlike Null, unbinds the parameter.
  bound_ = !value.IsEmpty();
  value_ = value;
}

void TParam::SetTyped(TFieldType type, const Variant& value) {
  dataType_ = type;
  SetValue(value);
}

void TParam::AssignFieldValue(TField* field, const Variant& value) {
  dataType_ = field->DataType();
  if (value.IsNull() || value.IsEmpty()) {
    Clear();
    // SetValue would unbind on an empty Variant, so here both empty and Null end as a bound NULL.
    bound_ = true;
  } else {
    SetValue(value);
  }
}

void TParam::AssignField(TField* field) {
  name_ = field->FieldName();
  AssignFieldValue(field, field->AsVariant());
}

void TParam::Assign(TPersistent* source) {
  if (auto* param = dynamic_cast<TParam*>(source)) {
    name_ = param->name_;
    dataType_ = param->dataType_;
    paramType_ = param->paramType_;
    // Copied directly rather than through SetValue, so the flag follows the source even after
    // SetBound or Clear.
    bound_ = param->bound_;
    value_ = param->value_;
  } else if (auto* field = dynamic_cast<TField*>(source)) {
    AssignField(field);
  } else {
    TCollectionItem::Assign(source);
  }
}

TParam* TParams::CreateParam(TFieldType type, const AnsiString& name, TParamType paramType) {
  TParam* param = AddParam();
  param->SetName(name);
  param->SetDataType(type);
  param->SetParamType(paramType);
  return param;
}

TParam* TParams::FindParam(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), name)) return Items(i);
  return nullptr;
}

TParam* TParams::ParamByName(std::string_view name) const {
  TParam* param = FindParam(name);
  if (!param) DatabaseErrorFmt(SParameterNotFound, {name});
  return param;
}

// A match copies the whole parameter through Assign: type, direction and bound flag as well as the
// value. Targets sharing a name are all filled; if source repeats a name, its last one wins.
void TParams::AssignValues(const TParams* source) {
  for (int i = 0; i < source->Count(); ++i)
    for (int j = 0; j < Count(); ++j)
      if (AnsiSameText(Items(j)->Name(), source->Items(i)->Name())) Items(j)->Assign(source->Items(i));
}

// Compares by position, and names must match exactly, unlike the case-blind FindParam.
bool TParams::IsEqual(const TParams* other) const {
  if (Count() != other->Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TParam* a = Items(i);
    const TParam* b = other->Items(i);
    if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->ParamType() != b->ParamType() ||
        a->Bound() != b->Bound() || VarCompareValue(a->Value(), b->Value()) != vrEqual)
      return false;
  }
  return true;
}

namespace {

bool IsNameChar(char c) {
  // Plain char may be signed; bytes from 0x80 up count, so multi-byte letters stay inside a name.
  auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || u >= 0x80 || c == '_' ||
         c == '$' || c == '#' || c == '@' || c == '.';
}

}  // namespace

AnsiString TParams::ParseSQL(const AnsiString& sql, bool doCreate) {
  AnsiString out;
  char literal = 0;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    char c = sql[i];
    if (literal || c == '\'' || c == '"') {
      // Only the quote that opened a literal closes it. A doubled quote closes and reopens it, so
      // 'it''s :x' stays text.
      literal = literal == 0 ? c : (c == literal ? 0 : literal);
      out += c;
      ++i;
      continue;
    }
    if (c != ':') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && sql[i + 1] == ':') {
      out += ':';
      i += 2;
      continue;
    }
    AnsiString name;
    std::size_t start = i + 1;
    if (start < n && (sql[start] == '"' || sql[start] == '\'')) {
      std::size_t end = sql.find(sql[start], start + 1);
      // An unclosed quoted name runs to the end of the text.
      if (end == AnsiString::npos) end = n;
      name = sql.substr(start + 1, end - start - 1);
      i = std::min(end + 1, n);
    } else {
      std::size_t end = start;
      while (end < n && IsNameChar(sql[end])) ++end;
      if (end == start) {  // a colon without a name is text
        out += c;
        ++i;
        continue;
      }
      name = sql.substr(start, end - start);
      i = end;
    }
    if (doCreate) CreateParam(ftUnknown, name, ptInput);
    out += '?';
  }
  return out;
}

}  // namespace qz
