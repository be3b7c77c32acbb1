// The system module every script gets first: basic type names, constants, the string and array
// helpers and 64 functions for conversion, formatting, dates, strings, arithmetic and services.
#pragma once

#include "script/ScScript.h"

namespace qz {

class TscSysFunctions : public TscRTTIModule {
 public:
  explicit TscSysFunctions(TscScript* script);

 private:
  Variant CallConv(TObject* instance, TClass cls, const AnsiString& name, TscMethodHelper* caller);
  Variant CallFormat(TObject* instance, TClass cls, const AnsiString& name, TscMethodHelper* caller);
  Variant CallDate(TObject* instance, TClass cls, const AnsiString& name, TscMethodHelper* caller);
  Variant CallString(TObject* instance, TClass cls, const AnsiString& name, TscMethodHelper* caller);
  Variant CallMath(TObject* instance, TClass cls, const AnsiString& name, TscMethodHelper* caller);
  Variant CallOther(TObject* instance, TClass cls, const AnsiString& name, TscMethodHelper* caller);

  AnsiString catString_ = "ctString";
  AnsiString catDate_ = "ctDate";
  AnsiString catConv_ = "ctConv";
  AnsiString catFormat_ = "ctFormat";
  AnsiString catMath_ = "ctMath";
  AnsiString catOther_ = "ctOther";
};

}  // namespace qz
