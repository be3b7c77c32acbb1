// Reading and writing a settings file of 10,000 lines.
#include "foundation/UFastIniFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// 100 sections of 96 keys with comments and blank lines between them.
std::string IniText() {
  std::string text;
  // Section s makes 99 lines: a comment, the header, 96 keys and a blank line. The values are s *
  // 1000 + k, so key 5 of section 2 holds 2005 and no two keys share a value.
  for (int s = 0; s < 100; ++s) {
    text += "; section " + std::to_string(s) + "\r\n[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 96; ++k)
      text += "Form" + std::to_string(k) + ".Width = " + std::to_string(s * 1000 + k) + " ; px\r\n";
    text += "\r\n";
  }
  return text;
}

std::string FileName() {
  // The static's initializer runs on the first call only, so the benchmarks of one run share the
  // file, and what one of them saves is what the next one loads.
  static const std::string name = [] {
    std::string n = (std::filesystem::temp_directory_path() / "qz_bench_ini.ini").string();
    // Binary mode keeps the \r\n as written; the temporary stream closes at the end of this
    // statement, before a reader can open the file.
    std::ofstream(n, std::ios::binary) << IniText();
    return n;
  }();
  return name;
}

void BM_IniLoadAndReadEveryKey(benchmark::State& state) {
  const std::string name = FileName();
  for (auto _ : state) {
    qz::TFastIniFile ini(name);
    for (int s = 0; s < 100; ++s) {
      std::string section = "Section" + std::to_string(s);
      // Building the key names counts in the measured time.
      for (int k = 0; k < 96; ++k)
        benchmark::DoNotOptimize(ini.ReadInteger(section, "Form" + std::to_string(k) + ".Width", 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * 9600);
}
BENCHMARK(BM_IniLoadAndReadEveryKey)->Unit(benchmark::kMillisecond);

void BM_IniLoadChangeOneKeyAndSave(benchmark::State& state) {
  const std::string name = FileName();
  int n = 0;
  for (auto _ : state) {
    qz::TFastIniFile ini(name);
    // The counter makes the value differ from the one saved in the preceding iteration.
    ini.WriteInteger("Section50", "Form42.Width", ++n);
    ini.UpdateFile();
  }
}
BENCHMARK(BM_IniLoadChangeOneKeyAndSave)->Unit(benchmark::kMillisecond);

void BM_IniWriteEveryKeyAndSave(benchmark::State& state) {
  const std::string name = FileName();
  int n = 0;
  for (auto _ : state) {
    qz::TFastIniFile ini(name);
    ++n;
    for (int s = 0; s < 100; ++s) {
      std::string section = "Section" + std::to_string(s);
      // Key 5 gets 6 in the first iteration and 7 in the second, so the values change between
      // iterations.
      for (int k = 0; k < 96; ++k) ini.WriteInteger(section, "Form" + std::to_string(k) + ".Width", n + k);
    }
    ini.UpdateFile();
  }
  state.SetItemsProcessed(state.iterations() * 9600);
}
BENCHMARK(BM_IniWriteEveryKeyAndSave)->Unit(benchmark::kMillisecond);

}  // namespace
