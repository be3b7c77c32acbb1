// Form descriptions: the text form's values, the reader's references, collections and list data, class-order
// loading of derived forms, and the errors for bad descriptions.
#include "platform/classes/Collections.h"
#include "platform/classes/StringLists.h"
#include "platform/controls/FormReader.h"
#include "platform/rtl/StrUtils.h"
#include "tests/platform_controls/TestForms.h"

#include <gtest/gtest.h>

namespace qz::ctltest {
namespace {

// The item type of the probe's collection, kept to two plain fields so that a test can tell a
// value that was read from one left at its default.
class TReaderColumn : public TCollectionItem {
  QZ_CLASS(TReaderColumn, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  AnsiString Title;
  Integer Width = 64;
  // The same field pointer serves for reading and for writing. The default given for Width has to
  // match the field's initial value of 64.
  static void Publish(TPublisher<TReaderColumn>& p) {
    p.String("Title", &TReaderColumn::Title, &TReaderColumn::Title);
    p.Integer("Width", &TReaderColumn::Width, &TReaderColumn::Width).Default(64);
  }
};

// A component with one property of every kind the reader fills.
class TReaderProbe : public TComponent {
  QZ_CLASS(TReaderProbe, TComponent)

 public:
  // The collection is told its item class here, so the reader can make a TReaderColumn for each
  // item block without knowing the type.
  explicit TReaderProbe(TComponent* owner)
      : TComponent(owner), columns_(new TOwnedCollection(this, TReaderColumn::StaticClass())), lines_(new TStringList) {}
  AnsiString Text;
  Integer Number = 0;
  double Ratio = 0;
  TColor Colour = clBlack;
  TAlign Where = alNone;
  TAnchors Sides;
  bool Flag = false;
  // A reference to another component, not owned by the probe; a description gives it by name.
  TComponent* Buddy = nullptr;
  TNotifyEvent OnPing;
  TOwnedCollection* Columns() const { return columns_.get(); }
  TStringList* Lines() const { return lines_.get(); }
  TBitmap* Glyph() { return &glyph_; }

  // The names given here are the ones a description uses. The last three properties have a getter
  // and no setter, so the reader fills the object that the probe already owns instead of replacing
  // it.
  static void Publish(TPublisher<TReaderProbe>& p) {
    p.String("Text", &TReaderProbe::Text, &TReaderProbe::Text);
    p.Integer("Number", &TReaderProbe::Number, &TReaderProbe::Number);
    p.Float("Ratio", &TReaderProbe::Ratio, &TReaderProbe::Ratio);
    p.Integer("Colour", &TReaderProbe::Colour, &TReaderProbe::Colour);
    p.Enum("Where", &TReaderProbe::Where, &TReaderProbe::Where);
    p.Set("Sides", &TReaderProbe::Sides, &TReaderProbe::Sides);
    p.Bool("Flag", &TReaderProbe::Flag, &TReaderProbe::Flag);
    p.Object("Buddy", &TReaderProbe::Buddy, &TReaderProbe::Buddy);
    p.Event("OnPing", &TReaderProbe::OnPing);
    p.Object("Columns", &TReaderProbe::Columns);
    p.Object("Lines", &TReaderProbe::Lines);
    p.Object("Glyph", &TReaderProbe::Glyph);
  }

 private:
  TOwned<TOwnedCollection> columns_;
  TOwned<TStringList> lines_;
  TBitmap glyph_;
};

// A form class for the failure tests: its description is registered and removed within a single
// test, so at other times it has none.
class TTestBrokenForm : public TForm {
  QZ_CLASS(TTestBrokenForm, TForm)

