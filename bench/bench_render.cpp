// Frames per second of the 3D view drawing the largest corpus vehicle
// (alpha.dff with its dictionary and the generic vehicle dictionary) through
// OSMesa: vertex by vertex in immediate mode, and from the vertex data
// built once per selection, side by side in one run. At 1024 x 768, the
// size of the picture export, and at 64 x 48, where rasterising costs
// little and what is left is the vertex work and the calls.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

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
  catalogue::TorqState state;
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
    state.game_kind = 2;
    state.primary_colour = 0x002060C0;
    state.secondary_colour = 0x00E0E0E0;
    if (fs::exists(vehicle, ec)) {
      state.vehicle_txd = std::make_unique<TGTATxd>(read_file(vehicle), "vehicle.txd");
      state.has_vehicle_txd = true;
    }
    renderer.catalogue_changed(state);
    state.current_dff = std::make_unique<TDffLoader>();
    state.current_dff->loadfromfile(dff);
    state.current_txd = std::make_unique<TGTATxd>(read_file(txd), "alpha.txd");
    state.active_txd = state.current_txd.get();
    renderer.selection_changed(state);
    loaded = true;
  }
};

// One context per size, made once: OSMesa contexts share nothing, and
// making one current again is all a size change needs.
AlphaScene& scene(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<AlphaScene>> scenes;
  auto& s = scenes[{width, height}];
  if (!s) s = std::make_unique<AlphaScene>(width, height);
  s->context.make_current();
  return *s;
}

void draw_frames(benchmark::State& st, GeometryPath path) {
  AlphaScene& s = scene(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  if (!s.loaded) {
    st.SkipWithError("corpus not found");
    return;
  }
  s.renderer.scene().set_geometry_path(path);
  // One frame first: the driver compiles its shaders for the state the
  // frame uses, which is not what is measured.
  s.renderer.draw_frame(s.state, s.viewer, 0);
  s.renderer.gl().glFinish();
  for (auto _ : st) {
    // Show mode turns the car a degree per frame, as in the window.
    s.renderer.draw_frame(s.state, s.viewer, 0);
    s.renderer.gl().glFinish();
  }
  st.counters["fps"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["triangles"] = s.viewer.triangle_count;
}

void BM_AlphaImmediateMode(benchmark::State& st) { draw_frames(st, GeometryPath::immediate); }
void BM_AlphaVertexDataPerSelection(benchmark::State& st) { draw_frames(st, GeometryPath::cached); }

BENCHMARK(BM_AlphaImmediateMode)->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlphaVertexDataPerSelection)->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlphaImmediateMode)->Args({64, 48})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlphaVertexDataPerSelection)->Args({64, 48})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
