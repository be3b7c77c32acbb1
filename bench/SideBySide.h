// Our code beside its floor in one binary: the console table as usual, then one line per pair with the
// ratio of our time (or counter) to the floor's. A program that includes this defines its main with
// QZ_BENCH_SIDE_BY_SIDE_MAIN.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qz::bench {

// One comparison: our benchmark function, the floor's, and what is compared ("" for the real time per
// iteration, else the name of a counter).
struct TPair {
  std::string Ours;
  std::string Floor;
  std::string Counter;
};

class TSideBySideReporter : public benchmark::ConsoleReporter {
 public:
  explicit TSideBySideReporter(std::vector<TPair> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string& name = run.run_name.function_name;
      values_[{name, ""}] = run.GetAdjustedRealTime();
      for (const auto& [counter, value] : run.counters) values_[{name, counter}] = value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %-44s %s\n", "ours", "floor", "ours/floor");
    for (const TPair& p : pairs_) {
      auto ours = values_.find({p.Ours, p.Counter});
      auto floor = values_.find({p.Floor, p.Counter});
      if (ours == values_.end() || floor == values_.end() || floor->second == 0) continue;
      std::string what = p.Counter.empty() ? "" : " [" + p.Counter + "]";
      std::printf("%-44s %-44s %.2fx%s\n", p.Ours.c_str(), p.Floor.c_str(), ours->second / floor->second,
                  what.c_str());
    }
    std::fflush(stdout);
  }

 private:
  std::vector<TPair> pairs_;
  std::map<std::pair<std::string, std::string>, double> values_;
};

inline int RunSideBySide(int argc, char** argv, std::vector<TPair> pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TSideBySideReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qz::bench

#define QZ_BENCH_SIDE_BY_SIDE_MAIN(...) \
  int main(int argc, char** argv) { return qz::bench::RunSideBySide(argc, argv, {__VA_ARGS__}); }
