// The script engine side by side with its peers: the XML reader against libxml2, the tokenizer
// against a plain character-class loop, a registered function called by name against Lua 5.4, a platform
// event served by a script routine through its adapter against a direct C++ callback, and TStringList.Add
// through the item model against Lua calling a C function that appends.
// Prints the ratio ours / peer for each pair after the runs.
#include "SideBySide.h"
#include "platform/classes/StringLists.h"
#include "script/ScBasicScript.h"
#include "script/ScClassesLib.h"
#include "script/ScEvents.h"
#include "script/ScHandles.h"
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
    // The size is tested between groups, so the text ends slightly above 1,000,000 bytes but never
    // in the middle of an element.
    for (int i = 0; s.size() < 1'000'000; ++i) {
      s += "  <group name=\"g" + std::to_string(i) + "\" kind=\"rule\">\n";
      // The character references make the readers decode attribute values too: for j = 0 the text
      // attribute reads "<value 0>".
      for (int j = 0; j < 8; ++j)
        s += "    <item text=\"&#60;value " + std::to_string(j) + "&#62;\" err=\"err" + std::to_string(j) +
             "\"><leaf/></item>\n";
      s += "  </group>\n";
    }
    return s + "</root>\n";
  }();
  return text;
}

// Parsing and freeing the tree both count, as they do in LoadLibxml2; the root's count is read so
// that the result is used.
void LoadOurs(const std::string& text) {
  TscXMLDocument doc;
  TStringStream stream(text);
  doc.LoadFromStream(&stream);
  benchmark::DoNotOptimize(doc.Root()->Count());
}

void LoadLibxml2(const std::string& text) {
  // "mem.xml" only names the document in messages, no such file is opened, and XML_PARSE_NONET
  // forbids network access. Malformed text gives null, which xmlFreeDoc accepts.
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "mem.xml", nullptr, XML_PARSE_NONET);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
}

void BM_Grammars_Ours(benchmark::State& state) {
  // Copied into strings once, before the loop, so that both readers start from the same kind of
  // input.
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
    // One routine that touches the different readers: line and block comments, a hexadecimal
    // number, an exponent, a doubled quote, character codes and a two-character operator.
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
    // The parser is reused, and the last pass left it behind the end of the text; setting the text
    // must start it from the beginning again.
    parser.SetText(text);
    int tokens = 0;
    for (;;) {
      parser.SkipSpaces();
      // Positions count from 1, so the end is reached above Size, and the index into the text is
      // one less.
      if (parser.Position() > parser.Size()) break;
      const char c = parser.Text()[static_cast<std::size_t>(parser.Position() - 1)];
      AnsiString token;
      // A dollar sign opens a hexadecimal number such as $1F, and a hash sign opens a character
      // code such as #13, which belongs to the string reader.
      if ((c >= '0' && c <= '9') || c == '$') token = parser.ReadNumber();
      else if (c == '\'' || c == '#') token = parser.ReadString();
      else if (parser.IdentChars[static_cast<unsigned char>(c)]) token = parser.ReadIdent(), parser.IsKeyword(token);
      // For a character such as "(" no reader above applies, so token is empty and ReadChar is
      // asked. If that yields nothing either, the position moves on by hand, since otherwise the
      // loop would never end.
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
      // Counts a run when it starts: "i := i" gives three, the letter, ":=" as one run of
      // punctuation, and the letter again. Blanks only separate.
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
  // Has to precede the lookups, which find the registered functions by name.
  script->InstantiateModules();
  const Variant arg = 2.25;
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < Calls; ++i) {
      // The lookup stays inside the loop on purpose, because finding the name is part of the cost
      // compared; lua_getglobal does the same on the other side. The cast relies on "Sqrt" being
      // registered as a method.
      auto* f = static_cast<TscMethodHelper*>(script->Lookup("Sqrt"));
      // The argument is stored in the parameter first; reading the value of the method then makes
      // the call.
      f->Params(0)->WriteValue(arg);
      sum += f->ReadValue().RawDouble();
    }
    benchmark::DoNotOptimize(sum);
  }
}

// Follows Lua's convention for C functions: the argument is at stack index 1, the result is
// pushed, and the return value says how many results there are.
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
      // Takes the result off again; otherwise the stack would grow by one slot per call and
      // overflow within the million.
      lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(sum);
  }
  lua_close(L);
}

constexpr int Events = 100'000;

// A routine whose body counts its runs: what a compiled one-statement routine does.
class TCountStatement : public TscStatement {
 public:
  TCountStatement(TscScript* program, long& count) : TscStatement(program, "", ""), count_(count) {}
  // Counting is the whole body, so the time measured is that of getting here through the adapter
  // and the routine.
  void Run() override { ++count_; }

