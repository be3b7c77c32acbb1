// A statement form created off screen, with the message boxes it shows collected instead of shown.
#pragma once

#include "module/forms/UFunction1.h"
#include "platform/controls/Forms.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {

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
  TOwned<TFFunction1> form_;
  std::vector<AnsiString> messages_;
};

}  // namespace qz
