// The template editor keeps every character: whichever way a text comes in (keys, spare keys, the input
// method, a paste, the template file; a dropped placeholder beside it) it goes out whole through the template
// file, the footer written back (with the previous footer inserted for "[Originaltext]") and the clipboard,
// for Windows-1252 text and for scripts beyond it.
#include "data/memtable/UmtMemTable.h"
#include "dragdrop/IDragDrop.h"
#include "module/forms/UFunction1.h"
#include "module/forms/core/UPlaceholders.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/RichEdit.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/Imm.h"
#include "platform/gui/Ole.h"
#include "platform/richedit/Rtf.h"
#include "tests/dragdrop/FakeDataObject.h"
#include "tests/module/StatementFormFixture.h"
#include "tests/support/SimulatedInput.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace qz {
namespace {

struct TScript {
  const char* name;
  const char16_t* text;
  const char* rtf;  // how the template file and the footer write it
};

// Windows-1252 is written as its bytes, as hosts and stored templates know it; the rest as \u words.
const TScript Scripts[] = {
    {"Windows-1252", u"Grüße „Maß“ – Œuvre 5 € ½", "Gr\\'fc\\'dfe \\'84Ma\\'df\\'93 \\'96 \\'8cuvre 5 \\'80 \\'bd"},
    {"other Latin", u"Łukasz Dvořák, Őz Ğ", "\\u321?ukasz Dvo\\u345?\\'e1k, \\u336?z \\u286?"},
    {"Cyrillic", u"Жёлтый щит", "\\u1046?\\u1105?\\u1083?\\u1090?\\u1099?\\u1081? \\u1097?\\u1080?\\u1090?"},
    {"Greek", u"Ωμέγα λόγος", "\\u937?\\u956?\\u941?\\u947?\\u945? \\u955?\\u972?\\u947?\\u959?\\u962?"},
    {"CJK", u"中文 かな 한글", "\\u20013?\\u25991? \\u12363?\\u12394? \\u-10916?\\u-20992?"},
    {"outside the BMP", u"a😀b 𝄞", "a\\u-10179?\\u-8704?b \\u-10188?\\u-8930?"},
};

std::string Utf8(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text)).toUtf8().toStdString();
}

// RTF as another rich edit writes it: every character beyond ASCII as a \u word with "?" for readers without
// Unicode, one paragraph.
std::string ForeignRtf(std::u16string_view text) {
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\\uc1\\f0\\fs20 ";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'{' || c == u'}') rtf += '\\';
    if (c < 0x80) rtf += static_cast<char>(c);
    else rtf += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + '?';
  }
  return rtf + "\\par}";
}

// The characters the project's RTF reader finds in a document.
std::u16string ReadChars(const std::string& rtf) { return ReadRtf(rtf, CharFormat()).text.Chars(); }

// The code points of a text, each as its UTF-16 units.
std::vector<std::u16string> CodePoints(std::u16string_view text) {
  std::vector<std::u16string> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size();
    out.emplace_back(text.substr(i, pair ? 2 : 1));
    if (pair) ++i;
  }
  return out;
}

class TemplateCharacters : public StatementFormWriting {
 protected:
  // A shown form on its settings page whose template is "[Originaltext] ", the caret behind it in the focused
  // editor; the order's previous footer holds the script's text too.
  void OpenEditor(std::u16string_view text) {
    NewForm("[Originaltext] ");
    TmtMemTable* map = form_->MapKM();
    ASSERT_TRUE(form_->LocateKey("RTFFOOT"));
    map->Edit();
    map->FieldByName("ValueA")->SetAsString(ForeignRtf(u"Alt: " + std::u16string(text)));
    map->Post();
    form_->Show();
    form_->PageControl1->SelectNextPage(true);
    ASSERT_EQ(form_->PageControl1->ActivePage(), form_->TabSheet2);
    form_->PH->SetFocus();
    form_->PH->SetSelStart(form_->PH->GetTextLen());
    Application->ProcessMessages();
  }

  // The editor's characters as its own RTF holds them.
  std::u16string EditorChars() {
    TStringStream rtf;
    form_->PH->SaveToStream(&rtf);
    return ReadChars(rtf.DataString());
  }

  // LibreOffice's text export of each footer written back gives the text the project's RTF reader gives.
  void ExpectPeerReadsTheFootersAlike() {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice missing";
    char folderName[] = "/tmp/qz-footers-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::filesystem::path folder(folderName);
    std::string files;
    for (std::size_t i = 0; i < footers_.size(); ++i) {
      const std::string name = (folder / ("footer" + std::to_string(i) + ".rtf")).string();
      std::ofstream(name, std::ios::binary) << footers_[i].rtf;
      files += " " + name;
    }
    const std::string convert = "soffice --headless --norestore -env:UserInstallation=file://" + folder.string() +
                                "/lo --convert-to 'txt:Text (encoded):UTF8' --outdir " + folder.string() + files +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
    for (std::size_t i = 0; i < footers_.size(); ++i) {
      SCOPED_TRACE(footers_[i].name);
      std::string peer = FileBytes((folder / ("footer" + std::to_string(i) + ".txt")).string());
      if (peer.rfind("\xEF\xBB\xBF", 0) == 0) peer.erase(0, 3);
      while (!peer.empty() && (peer.back() == '\n' || peer.back() == '\r')) peer.pop_back();
      std::u16string ours = ReadChars(footers_[i].rtf);
      for (char16_t& c : ours)
        if (c == u'\r') c = u'\n';
      EXPECT_EQ(peer, Utf8(ours)) << footers_[i].rtf;
    }
    std::filesystem::remove_all(folder);
  }

