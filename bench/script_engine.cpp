// The script engine side by side with its peers: the XML reader against libxml2, the tokenizer
// against a plain character-class loop, a registered function called by name against Lua 5.4.
// Prints the ratio ours / peer for each pair after the runs.
#include "SideBySide.h"
#include "script/ScBasicScript.h"
#include "script/ScPascalScript.h"
#include "script/ScParser.h"
#include "script/ScScript.h"
#include "script/ScXML.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace qz;

// About 1 MB of elements, nested four deep, with attributes.
const std::string& BigTree() {
  static const std::string text = [] {
    std::string s = "<?xml version=\"1.0\"?>\n<root text=\"big\">\n";
    for (int i = 0; s.size() < 1'000'000; ++i) {
      s += "  <group name=\"g" + std::to_string(i) + "\" kind=\"rule\">\n";
      for (int j = 0; j < 8; ++j)
        s += "    <item text=\"&#60;value " + std::to_string(j) + "&#62;\" err=\"err" + std::to_string(j) +
             "\"><leaf/></item>\n";
      s += "  </group>\n";
    }
    return s + "</root>\n";
  }();
  return text;
}

void LoadOurs(const std::string& text) {
  TscXMLDocument doc;
  TStringStream stream(text);
  doc.LoadFromStream(&stream);
  benchmark::DoNotOptimize(doc.Root()->Count());
}

void LoadLibxml2(const std::string& text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "mem.xml", nullptr, XML_PARSE_NONET);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
}

void BM_Grammars_Ours(benchmark::State& state) {
  const std::string basic = BasicScriptDefinition, pascal = PascalScriptDefinition;
  for (auto _ : state) {
    LoadOurs(basic);
    LoadOurs(pascal);
  }
}
void BM_Grammars_Libxml2(benchmark::State& state) {
  const std::string basic = BasicScriptDefinition, pascal = PascalScriptDefinition;
  for (auto _ : state) {
    LoadLibxml2(basic);
    LoadLibxml2(pascal);
  }
}
void BM_Tree1MB_Ours(benchmark::State& state) {
  for (auto _ : state) LoadOurs(BigTree());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigTree().size()));
}
void BM_Tree1MB_Libxml2(benchmark::State& state) {
  for (auto _ : state) LoadLibxml2(BigTree());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigTree().size()));
}

const std::string& ScriptText() {
  static const std::string text = [] {
    const std::string unit =
        "procedure Step(var i: Integer; s: String); // advance\n"
        "begin\n  { block comment } i := i + $1F * 2.5e1;\n  s := 'it''s'#13#10 + s;\n"
        "  if (i >= 10) and not Done then Exit;\nend;\n";
    std::string s;
    while (s.size() < 1'000'000) s += unit;
    return s;
  }();
  return text;
}

void BM_Tokenize1MB_Ours(benchmark::State& state) {
  TscParser parser;
  for (const char* k : {"begin", "end", "procedure", "var", "if", "then", "and", "not", "exit"})
    parser.Keywords()->Add(k);
  const std::string& text = ScriptText();
  // As a compiler reads: the next character says which reader to ask.
  for (auto _ : state) {
    parser.SetText(text);
    int tokens = 0;
    for (;;) {
      parser.SkipSpaces();
      if (parser.Position() > parser.Size()) break;
      const char c = parser.Text()[static_cast<std::size_t>(parser.Position() - 1)];
      AnsiString token;
      if ((c >= '0' && c <= '9') || c == '$') token = parser.ReadNumber();
      else if (c == '\'' || c == '#') token = parser.ReadString();
      else if (parser.IdentChars[static_cast<unsigned char>(c)]) token = parser.ReadIdent(), parser.IsKeyword(token);
      if (token.empty() && parser.ReadChar().empty()) parser.SetPosition(parser.Position() + 1);
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The same bytes classified one by one: letters and digits, blanks, everything else.
void BM_Tokenize1MB_CharClassLoop(benchmark::State& state) {
  const std::string& text = ScriptText();
  for (auto _ : state) {
    int tokens = 0;
    int last = 0;
    for (const char c : text) {
      const int cls = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ? 1
                      : static_cast<unsigned char>(c) <= ' '                                         ? 0
                                                                                                      : 2;
      tokens += cls != last && cls != 0;
      last = cls;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

constexpr int Calls = 1'000'000;

void BM_CallByName_Ours(benchmark::State& state) {
  TOwned<TscScript> script(new TscScript(nullptr));
  script->InstantiateModules();
  const Variant arg = 2.25;
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < Calls; ++i) {
      auto* f = static_cast<TscMethodHelper*>(script->Lookup("Sqrt"));
      f->Params(0)->WriteValue(arg);
      sum += f->ReadValue().RawDouble();
    }
    benchmark::DoNotOptimize(sum);
  }
}

int LuaSqrt(lua_State* L) {
  lua_pushnumber(L, std::sqrt(luaL_checknumber(L, 1)));
  return 1;
}

void BM_CallByName_Lua(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  lua_register(L, "Sqrt", &LuaSqrt);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < Calls; ++i) {
      lua_getglobal(L, "Sqrt");
      lua_pushnumber(L, 2.25);
      lua_call(L, 1, 1);
      sum += lua_tonumber(L, -1);
      lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(sum);
  }
  lua_close(L);
}

BENCHMARK(BM_Grammars_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grammars_Libxml2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tree1MB_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree1MB_Libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tokenize1MB_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tokenize1MB_CharClassLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallByName_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallByName_Lua)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Grammars_Ours", "BM_Grammars_Libxml2"}, {"BM_Tree1MB_Ours", "BM_Tree1MB_Libxml2"},
                           {"BM_Tokenize1MB_Ours", "BM_Tokenize1MB_CharClassLoop"},
                           {"BM_CallByName_Ours", "BM_CallByName_Lua"})
