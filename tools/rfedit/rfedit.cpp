// rfedit FILE.(rff|rtf) [--image PNG]: shows a rich text document in the viewer control. Ctrl+Q closes it,
// writing the window's picture into the PNG file first when one is named. Exit codes: 0 done, 1 the
// document could not be read, 2 usage.
#include "platform/controls/ControlClasses.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/tables/rtf/RFRTF.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/control/RichFlow.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace qz;

namespace {

int Run(const std::string& file, const std::string& imageFile) {
  InitGui();
  RegisterControlClasses();
  RFRegisterItemClasses();
  TMemoryStream input;
  input.LoadFromFile(file);
  TRFStyle style(nullptr);
  TForm* form = TForm::CreateNew(Application);
  form->SetCaption("rfedit - " + ExtractFileName(file));
  form->SetBounds(0, 0, 640, 480);
  form->SetKeyPreview(true);
  form->OnKeyDown = [form, imageFile](TObject*, Word& key, TShiftState shift) {
    if (key != 'Q' || !shift.Contains(ssCtrl)) return;
    if (!imageFile.empty()) SaveControlImage(form, imageFile);
    form->Close();
  };
  auto* viewer = new TCustomRichFlow(form);
  viewer->SetParent(form);
  viewer->SetAlign(alClient);
  viewer->SetStyle(&style);
  if (LowerCase(ExtractFileExt(file)) == ".rtf") {
    TRFRTFReaderProperties* rtf = viewer->GetRTFReadProperties();
    rtf->UnicodeMode = rfruMixed;
    rtf->TextStyleMode = rtf->ParaStyleMode = rfrsAddIfNeeded;
    rtf->BasePath = ExtractFilePath(file);
    int index = 0;
    if (const TRFRTFErrorCode code = rtf->InsertFromStream(&input, viewer->RFData(), index)) {
      std::fprintf(stderr, "rfedit: %s: RTF error %d\n", file.c_str(), static_cast<int>(code));
      return 1;
    }
  } else {
    TRFLayoutInfo layout;
    if (!viewer->RFData()->LoadRFFFromStream(&input, &layout)) {
      std::fprintf(stderr, "rfedit: %s: Invalid RFF format\n", file.c_str());
      return 1;
    }
    if (layout.WasRead) viewer->ApplyLayoutInfo(&layout);
  }
  Application->SetMainForm(form);
  form->Show();
  viewer->Format();
  viewer->SetFocus();
  Application->Run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, image;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--image") == 0 && i + 1 < argc) image = argv[++i];
    else if (file.empty()) file = argv[i];
  }
  if (file.empty()) {
    std::fputs("usage: rfedit FILE.(rff|rtf) [--image PNG]\n", stderr);
    return 2;
  }
  try {
    return Run(file, image);
  } catch (const Exception& e) {
    std::fprintf(stderr, "rfedit: %s\n", e.Message().c_str());
    return 1;
  }
}