 public:
  explicit TTestBrokenForm(TComponent* owner) : TForm(owner) {}
};

class FormReaderTest : public ControlsTest {
 protected:
  // Descriptions name classes as text, so the probe must be registered before the first one is
  // read. Once for the whole suite is enough.
  static void SetUpTestSuite() {
    ControlsTest::SetUpTestSuite();
    RegisterClass(TReaderProbe::StaticClass());
  }
  // Reads a description into a fresh TTestMainForm (without its own description) and returns it.
  TOwned<TTestMainForm> Read(const AnsiString& text) {
    // The constructor is called directly and not through CreateForm, which would read the
    // registered description first. If reading throws, the owner destroys the half-filled form on
    // the way out.
    TOwned<TTestMainForm> form(new TTestMainForm(nullptr));
    TFormReader reader(form.get());
    reader.Read(text);
    reader.Finish();
    return form;
  }
  // A description that is wrongly accepted gives "no error", which contains none of the texts the
  // cases look for, so it fails the check as well.
  AnsiString ErrorOf(const AnsiString& text) {
    try {
      Read(text);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }
};

TEST_F(FormReaderTest, ValuesOfEveryKindReachTheirProperties) {
  // Buddy names a component that comes later in the text, so the reference cannot be settled when
  // its line is read. The second item leaves out Width, and the string uses a character code, a
  // doubled quote and a continuation line.
  auto form = Read(R"(object F: TTestMainForm
    object Probe: TReaderProbe
      Text = 'Stra'#223'e mit '' und ' +
        'Fortsetzung'
      Number = -$10
      Ratio = 1.25
      Colour = clBtnFace
      Where = alClient
      Sides = [akLeft, akBottom]
      Flag = True
      Buddy = Other
      OnPing = Label1Click
      Columns = <
        item
          Title = 'Erste'
          Width = 10
        end
        item
          Title = 'Zweite'
        end>
      Lines.Strings = (
        'eins'
        'zwei')
    end
    object Other: TReaderProbe
      Text = 'ü'
    end
    object Link: TTestLabel
      Cursor = crHandPoint
    end
    ModalResult = mrCancel
  end)");
  EXPECT_EQ(static_cast<TControl*>(form->FindComponent("Link"))->Cursor(), crHandPoint);
  EXPECT_EQ(form->ModalResult(), mrCancel);
  auto* probe = static_cast<TReaderProbe*>(form->FindComponent("Probe"));
  ASSERT_NE(probe, nullptr);
  // #223 is hexadecimal DF, and the doubled quote becomes a single one. The literal is split
  // because the e after \xDF would otherwise be read as another hexadecimal digit.
  EXPECT_EQ(probe->Text, "Stra\xDF" "e mit ' und Fortsetzung");
  // The dollar sign marks a hexadecimal number: $10 is 16, and the minus sign applies to the
  // result.
  EXPECT_EQ(probe->Number, -16);
  EXPECT_DOUBLE_EQ(probe->Ratio, 1.25);
  EXPECT_EQ(probe->Colour, clBtnFace);
  EXPECT_EQ(probe->Where, alClient);
  EXPECT_EQ(probe->Sides, (TAnchors{akLeft, akBottom}));
  EXPECT_TRUE(probe->Flag);
  EXPECT_EQ(probe->Buddy, form->FindComponent("Other"));
  EXPECT_EQ(static_cast<TReaderProbe*>(probe->Buddy)->Text, "\xFC");  // UTF-8 source text becomes Windows-1252
  ASSERT_EQ(probe->Columns()->Count(), 2);
  EXPECT_EQ(static_cast<TReaderColumn*>(probe->Columns()->Items(0))->Width, 10);
  EXPECT_EQ(static_cast<TReaderColumn*>(probe->Columns()->Items(1))->Title, "Zweite");
  EXPECT_EQ(probe->Lines()->Text(), "eins\r\nzwei\r\n");
  ASSERT_TRUE(Assigned(probe->OnPing));
  // Calling the event shows that it is bound to the method of this very form, whose counter goes
  // from 0 to 1.
  probe->OnPing(probe);
  EXPECT_EQ(form->LabelClicks, 1);
  // The loading state must be over by the time the reader has finished.
  EXPECT_FALSE(probe->ComponentState().Contains(csLoading));
  EXPECT_EQ(form->Name(), "F");
}

TEST_F(FormReaderTest, BinaryPictureDataLoadsTheBitmap) {
  TBitmap bmp;
  bmp.SetSize(2, 2);
  bmp.Canvas()->SetPixels(0, 0, clRed);
  TMemoryStream stream;
  bmp.SaveToStream(&stream);
  AnsiString hex;
  DWORD size = static_cast<DWORD>(stream.Size());
  // The picture data starts with its length in four bytes, lowest byte first, and the bitmap file
  // follows. A length of 300, hexadecimal 12C, would be written as 2C010000.
  for (int i = 0; i < 4; ++i) hex += IntToHex(static_cast<int>((size >> (8 * i)) & 0xFF), 2);
  for (Int64 i = 0; i < stream.Size(); ++i) hex += IntToHex(static_cast<const Byte*>(stream.Memory())[i], 2);
  auto form = Read("object F: TTestMainForm\n object Probe: TReaderProbe\n  Glyph.Data = {\n" + hex + "}\n end\nend");
  auto* probe = static_cast<TReaderProbe*>(form->FindComponent("Probe"));
  EXPECT_EQ(probe->Glyph()->Width(), 2);
  // The one pixel that was coloured before saving shows that the content arrived and not just the
  // size.
  EXPECT_EQ(static_cast<COLORREF>(probe->Glyph()->Canvas()->Pixels(0, 0)), ColorToRGB(clRed));
}

TEST_F(FormReaderTest, BadDescriptionsFailWithAnErrorThatNamesTheCulprit) {
  // The second text is what the error message must contain: the unknown name, the property it was
  // meant for or, where the text itself cannot be read, the line number counted from 1.
  struct Case {
    const char* text;
    const char* named;
  } cases[] = {
      {"object F: TTestMainForm\n object X: TNoSuchControl\n end\nend", "TNoSuchControl"},
      {"object F: TTestMainForm\n Colour = clRed\nend", "Colour"},
      {"object F: TTestMainForm\n Font.Farbe = 3\nend", "Font.Farbe"},
      {"object F: TTestMainForm\n OnCreate = NoSuchHandler\nend", "NoSuchHandler"},
      {"object F: TTestMainForm\n OnKeyDown = Label1Click\nend", "OnKeyDown"},  // wrong signature
      {"object F: TTestMainForm\n object P: TReaderProbe\n  Where = alMiddle\n end\nend", "Where"},
      {"object F: TTestMainForm\n object P: TReaderProbe\n  Colour = clNoSuch\n end\nend", "clNoSuch"},
      {"object F: TTestMainForm\n object P: TReaderProbe\n  Buddy = Nobody\n end\nend", "Nobody"},
      {"object F: TTestMainForm\n inherited Ghost: TTestLabel\n end\nend", "Ghost"},
      {"object F: TTestMainForm\n Caption = 'open\nend", "Zeile 2"},
      {"object F: TTestMainForm\n Caption = 'x'\n", "end"},
      {"object F: TTestMainForm\n Tag = 99999999999999999999999\n end", "Zeile 2"},
      {"object F: TTestMainForm\n Caption = #99999999999\nend", "Zeile 2"},
  };
  for (const Case& c : cases) {
    // Each case is read into a form of its own, so a failure leaves nothing behind for the next
    // one.
    AnsiString message = ErrorOf(c.text);
    EXPECT_NE(message.find(c.named), AnsiString::npos) << c.text << "\n -> " << message;
  }
}

TEST_F(FormReaderTest, AFailingDescriptionLeavesNoFormBehind) {
  int before = Screen->FormCount();
  // The error comes after the form and its label have been made, so there is something to clean
  // up. The description is filed under the class name TTestBrokenForm, not under the object name
  // Broken, and is removed by that name below.
  RegisterFormResource("object Broken: TTestBrokenForm\n object L: TTestLabel\n  Caption = 'a'\n  Wrong = 1\n end\nend");
  try {
    CreateForm<TTestBrokenForm>(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    // The message gives the component along with the property, so the place can be found in a long
    // description.
    EXPECT_NE(e.Message().find("L.Wrong"), AnsiString::npos) << e.Message();
  }
  // Removed before the next check, which needs the class to have no description at all.
  UnregisterFormResource("TTestBrokenForm");
  EXPECT_EQ(Screen->FormCount(), before);
  // Without any description a derived form class cannot be made.
  EXPECT_THROW(CreateForm<TTestBrokenForm>(nullptr), EResNotFound);
  EXPECT_EQ(Screen->FormCount(), before);
}

TEST_F(FormReaderTest, ASecondInstanceOfAFormGetsAUniqueName) {
  // Both forms have the same owner, and names must be unique within an owner, so the second one
  // cannot keep the name from its description.
  TOwned<TTestMainForm> first(CreateForm<TTestMainForm>(Application));
  TOwned<TTestMainForm> second(CreateForm<TTestMainForm>(Application));
  EXPECT_EQ(first->Name(), "TestMainForm");
  EXPECT_EQ(second->Name(), "TestMainForm_1");
  EXPECT_EQ(Application->FindComponent("TestMainForm_1"), second.get());
}

TEST_F(FormReaderTest, DerivedFormsReadTheDescriptionsOfTheirClassChainInOrder) {
  // The base class's description is read first and the derived one on top of it, so a value given
  // in both ends up as the derived form wants it.
  TOwned<TTestDerivedForm> form(CreateForm<TTestDerivedForm>(nullptr));
  EXPECT_EQ(form->Name(), "TestDerivedForm");
  EXPECT_EQ(form->Caption(), "Abgeleitet");
  EXPECT_EQ(form->ClientWidth(), 320);
  EXPECT_EQ(form->ClientHeight(), 200);  // from the base description
  // The label must be found both as a component and in the form's own field, which is what the
  // form's code uses.
  ASSERT_NE(form->Label1, nullptr);
  EXPECT_EQ(form->Label1->Caption(), "Geerbt");
  EXPECT_EQ(form->Label1->Left(), 20);
  ASSERT_NE(form->Label2, nullptr);
  EXPECT_EQ(form->Label2->Parent(), form.get());
  EXPECT_EQ(form->Created, 1);  // OnCreate bound by the base description runs once
  // Descriptions are found by class name whatever the case of its letters.
  EXPECT_EQ(FindFormResource("ttestderivedform") != nullptr, true);
}

}  // namespace
}  // namespace qz::ctltest
