// A statement form created off screen, with the message boxes it shows collected instead of shown. Its pipes
// and shared areas are the test's own, and so are the files beside the program: CTest runs each case from a
// folder of its own.
#pragma once

#include "data/memtable/UmtMemTable.h"
#include "foundation/ui/UFormPlacement.h"
#include "module/forms/UFunction1.h"
#include "module/forms/core/UBaseStore.h"
#include "platform/controls/Forms.h"
#include "platform/controls/RichEdit.h"
#include "platform/gui/Beep.h"
#include "platform/rtl/Files.h"
#include "tests/support/PrivateRuntimeFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace qz {

// The bytes of a file; empty when it cannot be read.
inline AnsiString FileBytes(const AnsiString& name) {
  std::ifstream in(name, std::ios::binary);
  return AnsiString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StatementFormFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterModuleForms();
  }
  void SetUp() override {
    MessageBoxHandler = [this](const AnsiString& text, const AnsiString&, UINT) {
      messages_.push_back(text);
      return IDOK;
    };
    form_.reset(CreateForm<TFFunction1>(nullptr));
  }
  void TearDown() override {
    form_.reset();
    MessageBoxHandler = nullptr;
  }
  test::TPrivateRuntimeFolder runtime_;
  TOwned<TFFunction1> form_;
  std::vector<AnsiString> messages_;
};

// A form that is shown, takes F3 and is closed, with its beeps counted: the files it writes beside the
// program (the remembered list, the template, its placement) are removed or put back afterwards.
class StatementFormWriting : public StatementFormFixture {
 protected:
  void SetUp() override {
    hadPlacement_ = FileExists(PlacementFileName(""));
    placement_ = FileBytes(PlacementFileName(""));
    MessageBeepHandler = [this](UINT) { ++beeps_; };
    StatementFormFixture::SetUp();
  }
  void TearDown() override {
    MessageBeepHandler = nullptr;
    DeleteFile(form_->Store()->FileName());
    DeleteFile(TFFunction1::FilesFolder() + "_TAVOCDLL.RTF");
    StatementFormFixture::TearDown();
    if (hadPlacement_) std::ofstream(PlacementFileName(""), std::ios::binary | std::ios::trunc) << placement_;
    else DeleteFile(PlacementFileName(""));
  }
  // A new form whose footer template is the text given, one placeholder in it, so that the amount written
  // back can be read.
  void NewForm(const AnsiString& footer) {
    form_.reset();  // a host connection goes with the form that made it; the new form makes its own
    form_.reset(CreateForm<TFFunction1>(nullptr));
    TmtMemTable* map = form_->MapKM();
    map->Append();
    map->FieldByName("Ident")->SetAsString("RTFFOOT");
    map->Post();
    form_->PH->SetText(footer);
  }
  int beeps_ = 0;
  bool hadPlacement_ = false;
  AnsiString placement_;
};

}  // namespace qz
