// The GL state of the 3D view: the state set once after the context
// exists (initglstate), what the context offers (probeglextensions), and
// the per-material texture set-up of every split (bindmaterialtextures).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "torq/render/gl_functions.h"

namespace torq::render {

// What the context offers, read once by probeglextensions.
struct GlCapabilities {
  std::string extensions;  // the GL_EXTENSIONS text
  int version_major = 1;
  int version_minor = 0;
  bool combine = false;            // GL_EXT_texture_env_combine
  bool compressed_upload = false;  // glCompressedTexImage2DARB with S3TC data
  bool multitexture = false;       // glActiveTextureARB and glMultiTexCoord2f (GL_ARB_multitexture)
  int texture_units = 1;
  bool buffer_objects = false;  // vertex buffer objects (GL 1.5 or GL_ARB_vertex_buffer_object)
  bool framebuffers = false;    // framebuffer objects (GL 3.0, ARB or EXT framebuffer object)
  bool draw_range = false;      // glDrawRangeElements (GL 1.2 or GL_EXT_draw_range_elements)
  int max_modelview_depth = 32;

  bool has_extension(std::string_view name) const;
};

// The three textures the program draws with besides the dictionaries'.
struct BuiltinTextureNames {
  std::uint32_t backdrop_tex = 0;
  std::uint32_t plate_tex = 0;
  std::uint32_t envmap_tex = 0;
};

// Texture objects of one material, looked up once per selection: the base
// texture (in the active dictionary, then in the vehicle dictionary), the
// reflection texture of its environment-map effect and its specular map.
// 0 / false where a look-up found nothing.
struct MaterialTextures {
  bool has_name = false;  // the material names a texture
  bool plate = false;     // "carpback" or "carplate": drawn with plate_tex
  std::uint32_t base = 0;
  // The same with "Lights texture ON": vehiclelights128 shows vehiclelightson128.
  std::uint32_t base_lights_on = 0;
  // The base texture (either way) has alpha 1 in every texel; true when
  // there is none.
  bool base_opaque = true;
  bool base_lights_on_opaque = true;
  bool has_reflection = false;  // the effect names a reflection texture
  std::uint32_t reflection_name_size = 0;
  bool reflection_found = false;
  std::uint32_t reflection = 0;
  bool specular_found = false;  // only when the vehicle dictionary exists
  std::uint32_t specular = 0;
};

// What bindmaterialtextures reads besides the material: the details
// window's check boxes and the game.
struct MaterialOptions {
  bool btn_lights = false;       // "Lights texture ON"
  bool box_reflections = false;  // "Show reflection maps"
  bool uvmap2 = false;           // "Show UV map #2"
  bool owntex = true;            // "And use better texture"
  int game_kind = -1;
  bool vehicle_txd_exists = false;
};

class GlState {
 public:
  explicit GlState(const GlFunctions& gl) : gl_(gl) {}

  // Lights, material, depth test and the rest of the fixed state, once
  // after the context is made current.
  void initglstate();
  // Reads the extensions text and the entry points the viewer uses.
  void probeglextensions();
  const GlCapabilities& caps() const { return caps_; }

  // Texture units 0 to 3 for one split (unit 0 active on entry and exit).
  void bindmaterialtextures(const MaterialTextures& m, const MaterialOptions& options,
                            const BuiltinTextureNames& builtins);

  // Makes texture unit `unit` active; skipped without multitexturing or
  // when the context has fewer units.
  bool active_texture(int unit);
  // Texture coordinate of a further unit; skipped without multitexturing.
  void multi_texcoord(int unit, float s, float t);

  const GlFunctions& gl() const { return gl_; }

 private:
  void sphere_map(bool s, bool t);
  // Colour combiner of the active unit: `function` of the previous stage
  // (source 0) and this unit's texture (source 1), both by their colour.
  void combine_previous_with_texture(GLenum function);
  const GlFunctions& gl_;
  GlCapabilities caps_;
};

}  // namespace torq::render
