/*
 * Loads entries addressed by a group and a key from an INI file, falls back to a seed file when
 * the settings file is missing, and checks what ends up on disk. Each file test gets a fresh
 * temporary folder that is removed afterwards, so no settings file exists until the test or a load
 * creates one. The last two tests need no files: they look up base classes by name, create them
 * through the class reference and check assignment and the abstract call.
 */
#include "foundation/UCanonical.h"
#include "foundation/UFastIniFile.h"
#include "foundation/UPattern.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qz {
namespace {

class CanonicalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a literal.
    char pattern[] = "/tmp/qz-canonical-XXXXXX";
    dir_ = mkdtemp(pattern);
    dir_ += "/";
    // The subfolder does not exist yet, so a first load or a save has to create it along with the
    // file.
    settings_ = dir_ + "canonical/canonicalsetup.ini";
    seed_ = dir_ + "MERLA.INI";
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  static void Write(const std::string& name, const std::string& text) {
    ForceDirectories(ExtractFileDir(name));
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string Read(const std::string& name) {
    std::ostringstream s;
    s << std::ifstream(name, std::ios::binary).rdbuf();
    return s.str();
  }

  std::string dir_, settings_, seed_;
};

TEST_F(CanonicalFiles, FirstStartSeedsTheSettingsFileFromMerlaIni) {
  Write(seed_, "[Canonical.1]\r\n2=Meister\r\n[Canonical.0]\r\n0=Null\r\n");
  TCanonical c;
  c.Load(settings_, seed_);
  EXPECT_EQ(c.Entry(1, 2), "Meister");
  EXPECT_EQ(c.Entry(0, 0), "Null");
  EXPECT_EQ(c.Entry(0, 1), "");
  // The new file holds the seeded values under the same sections and keys.
  TCanonical again;
  // The seed named here does not exist, so "Meister" can come only from the settings file.
  again.Load(settings_, dir_ + "missing.ini");
  EXPECT_EQ(again.Entry(1, 2), "Meister");
  EXPECT_NE(Read(settings_).find("[Canonical.1]"), std::string::npos);
}

TEST_F(CanonicalFiles, AnExistingSettingsFileIsReadWithoutTheSeed) {
  Write(seed_, "[Canonical.0]\r\n1=seed\r\n");
  Write(settings_, "[Canonical.0]\r\n1=own\r\n");
  TCanonical c;
  c.Load(settings_, seed_);
  EXPECT_EQ(c.Entry(0, 1), "own");
}

TEST_F(CanonicalFiles, MissingOrMalformedSeedGivesEmptyTexts) {
  TCanonical c;
  c.Load(settings_, seed_);
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.Entry(g, k), "");

  // The explicit length is needed because a plain C string would end at the leading null byte.
  Write(seed_, std::string("\0\x01[Canonical.0\r\n=\r\n;[x]\r\n0\r\n", 22));
  TCanonical d;
  d.Load(dir_ + "other.ini", seed_);
  EXPECT_EQ(d.Entry(0, 0), "");
}

TEST_F(CanonicalFiles, SaveWritesEveryEntry) {
  TCanonical c;
  c.SetEntry(0, 2, "zwei");
  c.SetEntry(1, 0, "eins-null");
  c.Save(settings_);
  TCanonical back;
  back.Load(settings_, seed_);
  EXPECT_EQ(back.Entry(0, 2), "zwei");
  EXPECT_EQ(back.Entry(1, 0), "eins-null");
}

TEST_F(CanonicalFiles, AnUnwritableSettingsFileRaisesTheIniError) {
  Write(seed_, "[Canonical.0]\r\n0=x\r\n");
  ForceDirectories(settings_);  // a folder where the file belongs: no process can create it
  const DWORD limit = IniOpenRetryLimit;
  // The limit is a global that other tests share, so it is lowered only around the failing open
  // and put back. EXPECT_THROW does not leave the test, so the restore runs even when the check
  // fails.
  IniOpenRetryLimit = 50;
  TCanonical c;
  EXPECT_THROW(c.Load(settings_, seed_), EFCreateError);
  IniOpenRetryLimit = limit;
  EXPECT_EQ(c.Entry(0, 0), "x");  // the seed was read before the write failed
}

TEST(ExtensionBases, AreFoundByNameAndAssignChecksTheClass) {
  // Both tests of this group register, because each may run alone.
  RegisterExtensionBases();
  EXPECT_EQ(FindClass("TFTolvanMathFunction"), TFTolvanMathFunction::StaticClass());
  TOwned<TObject> created(FindClass("TCustomExtraCalcProvider")->Create());
  auto* provider = ObjectAs<TCustomExtraCalcProvider>(created.get());
  EXPECT_EQ(provider->Number, 0);

  TCustomExtraCalcProvider source;
  source.Text = "Formel";
  provider->Assign(&source);
  EXPECT_EQ(provider->Text, "Formel");
  provider->ClearText();
  EXPECT_EQ(provider->Text, "");

  TFTolvanMathFunction other;
  EXPECT_THROW(provider->Assign(&other), EConvertError);
  EXPECT_THROW(provider->Assign(nullptr), EConvertError);
}

TEST(ExtensionBases, TheMathFunctionRaisesUntilADescendantSuppliesIt) {
  RegisterExtensionBases();
  TOwned<TObject> created(FindClass("TFTolvanMathFunction")->Create());
  try {
    ObjectAs<TFTolvanMathFunction>(created.get())->Evaluate(2);
    FAIL();
  } catch (const EAbstractError& e) {
    EXPECT_EQ(e.Message(), "Abstrakter Fehler: TFTolvanMathFunction.Evaluate");
  }
  // Overriding Evaluate is enough to replace the raising base version: 3 gives 9.
  struct Square : TFTolvanMathFunction {
    Extended Evaluate(Extended x) override { return x * x; }
  } square;
  EXPECT_EQ(square.Evaluate(3), 9);
}

}  // namespace
}  // namespace qz
