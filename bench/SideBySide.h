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
// iteration, else the name of a counter); Cpu adds the ratio of the CPU times, for work that runs in this
// process alone.
struct TPair {
  TPair(std::string ours, std::string floor, std::string counter = {}, bool cpu = false)
      : Ours(std::move(ours)), Floor(std::move(floor)), Counter(std::move(counter)), Cpu(cpu) {}
  std::string Ours;
  std::string Floor;
  std::string Counter;
  bool Cpu = false;
};

class TSideBySideReporter : public benchmark::ConsoleReporter {
 public:
  explicit TSideBySideReporter(std::vector<TPair> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median, reported after the runs, stands for them.
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
      const benchmark::BenchmarkName& id = run.run_name;  // "BM_Name", or "BM_Name/arg" for one argument
      const std::string name = id.args.empty() ? id.function_name : id.function_name + "/" + id.args;
      values_[{name, ""}] = run.GetAdjustedRealTime();
      values_[{name, " cpu"}] = run.GetAdjustedCPUTime();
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
      if (p.Counter.empty() && p.Cpu) {
        auto oursCpu = values_.find({p.Ours, " cpu"});
        auto floorCpu = values_.find({p.Floor, " cpu"});
        if (floorCpu->second > 0) what = " (CPU time " + Ratio(oursCpu->second / floorCpu->second) + ")";
      }
      std::printf("%-44s %-44s %s%s\n", p.Ours.c_str(), p.Floor.c_str(), Ratio(ours->second / floor->second).c_str(),
                  what.c_str());
    }
    std::fflush(stdout);
  }

 private:
  static std::string Ratio(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", value);
    return text;
  }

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
