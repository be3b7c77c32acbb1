// Bases of calculation extensions, created by name through the class registry.
#pragma once

#include "platform/classes/Components.h"

#include <array>

namespace qz {

class TCustomExtraCalcProvider : public TPersistent {
  QZ_CLASS(TCustomExtraCalcProvider, TPersistent)

 public:
  TCustomExtraCalcProvider() = default;
  // Copies the text of another provider; any other source goes to the inherited assignment.
  void Assign(TPersistent* source) override;
  virtual void ClearText() { Text.clear(); }

  Integer Number = 0;
  AnsiString Text;
};

class TFTolvanMathFunction : public TPersistent {
  QZ_CLASS(TFTolvanMathFunction, TPersistent)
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
