// The set-up of the rfedit end-to-end cases: a one-line document in a folder of its own, an xdotool script
// run on it under an X server of its own, the folder removed afterwards.
#pragma once

#include "platform/classes/Streams.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace qz {

// Why an rfedit case does not run here (nullptr: it runs): only under its e2e label, with Xvfb and xdotool.
inline const char* RFEditE2ESkipReason(const char* labelVariable) {
  if (!std::getenv(labelVariable)) return "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) return "Xvfb or xdotool missing";
  return nullptr;
}

class RFEditLineDocument : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!out.empty()) std::system(("rm -rf '" + out + "'").c_str());
  }

  // Writes "Rechnung Angebot Auftrag" (DejaVu Sans 12) as out/doc.rff in a new folder `out`, with the background
  // and colour when given.
  bool WriteDocument(TRFBackground* background = nullptr, TColor color = clNone) {
    char dir[] = "/tmp/qz-rfedit-XXXXXX";
    if (!mkdtemp(dir)) return false;
    out = dir;
    RFRegisterItemClasses();
    TRFStyle style(nullptr);
    style.TextStyles()->GetItem(0)->FontName = "DejaVu Sans";
    style.TextStyles()->GetItem(0)->Size = 12;
    TRFDocument doc(&style);
    doc.AddRawText("Rechnung Angebot Auftrag", 0, 0);
    TFileStream file(out + "/doc.rff", fmCreate);
    doc.SaveRFFToStream(&file, nullptr, background, color);
    return true;
  }

  // The document written as above, and `sh SCRIPT RFEDIT out/doc.rff out` run under Xvfb; answers the script's
  // exit code.
  int RunScript(const char* script, TRFBackground* background = nullptr, TColor color = clNone) {
    if (!WriteDocument(background, color)) return -1;
    return RunUnderXvfb(QZ_WITH_XVFB,
                        std::string("sh '") + script + "' '" + QZ_RFEDIT + "' '" + out + "/doc.rff' '" + out + "'");
  }

  // Loads `file` (out/saved.rff) into `doc`, its background and colour into those given.
  bool LoadSaved(TRFDocument& doc, TRFBackground* background = nullptr, TColor* color = nullptr,
                 const std::string& file = "saved.rff") {
    TMemoryStream in;
    in.LoadFromFile(out + "/" + file);
    return doc.LoadRFFFromStream(&in, nullptr, background, color);
  }

  std::string out;  // the folder
};

}  // namespace qz
