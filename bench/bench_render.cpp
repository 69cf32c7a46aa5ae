// Frames per second of the 3D view drawing the largest corpus vehicle
// (alpha.dff with its dictionary and the generic vehicle dictionary) through
// OSMesa, both ways side by side in one run, each in a context of its own:
// the reference frame (vertex by vertex in immediate mode, every state as
// the frame was first written) and ours (vertex data built once per
// selection, and what keeps the same picture for less work). At 1024 x 768,
// the size of the picture export, and at 64 x 48, where rasterising costs
// little and what is left is the vertex work and the calls. The stage
// benchmarks split a 1024 x 768 frame: the clear alone, then clear and
// backdrop; the rest of a frame is the model. Besides the wall time each
// line gives the CPU time of all the process's threads per frame, the
// rasterising threads included, which a busy machine disturbs less, and
// the part of it spent in llvmpipe's rasterising threads: the pixels of
// the picture, which both ways pay alike. With that many cores, a frame
// cannot take less wall time than that part divided by the core count.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "torq/catalogue/state.h"
#include "torq/core/file_io.h"
#include "torq/formats/dff_reader.h"
#include "torq/formats/txd_reader.h"
#include "torq/render/osmesa_context.h"
#include "torq/render/renderer.h"

namespace {

namespace fs = std::filesystem;
using namespace torq;
using namespace torq::render;

struct AlphaScene {
  OsMesaContext context;
  ModelRenderer renderer{context.loader()};
  catalogue::CatalogueState state;
  ViewerState viewer;
  bool loaded = false;

  AlphaScene(int width, int height) : context(width, height) {
    const fs::path dir = fs::path(TORQ_CORPUS_DIR);
    const fs::path dff = dir / "dff/sa/crmp-vehicles/vehicles.img/alpha.dff";
    const fs::path txd = dir / "txd/sa/crmp-vehicles/vehicles.img/alpha.txd";
    const fs::path vehicle = dir / "txd/sa/star-and-stripes/models/generic/vehicle.txd";
    std::error_code ec;
    if (!fs::exists(dff, ec) || !fs::exists(txd, ec)) return;
    renderer.resize(width, height);
    state.catalogue.game_kind = 2;
    state.selection.colours.primary = 0x002060C0;
    state.selection.colours.secondary = 0x00E0E0E0;
    if (fs::exists(vehicle, ec)) {
      state.catalogue.vehicle_txd = std::make_unique<TextureDictionary>(read_file(vehicle), "vehicle.txd");
      state.catalogue.has_vehicle_txd = true;
    }
    renderer.catalogue_changed(state);
    const auto model = std::make_shared<DffModel>();
    state.selection.current_dff = model;
    model->loadfromfile(dff);
    state.selection.current_txd = std::make_unique<TextureDictionary>(read_file(txd), "alpha.txd");
    state.selection.active_txd = state.selection.current_txd.get();
    renderer.selection_changed(state);
    loaded = true;
  }
};

// One context per size, made once: OSMesa contexts share nothing, and
// making one current again is all a size change needs.
AlphaScene& scene(int width, int height, GeometryPath path) {
  static std::map<std::tuple<int, int, GeometryPath>, std::unique_ptr<AlphaScene>> scenes;
  auto& s = scenes[{width, height, path}];
  if (!s) s = std::make_unique<AlphaScene>(width, height);
  s->context.make_current();
  return *s;
}

// User and system time of every thread of the process so far.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Time llvmpipe's rasterising threads (named "llvmpipe-N") have run so
// far, in nanoseconds from the scheduler's per-thread accounting, finer
// than the clock ticks of getrusage; 0 where there is no such thread or no
// /proc.
double raster_thread_cpu_seconds() {
  std::error_code ec;
  double nanoseconds = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name.rfind("llvmpipe-", 0) != 0) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    double run = 0;
    if (schedstat >> run) nanoseconds += run;
  }
  return nanoseconds / 1e9;
}

// What one benchmark draws: the whole frame, or a stage of it.
enum class Stage {
  frame,     // clear, backdrop, model
  backdrop,  // clear and backdrop: the selection holds no model
  clear,     // clear only: a model is loading
};

// What differs between the two ways; both draw the same picture.
const char* const kReferenceLabel =
    "reference: glBegin/glVertex per vertex, backdrop quad every frame with blending and the alpha and depth tests "
    "left on, blending on for every split";
const char* const kOursLabel =
    "ours: buffer objects built per selection, one glDrawRangeElements per split, backdrop copied 1:1 from a texture "
    "kept per size, blending and alpha test off for splits whose fragments all have alpha 1";

void draw_frames(benchmark::State& st, GeometryPath path, Stage stage) {
  AlphaScene& s = scene(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)), path);
  if (!s.loaded) {
    st.SkipWithError("corpus not found");
    return;
  }
  s.renderer.scene().set_geometry_path(path);
  std::shared_ptr<const DffModel> model;
  if (stage == Stage::backdrop) {
    model = std::move(s.state.selection.current_dff);
    s.state.selection.current_dff = std::make_shared<DffModel>();
    s.renderer.selection_changed(s.state);
  }
  s.state.selection.model_loading = stage == Stage::clear;
  // A frame while a model loads leaves the counters as they were.
  s.viewer.triangle_count = 0;
  // One frame first: the driver compiles its shaders for the state the
  // frame uses, which is not what is measured.
  s.renderer.draw_frame(s.state, s.viewer, 0);
  s.renderer.gl().glFinish();
  const double cpu_before = process_cpu_seconds();
  const double raster_before = raster_thread_cpu_seconds();
  for (auto _ : st) {
    // Show mode turns the car a degree per frame, as in the window.
    s.renderer.draw_frame(s.state, s.viewer, 0);
    s.renderer.gl().glFinish();
  }
  // The rasterising threads' time too, which the benchmark's own CPU time
  // (this thread's) leaves out: the work a frame costs, whatever else the
  // machine is doing.
  st.counters["cpu_ms_all_threads"] =
      benchmark::Counter((process_cpu_seconds() - cpu_before) * 1000.0, benchmark::Counter::kAvgIterations);
  st.counters["raster_cpu_ms"] =
      benchmark::Counter((raster_thread_cpu_seconds() - raster_before) * 1000.0, benchmark::Counter::kAvgIterations);
  st.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
  st.counters["fps"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["triangles"] = s.viewer.triangle_count;
  st.SetLabel(path == GeometryPath::immediate ? kReferenceLabel : kOursLabel);
  s.state.selection.model_loading = false;
  if (model) {
    s.state.selection.current_dff = std::move(model);
    s.renderer.selection_changed(s.state);
  }
}

void BM_AlphaImmediateMode(benchmark::State& st) { draw_frames(st, GeometryPath::immediate, Stage::frame); }
void BM_AlphaVertexDataPerSelection(benchmark::State& st) { draw_frames(st, GeometryPath::cached, Stage::frame); }
void BM_StageBackdropImmediateMode(benchmark::State& st) { draw_frames(st, GeometryPath::immediate, Stage::backdrop); }
void BM_StageBackdropVertexDataPerSelection(benchmark::State& st) {
  draw_frames(st, GeometryPath::cached, Stage::backdrop);
}
void BM_StageClear(benchmark::State& st) { draw_frames(st, GeometryPath::cached, Stage::clear); }

BENCHMARK(BM_AlphaImmediateMode)->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlphaVertexDataPerSelection)->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlphaImmediateMode)->Args({64, 48})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlphaVertexDataPerSelection)->Args({64, 48})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageClear)->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageBackdropImmediateMode)->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageBackdropVertexDataPerSelection)->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
