/*
 * Checks command frames from both ends: Build writes one into a stream and returns its raw bytes,
 * which are compared with bytes laid down by hand or fed back through ReadFrameHeader and then
 * DecodeBackData. The header is read first, which leaves the stream at the body. The last two
 * tests cover strings built by themselves: the joined command text and the module identity.
 */
#include "HostLinkTestSupport.h"

#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/rtl/Cp1252.h"

namespace qz {
namespace {

using test::ByteWriter;
using test::Bytes;

Bytes Build(Integer messageId, const AnsiString& text, Integer channel, Integer tag, const AnsiString& machine) {
  TFastMemoryStream stream;
  BuildCommandFrame(&stream, messageId, text, channel, tag, machine);
  const auto* p = static_cast<const Byte*>(stream.Memory());
  return Bytes(p, p + stream.Size());
}

TEST(Frame, HeaderIsSixLittleEndianIntegers) {
  Bytes frame = Build(5000, "x", 5000, 7, "pc<>me");
  ASSERT_GE(frame.size(), 24u);
  // The length 4 is needed because a plain C string would end at the zero byte. Read low byte
  // first, 27 FE 01 00 is 0x0001FE27 or 130599, the magic number the header check accepts.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 24),
            ByteWriter().Raw(std::string("\x27\xFE\x01\x00", 4)).Int(5000).Int(5000).Int(7).Int(0).Int(1).bytes);
}

TEST(Frame, CommandFrameCarriesTextAndMachineInPayloadThreeAndSixteen) {
  Bytes frame = Build(5000, "6065<>0<>0<>0<><>ID\\<>9", 5000, 0, "pc<>me");
  TMemoryStream stream;
  stream.WriteBuffer(frame.data(), static_cast<Integer>(frame.size()));
  TPipeFrameHeader header;
  ASSERT_TRUE(ReadFrameHeader(&stream, header));
  EXPECT_EQ(header.MessageId, 5000);
  TClientBackData back = DecodeBackData(&stream);
  ASSERT_EQ(back.Data.size(), 21u);
  EXPECT_EQ(VarToStr(back.Data[3]), "6065<>0<>0<>0<><>ID\\<>9");
  EXPECT_EQ(VarToStr(back.Data[16]), "pc<>me");
  for (int i : {0, 2, 15, 17, 20}) EXPECT_EQ(back.Data[i].VarType(), varString);
}

TEST(Frame, ShortWrongOrEmptyFramesAreDropped) {
  struct Case {
    Bytes frame;
    bool kept;
  };
  // As the sixth integer 1 and 2 both pass, while 0 drops the frame. 23 bytes are one short of the
  // six integers of a header.
  const Case cases[] = {
      {test::Frame(130599, 1, 5000, 0, 1), true},
      {test::Frame(130599, 1, 5000, 0, 2), true},
      {test::Frame(130600, 1, 5000, 0, 1), false},
      {test::Frame(130598, 1, 5000, 0, 1), false},
      {test::Frame(130599, 1, 5000, 0, 0), false},
      {Bytes(23, 0), false},
      {{}, false},
  };
  for (const Case& c : cases) {
    TMemoryStream stream;
    if (!c.frame.empty()) stream.WriteBuffer(c.frame.data(), static_cast<Integer>(c.frame.size()));
    TPipeFrameHeader header;
    EXPECT_EQ(ReadFrameHeader(&stream, header), c.kept) << c.frame.size();
  }
}

TEST(Frame, PayloadIsCutOrFilledToTwentyOneElements) {
  // With 30 texts the last one kept is index 20, "p20"; with 5 the texts end at "p4" and index 20
  // is filled with an empty one.
  for (std::size_t count : {30u, 5u}) {
    std::vector<std::string> payload(count);
    for (std::size_t i = 0; i < count; ++i) payload[i] = "p" + std::to_string(i);
    Bytes body = test::MessageBody(payload);
    TMemoryStream stream;
    stream.WriteBuffer(body.data(), static_cast<Integer>(body.size()));
    stream.SetPosition(0);
    TClientBackData back = DecodeBackData(&stream);
    ASSERT_EQ(back.Data.size(), 21u);
    EXPECT_EQ(VarToStr(back.Data[4]), "p4");
    EXPECT_EQ(VarToStr(back.Data[20]), count == 30 ? "p20" : "");
  }
}

TEST(HostCommand, TextJoinsSevenFieldsAndEscapesTheSeparatorInData) {
  EXPECT_EQ(HostCommandText(6068, 0, 0, 0, "", "C:\\PROG\\CALC\\", 1234), "6068<>0<>0<>0<><>C:\\PROG\\CALC\\<>1234");
  // Each <> inside data becomes one backspace character, so a<>b<> turns into a, backspace, b,
  // backspace, and splitting at <> still gives seven fields.
  EXPECT_EQ(HostCommandText(6067, 1, -2, 3, "a<>b<>", "I", 0), "6067<>1<>-2<>3<>a\bb\b<>I<>0");
}

TEST(HostCommand, ModuleIdentityGetsABackslashAndCapitals) {
  // A closing backslash is not doubled, a bare "d:" gets none, a single letter becomes a drive
  // root and an empty path stays empty.
  const std::pair<AnsiString, AnsiString> cases[] = {
      {"c:\\prog\\calc", "C:\\PROG\\CALC\\"}, {"c:\\calc\\", "C:\\CALC\\"}, {"d:", "D:"},
      {"x", "X:\\"},  {"", ""},           {"/opt/müller"_a, "/OPT/MÜLLER\\"_a},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ModuleIdentText(in), out) << in;
}

}  // namespace
}  // namespace qz
