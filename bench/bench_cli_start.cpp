// Start of torq-cli for a command that draws nothing (`detect` in a demo San
// Andreas folder) against the floor: a plain C++ program linked to zlib
// (bench/floor/plain_program.cpp). Each iteration starts both, one after the
// other, and waits for them; the benchmark's own time is torq-cli's (manual
// time). Counters:
//   cli_ms / floor_ms  minimum per start, in milliseconds (the machine is
//                      shared: the minimum is the least disturbed run),
//   cli_med / floor_med the medians,
//   x_floor            cli_ms / floor_ms,
//   cli_rss_mb / floor_rss_mb  peak resident memory of one start (a start
//                      of its own, traced),
//   target             the largest multiple of the floor allowed (1.5),
//   rss_target_mb      the most memory torq-cli may take (10),
//   met                1 when both hold.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "torq/core/file_io.h"
#include "torq/gamedata/gamefolder.h"
#include "torq/testsupport/game_fixture.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts the program with its output to /dev/null and waits for it; the
// time from the start to its end in milliseconds.
double run_program(std::vector<std::string> words) {
  const std::vector<char*> argv = argv_of(words);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("cannot start " + words[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(words[0] + " failed");
  const std::chrono::duration<double, std::milli> took = Clock::now() - t0;
  return took.count();
}

// The most memory the program had resident, in MB: VmHWM of its process
// read while it is stopped at its exit (traced, so that its memory still
// exists). The peak the kernel reports after a wait would also count the
// memory of the process it was started from.
double peak_resident_mb(std::vector<std::string> words) {
  const std::vector<char*> argv = argv_of(words);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);  // stopped after the exec
  if (!WIFSTOPPED(status)) throw std::runtime_error("cannot start " + words[0]);
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  waitpid(pid, &status, 0);  // stopped at its exit
  double kb = -1;
  std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(proc, line);) {
    if (line.rfind("VmHWM:", 0) == 0) kb = std::stod(line.substr(6));
  }
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  waitpid(pid, &status, 0);
  if (kb < 0) throw std::runtime_error("cannot read the memory of " + words[0]);
  return kb / 1024.0;
}

double median(std::vector<double> v) {
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

void BM_CliDetect(benchmark::State& state) {
  torq::TempDir game("bench-cli");
  torq::testsupport::write_game_folder(game.path(), torq::kSanAndreas);
  const std::vector<std::string> cli{TORQ_CLI_PATH, "--game", game.path().string(), "detect"};
  const std::vector<std::string> floor{TORQ_FLOOR_PROGRAM, "sa"};
  std::vector<double> cli_ms, floor_ms;
  double cli_rss = 0, floor_rss = 0;
  try {
    for (auto _ : state) {
      floor_ms.push_back(run_program(floor));
      cli_ms.push_back(run_program(cli));
      state.SetIterationTime(cli_ms.back() * 1e-3);
    }
    cli_rss = peak_resident_mb(cli);
    floor_rss = peak_resident_mb(floor);
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  constexpr double kTarget = 1.5;
  constexpr double kRssTargetMb = 10;
  const double cli_min = *std::min_element(cli_ms.begin(), cli_ms.end());
  const double floor_min = *std::min_element(floor_ms.begin(), floor_ms.end());
  state.counters["cli_ms"] = cli_min;
  state.counters["floor_ms"] = floor_min;
  state.counters["cli_med"] = median(cli_ms);
  state.counters["floor_med"] = median(floor_ms);
  state.counters["x_floor"] = cli_min / floor_min;
  state.counters["cli_rss_mb"] = cli_rss;
  state.counters["floor_rss_mb"] = floor_rss;
  state.counters["target"] = kTarget;
  state.counters["rss_target_mb"] = kRssTargetMb;
  state.counters["met"] = cli_min / floor_min <= kTarget && cli_rss < kRssTargetMb ? 1 : 0;
}
// At least 20 starts of each, however short the run.
BENCHMARK(BM_CliDetect)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
