// Bases of calculation extensions, created by name through the class registry.
#pragma once

#include "platform/classes/Components.h"

#include <array>

namespace qz {

// A calculation add-on. The base calculates nothing: every answer is 0.
class TCustomExtraCalcProvider : public TPersistent {
  QZ_CLASS(TCustomExtraCalcProvider, TPersistent)

 public:
  // Made by name through the class registry (the virtual constructor); the number starts at 0.
  TCustomExtraCalcProvider() = default;
  // Copies the text of another provider; any other source goes to the inherited assignment.
  void Assign(TPersistent* source) override;

  virtual Integer Calculate() { return 0; }
  virtual Integer ResultValue() { return 0; }
  virtual Integer ResultCount() { return 0; }
  virtual void Prepare() {}
  virtual void ClearText() { Text.clear(); }
  virtual Integer InputCount() { return 0; }
  virtual Integer OptionCount() { return 0; }

  Integer Number = 0;
  AnsiString Text;
};

// A virtual operation that a descendant must supply was called on a class that does not.
QZ_DECLARE_EXCEPTION(EAbstractError, Exception);

// A mathematical function of an add-on; a descendant supplies Evaluate.
class TFTolvanMathFunction : public TPersistent {
  QZ_CLASS(TFTolvanMathFunction, TPersistent)

 public:
  // EAbstractError unless a descendant overrides it.
  virtual Extended Evaluate(Extended x);
};

// Commission and payment tables.
extern const std::array<AnsiString, 5> CommissionModes;
extern const std::array<AnsiString, 5> CommissionInputCaptions;
extern const std::array<AnsiString, 5> NoteKinds;
extern const std::array<AnsiString, 8> OrderStates;
extern const std::array<AnsiString, 12> PaymentKinds;
extern const std::array<AnsiString, 12> PaymentTexts;
extern const std::array<AnsiString, 2> LetterFolders;
extern const std::array<AnsiString, 3> LinkKinds;
// Nine groups of four country codes, then the country names in the same positions.
extern const std::array<AnsiString, 36> CountryCodes;

// Registers TFTolvanMathFunction, then TCustomExtraCalcProvider.
void RegisterExtensionBases();

}  // namespace qz
