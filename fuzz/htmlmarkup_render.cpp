// Fuzzes the markup renderer: the first byte picks the profile, wrapping and the point; the rest is the
// markup, measured, hit-tested and drawn on a fixed-metric canvas; CONTROL values are written back. The same
// bytes are also decoded as a picture, its GIF frames scanned and the second one shown.
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/classes/Streams.h"
#include "tests/htmlmarkup/RecordingCanvas.h"

#include <cstdint>
#include <string_view>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  TRecordingCanvas canvas;
  for (int pass = 0; pass < 3; ++pass) {
    TMarkupParams p;
    p.Profile = static_cast<TMarkupProfile>(mode % 3);
    p.WrapWords = (mode & 4) != 0;
    p.Bounds = {0, 0, 40 + (mode >> 3) * 8, 200};
    p.PointX = mode & 63;
    p.PointY = mode >> 2;
    p.MeasureOnly = pass == 0;
    p.HitTestOnly = pass == 1;
    RenderMarkup(canvas, text, p);
    if (pass == 1 && p.ControlType.size()) {
      AnsiString markup(text);
      SetControlValue(markup, p.ControlID, "<x>");
    }
  }
  MarkupToPlainText(text);
  THTMLPicture picture;
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<Integer>(text.size()));
  stream.SetPosition(0);
  try {
    picture.LoadFromStream(&stream);
    picture.SetFrame(2);
  } catch (const Exception&) {
  }
  picture.FrameCount();
  return 0;
}
