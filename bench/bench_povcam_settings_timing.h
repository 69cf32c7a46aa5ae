#pragma once
// Shared by the povcam frame benchmarks: a frame that finds its settings file
// already holding the record (it reads it and writes nothing) timed against the
// same frame when the file must be rewritten, as every frame did when the
// record was written back unconditionally. Before each rewriting frame the file
// is cut one byte short (untimed), so that frame reads it and writes it whole.
// The two alternate in each iteration; the benchmark's own time is the plain
// frame's (manual time). Counters:
//   frame_us / rewrite_us    minimum per frame, in microseconds,
//   frame_med / rewrite_med  median per frame,
//   x_faster                 rewrite_med / frame_med: a rewrite's cost is
//                            mostly the file system's, which varies from one
//                            write to the next far more than the frame's own
//                            work, so its typical (median) cost is compared,
//                            not its rare best; x_faster_min compares minima,
//   target, met              the least speed-up wanted, 1 when x_faster reaches it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace povcam::bench {

inline double medianOf(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

template <typename RunFrame>
void frameAgainstRewritingFrame(benchmark::State& state, const std::filesystem::path& settingsFile, double target,
                                RunFrame runFrame) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> plain;
  std::vector<double> rewriting;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    runFrame();
    const auto t1 = Clock::now();
    std::filesystem::resize_file(settingsFile, std::filesystem::file_size(settingsFile) - 1);
    const auto t2 = Clock::now();
    runFrame();
    const auto t3 = Clock::now();
    plain.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    rewriting.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
    state.SetIterationTime(plain.back() * 1e-6);
  }
  if (plain.empty()) return;
  const double frameMin = *std::min_element(plain.begin(), plain.end());
  const double rewriteMin = *std::min_element(rewriting.begin(), rewriting.end());
  state.counters["frame_us"] = frameMin;
  state.counters["rewrite_us"] = rewriteMin;
  const double frameMedian = medianOf(plain);
  const double rewriteMedian = medianOf(rewriting);
  state.counters["frame_med"] = frameMedian;
  state.counters["rewrite_med"] = rewriteMedian;
  state.counters["x_faster"] = rewriteMedian / frameMedian;
  state.counters["x_faster_min"] = rewriteMin / frameMin;
  state.counters["target"] = target;
  state.counters["met"] = rewriteMedian / frameMedian >= target ? 1 : 0;
}

}  // namespace povcam::bench
