// Fuzzes the script tokenizer: any text is read to its end under either grammar's settings.
#include "script/ScBasicScript.h"
#include "script/ScPascalScript.h"
#include "tests/script/ScriptTestSupport.h"

#include <cstdint>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TscXMLDocument grammar;
  test::LoadDefinition(grammar, data[0] & 1 ? BasicScriptDefinition : PascalScriptDefinition);
  TscParser parser;
  test::ApplyGrammarSettings(parser, grammar.Root());
  try {
    test::ReadTokens(parser, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  } catch (const EConvertError&) {  // a "#" character code out of range
  }
  return 0;
}
