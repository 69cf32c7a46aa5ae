// What the drawing needs of one model, taken once per selection: the frame
// hierarchy of clump 0 with lower-cased names, children and geometry, each
// geometry's vertex data (in buffer objects when the context has them) and
// each material's texture objects.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "torq/formats/dff_reader.h"
#include "torq/render/gl_state.h"
#include "torq/render/mesh.h"
#include "torq/render/texture_sets.h"

namespace torq::render {

struct FrameNode {
  std::string name;  // lower-cased
  std::int32_t parent = -1;
  std::vector<std::int32_t> children;  // frame order
  // Geometry of the last atomic on this frame; -1 for none. Values below
  // -1 (a damaged atomic) make drawing the frame an error.
  std::int32_t geometry = -1;
  std::array<float, 16> matrix{};
  std::array<float, 3> position{};
};

struct GeometryDraw {
  GeometryMesh mesh;
  std::vector<TDFFColour> material_colours;
  std::vector<MaterialTextures> material_textures;
  std::uint32_t vertex_buffer = 0;  // 0: client-side arrays
  std::uint32_t index_buffer = 0;
};

// Holds copies only: the model it was built from may go away.
struct ModelCache {
  std::vector<FrameNode> frames;
  std::vector<GeometryDraw> geometries;
  std::int32_t root = -1;  // first frame without a parent

  bool empty() const { return frames.empty(); }
  // The first frame with that lower-cased name, or -1.
  std::int32_t find_frame(std::string_view lower_name) const;
};

// Texture objects of one material: the base texture in `active`, then in
// `vehicle`; the reflection and specular maps likewise.
MaterialTextures resolve_material_textures(const TDFFTexture& texture, const TextureLookup& active,
                                           const TextureLookup& vehicle);

// Frames, meshes, material colours and texture objects of clump 0 (no GL
// calls).
ModelCache build_model_cache(const DffModel* model, const TextureLookup& active, const TextureLookup& vehicle);

// Buffer objects for every geometry (skipped when the context has none),
// and their release. The context must be current.
void upload_buffers(const GlState& state, ModelCache& cache);
void release_buffers(const GlState& state, ModelCache& cache);

}  // namespace torq::render