  struct TFooter {
    std::string name, rtf;
  };
  std::vector<TFooter> footers_;  // written back, for the peer
};

// A way in: puts the script's text into the editor at the caret; some add a text of their own, shown in the
// editor and written into the footer.
struct TWayIn {
  const char* name;
  std::function<void(std::u16string_view)> put;
  std::u16string added, addedWritten;
};

void OfferAsAnotherProgram(std::u16string_view text) {
  auto* mime = new QMimeData;
  mime->setText(QString::fromStdU16String(std::u16string(text)));
  QGuiApplication::clipboard()->setMimeData(mime);
}

TEST_F(TemplateCharacters, EveryWayInLeavesEveryCharacterInEveryWayOut) {
  const TWayIn ways[] = {
      {"keys",
       [](std::u16string_view text) {
         for (const std::u16string& c : CodePoints(text)) {
           SimulateKey(nullptr, 'A', true, WideString(c));
           SimulateKey(nullptr, 'A', false);
         }
       },
       u"", u""},
      {"spare keys",
       [](std::u16string_view text) {
         for (const std::u16string& c : CodePoints(text)) {
           SimulateSpareKey(nullptr, WideString(c), true);
           SimulateSpareKey(nullptr, WideString(c), false);
         }
       },
       u"", u""},
      {"input method",
       [](std::u16string_view text) { SimulateInputMethodCommit(nullptr, WideString(text)); },
       u"", u""},
      {"paste",
       [](std::u16string_view text) {
         OfferAsAnotherProgram(text);
         QueueKeys(nullptr, 'V', {VK_CONTROL});
       },
       u"", u""},
      {"template file",
       [this](std::u16string_view text) {
         std::ofstream(TFFunction1::FilesFolder() + "_TAVOCDLL.RTF", std::ios::binary)
             << ForeignRtf(u"[Originaltext] " + std::u16string(text));
         form_->LoadTemplateAndList();
       },
       u"", u""},
      // Text dropped from another program puts the placeholder selected in the list at the caret.
      {"dropped placeholder",
       [this](std::u16string_view text) {
         SimulateInputMethodCommit(nullptr, WideString(text));
         Application->ProcessMessages();
         ddtest::FakeDataObject data;
         std::u16string dropped = u"fremd \u0416";
         dropped += u'\0';
         data.Offer(CF_UNICODETEXT, std::string(reinterpret_cast<const char*>(dropped.data()), dropped.size() * 2));
         IDropTarget* target = form_->DragDrop()->Target();
         POINT pt{5, 5};
         ClientToScreen(form_->PH->Handle(), &pt);
         DWORD effect = DROPEFFECT_COPY;
         target->DragEnter(&data, MK_LBUTTON, pt, &effect);
         target->Drop(&data, 0, pt, &effect);
       },
       u"[§ 35a Summe Netto]", u"0,00"},
  };
  for (const TWayIn& way : ways) {
    for (const TScript& script : Scripts) {
      SCOPED_TRACE(std::string(way.name) + ", " + script.name);
      const std::u16string text = script.text;
      OpenEditor(text);
      way.put(text);
      Application->ProcessMessages();
      const std::u16string templ = u"[Originaltext] " + text + way.added;
      EXPECT_EQ(EditorChars(), templ);

      // The clipboard, as another program reads it.
      PressKeys(nullptr, 'A', {VK_CONTROL});
      PressKeys(nullptr, 'C', {VK_CONTROL});
      const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
      EXPECT_EQ(mime->data("text/plain").toStdString(), Utf8(templ));
      EXPECT_EQ(ReadChars(mime->data("text/rtf").toStdString()), templ);

      PressKey(VK_F3);
      ASSERT_FALSE(form_->Visible());
      const std::string file = FileBytes(TFFunction1::FilesFolder() + "_TAVOCDLL.RTF");
      EXPECT_EQ(ReadChars(file), templ);
      EXPECT_NE(file.find(script.rtf), std::string::npos) << file;
      ASSERT_TRUE(form_->LocateKey("RTFFOOT"));
      const std::string footer = form_->MapKM()->FieldByName("ValueA")->AsString();
      EXPECT_EQ(ReadChars(footer), u"Alt: " + text + u" " + text + way.addedWritten);
      EXPECT_NE(footer.find(script.rtf), std::string::npos) << footer;
      footers_.push_back({std::string(way.name) + ", " + script.name, footer});
      DeleteFile(TFFunction1::FilesFolder() + "_TAVOCDLL.RTF");
      DeleteFile(form_->Store()->FileName());
    }
  }
  ExpectPeerReadsTheFootersAlike();
}

// The search goes on right behind an inserted footer of several paragraphs: each "[Originaltext]" gets it, the
// footer's own characters and placeholders included, wherever it stands.
TEST_F(TemplateCharacters, EveryOriginaltextGetsTheWholeFooter) {
  TStringStream templ(ForeignRtf(u"[Originaltext][Originaltext] \u0416 [Originaltext]"));
  form_->PH->LoadFromStream(&templ);
  TStringStream footer(
      "{\\rtf1\\ansi\\uc1 \\u321?ukasz\\par Dvo\\u345?\\'e1k\\par [Summe total Netto] \\u-10179?\\u-8704?\\par}");
  TRichTemplateEditor editor(form_->PH);
  TPlaceholderTexts values;
  values[7] = "5.000,00";
  ReplacePlaceholders(editor, values, footer);
  const std::u16string inserted = u"\u0141ukasz\rDvo\u0159\u00E1k\r5.000,00 \U0001F600";
  EXPECT_EQ(EditorChars(), inserted + inserted + u" \u0416 " + inserted);
}

}  // namespace
}  // namespace qz