 private:
  long& count_;
};

void BM_EventAdapter_Ours(benchmark::State& state) {
  TOwned<TscScript> script(new TscScript(nullptr));
  long count = 0;
  auto* routine = new TscProcVariable("Changed", vkVariant, "", script.get());
  routine->AddRoutineParam(new TscParamItem("Sender", vkClass, "TObject"));
  routine->Body()->Statement()->Add(new TCountStatement(routine->Body(), count));
  script->AddObject("Changed", routine);
  TOwned<TStringList> list(new TStringList);
  // Ties the list's event to the routine: calling OnChange enters the adapter's handler, which
  // runs the routine's body and so the counting statement.
  TscNotifyEvent adapter(list.get(), routine);
  // The handler comes wrapped in std::any, and the cast throws std::bad_any_cast unless the type
  // is exactly TNotifyEvent.
  list->OnChange = std::any_cast<TNotifyEvent>(adapter.EventRoutine());
  for (auto _ : state)
    for (int i = 0; i < Events; ++i) list->OnChange(list.get());
  benchmark::DoNotOptimize(count);
}

void BM_EventAdapter_DirectCallback(benchmark::State& state) {
  long count = 0;
  TOwned<TStringList> list(new TStringList);
  list->OnChange = TNotifyEvent([&count](TObject* sender) {
    benchmark::DoNotOptimize(sender);
    ++count;
  });
  for (auto _ : state)
    for (int i = 0; i < Events; ++i) list->OnChange(list.get());
  benchmark::DoNotOptimize(count);
}

void BM_StringListAdd_Ours(benchmark::State& state) {
  // The module list is global and has to hold the class library before the script instantiates its
  // modules. The pop at the end takes this entry off again, so nothing else may be left on the
  // list in between.
  ScriptRttiModules()->push_back(&CreateModule<TscClassesFunctions>);
  TOwned<TscScript> script(new TscScript(nullptr));
  script->InstantiateModules();
  auto* strings = static_cast<TscClassVariable*>(script->Lookup("TStrings"));
  TscMethodHelper* add = nullptr;
  // The method is searched for once, outside the timed loop, which relies on TStrings having a
  // member called "Add".
  for (int i = 0; i < strings->MemberCount(); ++i)
    if (strings->Members(i)->Name == "Add") add = static_cast<TscMethodHelper*>(strings->Members(i));
  TOwned<TStringList> list(new TStringList);
  const Variant line = "line";
  for (auto _ : state) {
    // Starts each pass with an empty list, so it holds 100,000 lines at the end however many
    // passes have run.
    list->Clear();
    for (int i = 0; i < Events; ++i) {
      // Names the list the method acts on; this and the argument must be in place before ReadValue
      // makes the call.
      add->HostValue = ObjectToValue(list.get());
      add->Params(0)->WriteValue(line);
      add->ReadValue();
    }
  }
  ScriptRttiModules()->pop_back();
}

int LuaAppend(lua_State* L) {
  // The list pointer travels as an upvalue of the closure. Lua does not own light userdata, so the
  // list stays with the benchmark and must outlive the calls.
  auto* list = static_cast<TStringList*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_pushinteger(L, list->Add(luaL_checkstring(L, 1)));
  return 1;
}

void BM_StringListAdd_Lua(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  TOwned<TStringList> list(new TStringList);
  lua_pushlightuserdata(L, list.get());
  lua_pushcclosure(L, &LuaAppend, 1);
  lua_setglobal(L, "Add");
  for (auto _ : state) {
    list->Clear();
    for (int i = 0; i < Events; ++i) {
      lua_getglobal(L, "Add");
      lua_pushstring(L, "line");
      lua_call(L, 1, 1);
      lua_pop(L, 1);
    }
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
BENCHMARK(BM_EventAdapter_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventAdapter_DirectCallback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringListAdd_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringListAdd_Lua)->Unit(benchmark::kMillisecond);

}  // namespace

// In each pair our benchmark comes first and its peer second, the order in which the ratio is
// taken. The names are plain strings and have to follow any renaming of the functions above.
QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Grammars_Ours", "BM_Grammars_Libxml2"}, {"BM_Tree1MB_Ours", "BM_Tree1MB_Libxml2"},
                           {"BM_Tokenize1MB_Ours", "BM_Tokenize1MB_CharClassLoop"},
                           {"BM_CallByName_Ours", "BM_CallByName_Lua"},
                           {"BM_EventAdapter_Ours", "BM_EventAdapter_DirectCallback", "", true},
                           {"BM_StringListAdd_Ours", "BM_StringListAdd_Lua", "", true})
