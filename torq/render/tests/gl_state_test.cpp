// The GL state after start-up, what the probe finds, the per-material
// texture units, the built-in textures and the texture upload, checked by
// asking the GL itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "render_fixture.h"
#include "torq/render/builtin_textures.h"
#include "torq/testsupport/txd_fixture.h"

namespace torq::render::test {
namespace {

using namespace testsupport;

// Thin reader over the glGet calls of the renderer's function table. It holds a reference, so it
// must not outlive the GlFunctions it was built from. Each getter zero-fills its result, so a
// query the GL leaves untouched reads as 0. The two texture getters read whatever is bound to
// GL_TEXTURE_2D on the active unit, so callers bind first.
struct GlQuery {
  const GlFunctions& gl;
  std::array<float, 4> floats(GLenum what) const {
    std::array<float, 4> v{};
    gl.glGetFloatv(what, v.data());
    return v;
  }
  GLint integer(GLenum what) const {
    GLint v = 0;
    gl.glGetIntegerv(what, &v);
    return v;
  }
  bool enabled(GLenum cap) const { return gl.glIsEnabled(cap) == GL_TRUE; }
  GLint level_parameter(GLint level, GLenum what) const {
    GLint v = 0;
    gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
    return v;
  }
  GLint texture_parameter(GLenum what) const {
    GLint v = 0;
    gl.glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
    return v;
  }
};

using F4 = std::array<float, 4>;

TEST(GlState, StartUpStateIsTheViewersFixedState) {
  Headless h(8, 8);
  const GlFunctions& gl = h.renderer.gl();
  const GlQuery q{gl};
  // The start-up state is compared value by value. Colour material covers both faces, so glColor
  // drives ambient and diffuse together.
  EXPECT_EQ(q.floats(GL_COLOR_CLEAR_VALUE), (F4{0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_EQ(q.integer(GL_SHADE_MODEL), GL_SMOOTH);
  EXPECT_EQ(q.integer(GL_DEPTH_FUNC), GL_LESS);
  EXPECT_EQ(q.integer(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
  for (GLenum cap : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL})
    EXPECT_TRUE(q.enabled(cap)) << cap;
  EXPECT_EQ(q.integer(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK);
  EXPECT_EQ(q.integer(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT_AND_DIFFUSE);
  F4 v{};
  gl.glGetLightfv(GL_LIGHT0, GL_AMBIENT, v.data());
  // The ambient alpha of 0 is checked as the renderer sets it, not the GL default.
  EXPECT_EQ(v, (F4{1, 1, 1, 0}));
  // Set with the identity modelview: a directional light from above.
  gl.glGetLightfv(GL_LIGHT0, GL_POSITION, v.data());
  EXPECT_EQ(v, (F4{0, 10, 1, 0}));
  gl.glGetMaterialfv(GL_FRONT, GL_SPECULAR, v.data());
  EXPECT_EQ(v, (F4{1, 1, 1, 1}));
  // Specular is read from the front face and shininess from the back, so both faces must carry the
  // material values.
  gl.glGetMaterialfv(GL_BACK, GL_SHININESS, v.data());
  EXPECT_EQ(v[0], 30.0f);
}

// Compared with what the headless driver reports. At least four texture units are required because
// the material test below reads units 0 to 3.
TEST(GlState, ProbeFindsWhatLlvmpipeOffers) {
  Headless h(8, 8);
  const GlCapabilities& caps = h.renderer.caps();
  EXPECT_TRUE(caps.combine);
  EXPECT_TRUE(caps.compressed_upload);
  EXPECT_TRUE(caps.multitexture);
  EXPECT_GE(caps.texture_units, 4);
  EXPECT_TRUE(caps.buffer_objects);
  EXPECT_TRUE(caps.framebuffers);
  EXPECT_GE(caps.max_modelview_depth, 32);
}

TEST(GlState, ExtensionNamesMatchWhole) {
  GlCapabilities caps;
  caps.extensions = "GL_ARB_multitexture GL_EXT_texture_env_combine4 GL_EXT_bgra";
  struct Case {
    const char* name;
    bool found;
  };
  // has_extension must match whole space-separated tokens. "GL_EXT_texture_env_combine" is a
  // prefix of a listed name and "texture_env_combine4" a suffix of one, so both must be rejected.
  for (const Case c :
       {Case{"GL_ARB_multitexture", true}, Case{"GL_EXT_bgra", true}, Case{"GL_EXT_texture_env_combine", false},
        Case{"GL_ARB_multi", false}, Case{"texture_env_combine4", false}})
    EXPECT_EQ(caps.has_extension(c.name), c.found) << c.name;
}

// Texture units after one call, read back from the GL.
struct UnitState {
  // Each array is indexed by texture unit, 0 to 3.
  GLint bound[4];
  bool textured[4];
  bool gen_s[4];
  bool gen_t[4];
  bool lighting;
  GLint active;
};

// Records which unit is active, then switches through units 0 to 3 to read each unit's binding and
// enables. Finally it restores the recorded unit, so reading does not itself change which unit the
// next check sees.
UnitState read_units(GlState& state) {
  const GlFunctions& gl = state.gl();
  const GlQuery q{gl};
  UnitState u{};
  // GL_ACTIVE_TEXTURE returns GL_TEXTURE0 plus the index, so GL_TEXTURE2 gives 2 here.
  u.active = q.integer(GL_ACTIVE_TEXTURE) - GL_TEXTURE0;
  for (int i = 0; i < 4; ++i) {
    state.active_texture(i);
    u.bound[i] = q.integer(GL_TEXTURE_BINDING_2D);
    u.textured[i] = q.enabled(GL_TEXTURE_2D);
    u.gen_s[i] = q.enabled(GL_TEXTURE_GEN_S);
    u.gen_t[i] = q.enabled(GL_TEXTURE_GEN_T);
  }
  state.active_texture(u.active);
  u.lighting = q.enabled(GL_LIGHTING);
  return u;
}

TEST(GlState, MaterialTexturesGoToTheirUnits) {
  Headless h(8, 8);
  GlState& state = h.renderer.gl_state();
  const BuiltinTextureNames& builtins = h.renderer.builtins();
  const GlFunctions& gl = h.renderer.gl();
  GLuint t[4];
  // Four real texture names, so each expected binding differs from 0 and from the built-in
  // textures.
  gl.glGenTextures(4, t);
  const GLuint base = t[0], lights_on = t[1], reflection = t[2], specular = t[3];

  MaterialTextures body;
  body.has_name = true;
  body.base = base;
  body.base_lights_on = lights_on;
  // Each material variant is a copy of body with one or two fields changed, so a case differs from
  // "plain body" in a single respect.
  MaterialTextures chrome = body;
  chrome.has_reflection = true;
  chrome.reflection_found = true;
  chrome.reflection = reflection;
  chrome.reflection_name_size = 20;
  MaterialTextures chrome16 = chrome;
  chrome16.reflection_name_size = 16;
  MaterialTextures shiny = body;
  shiny.specular_found = true;
  shiny.specular = specular;
  MaterialTextures plate = body;
  plate.plate = true;
  MaterialTextures unnamed;

  // sa is the base option set: game_kind 2, reflections on, vehicle dictionary present. Every set
  // below copies it and changes one field.
  MaterialOptions sa;
  sa.game_kind = 2;
  sa.box_reflections = true;
  sa.vehicle_txd_exists = true;
  MaterialOptions lights = sa;
  lights.btn_lights = true;
  MaterialOptions vc = sa;
  vc.game_kind = 1;
  MaterialOptions uv2 = sa;
  uv2.uvmap2 = true;
  MaterialOptions uv2_plain = uv2;
  uv2_plain.owntex = false;
  MaterialOptions no_reflections = sa;
  no_reflections.box_reflections = false;
  MaterialOptions no_vehicle = sa;
  no_vehicle.vehicle_txd_exists = false;

  struct Case {
    const char* what;
    const MaterialTextures& material;
    const MaterialOptions& options;
    GLint unit0;
    GLint unit1;  // bound and enabled on unit 1, 0 for disabled
    GLint unit3;  // the same for unit 3
  };
  // Unit 0 gets base, or base_lights_on when btn_lights is set, or 0 without a name. Unit 1 gets a
  // reflection only for game_kind 2 with box_reflections on. A name size of 20 gives the
  // reflection itself; 16 needs uvmap2, and then gives builtins.envmap_tex unless owntex is off.
  // Unit 3 gets the specular map only when the vehicle dictionary exists.
  const Case cases[] = {
      {"plain body", body, sa, GLint(base), 0, 0},
      {"lights texture on", body, lights, GLint(lights_on), 0, 0},
      {"no texture name", unnamed, lights, 0, 0, 0},
      {"reflection, name of 20", chrome, sa, GLint(base), GLint(reflection), 0},
      {"not on Vice City models", chrome, vc, GLint(base), 0, 0},
      {"reflection, name of 16 without UV map 2", chrome16, sa, GLint(base), 0, 0},
      {"name of 16 with UV map 2: the better texture", chrome16, uv2, GLint(base), GLint(builtins.envmap_tex), 0},
      {"name of 16 with UV map 2, own texture off", chrome16, uv2_plain, GLint(base), GLint(reflection), 0},
      {"reflections off", chrome, no_reflections, GLint(base), 0, 0},
      {"specular map", shiny, sa, GLint(base), 0, GLint(specular)},
      {"specular without the vehicle dictionary", shiny, no_vehicle, GLint(base), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start every case from units 1 to 3 switched off.
    for (int i = 1; i < 4; ++i) {
      state.active_texture(i);
      gl.glDisable(GL_TEXTURE_2D);
      gl.glDisable(GL_TEXTURE_GEN_S);
      gl.glDisable(GL_TEXTURE_GEN_T);
    }
    state.active_texture(0);
    gl.glEnable(GL_LIGHTING);
    state.bindmaterialtextures(c.material, c.options, builtins);
    const UnitState u = read_units(state);
    // bindmaterialtextures must finish with unit 0 active, whatever units it used.
    EXPECT_EQ(u.active, 0);
    EXPECT_EQ(u.bound[0], c.unit0);
    EXPECT_EQ(u.textured[1], c.unit1 != 0);
    if (c.unit1) {
      EXPECT_EQ(u.bound[1], c.unit1);
      // The reflection unit needs at least S generation, while the specular unit needs both S and
      // T.
      EXPECT_TRUE(u.gen_s[1]);
    }
    EXPECT_EQ(u.textured[3], c.unit3 != 0);
    if (c.unit3) {
      EXPECT_EQ(u.bound[3], c.unit3);
      EXPECT_TRUE(u.gen_s[3] && u.gen_t[3]);
    }
    // Unit 2 is never enabled by any of these materials.
    EXPECT_FALSE(u.textured[2]);
  }

  // A number plate binds plate_tex and leaves the other units as they were.
  state.bindmaterialtextures(shiny, sa, builtins);
  state.bindmaterialtextures(plate, sa, builtins);
  const UnitState after_plate = read_units(state);
  EXPECT_EQ(after_plate.bound[0], GLint(builtins.plate_tex));
  EXPECT_TRUE(after_plate.textured[3]);
  EXPECT_EQ(after_plate.bound[3], GLint(specular));
  gl.glDeleteTextures(4, t);
}

TEST(GlState, MaterialsLookTheirTexturesUpOncePerSelection) {
  const auto active_bytes = write_txd({txd_rgba32("Body", 9, 2, 2, false), txd_rgba32("carplate", 9, 2, 2, false),
                                       txd_rgba32("vehiclelights128", 9, 2, 2, false)});
  const auto vehicle_bytes =
      write_txd({txd_rgba32("vehiclelightson128", 9, 2, 2, false), txd_rgba32("vehicleenvmap128", 9, 2, 2, false),
                 txd_rgba32("vehiclespecdot64", 9, 2, 2, false), txd_rgba32("body", 9, 2, 2, false)});
  const TextureDictionary active_txd(active_bytes, "car.txd");
  const TextureDictionary vehicle_txd(vehicle_bytes, "vehicle.txd");
  // Plain numbers, never created in the GL: each stands for the object of the dictionary entry at
  // the same index.
  const std::vector<std::uint32_t> active_objects = {11, 12, 13};
  const std::vector<std::uint32_t> vehicle_objects = {21, 22, 23, 24};
  // Whether each texture can lower alpha, as the upload judged it.
  const std::vector<std::uint8_t> active_opaque = {1, 1, 0};
  const std::vector<std::uint8_t> vehicle_opaque = {1, 1, 1, 1};
  const TextureLookup active{&active_txd, active_objects, active_opaque};
  const TextureLookup vehicle{&vehicle_txd, vehicle_objects, vehicle_opaque};
  const TextureLookup none;

  TDFFTexture lights;
  lights.name = "VehicleLights128";
  TDFFTexture plate;
  plate.name = "CARPLATE";
  TDFFTexture chrome;
  chrome.name = "missing";
  chrome.reflection_name = "vehicleenvmap128";
  chrome.reflection_name_size = 20;
  chrome.specular_name = "vehiclespecdot64";

  // Lookup ignores case: "VehicleLights128" finds the third active entry, so base is 13. Its
  // opaque flag is 0, so base_opaque is false.
  const MaterialTextures l = resolve_material_textures(lights, active, vehicle);
  EXPECT_TRUE(l.has_name);
  EXPECT_FALSE(l.plate);
  EXPECT_EQ(l.base, 13u);
  EXPECT_EQ(l.base_lights_on, 21u);  // found in the vehicle dictionary
  EXPECT_FALSE(l.base_opaque);
  EXPECT_TRUE(l.base_lights_on_opaque);

  // The upper-case name alone is enough to mark the material as a number plate.
  const MaterialTextures p = resolve_material_textures(plate, active, vehicle);
  EXPECT_TRUE(p.plate);

  // The base name is in neither dictionary, so base is 0 while has_name stays true.
  // "vehicleenvmap128" is the vehicle dictionary's second entry (22) and "vehiclespecdot64" its
  // third (23). reflection_name_size is carried through unchanged.
  const MaterialTextures c = resolve_material_textures(chrome, active, vehicle);
  EXPECT_TRUE(c.has_name);
  EXPECT_EQ(c.base, 0u);
  EXPECT_TRUE(c.reflection_found);
  EXPECT_EQ(c.reflection, 22u);
  EXPECT_EQ(c.reflection_name_size, 20u);
  EXPECT_TRUE(c.specular_found);
  EXPECT_EQ(c.specular, 23u);

  // The active dictionary comes first; without the vehicle dictionary there
  // is no specular map at all.
  TDFFTexture body;
  body.name = "body";
  body.specular_name = "body";
  // "body" is the first active entry, giving 11, although the vehicle dictionary also has one at
  // 24. The specular name exists in the active dictionary, yet with none as the vehicle lookup
  // specular_found stays false.
  const MaterialTextures b = resolve_material_textures(body, active, none);
  EXPECT_EQ(b.base, 11u);
  EXPECT_TRUE(b.base_opaque);
  EXPECT_FALSE(b.specular_found);

  // Without the upload's judgement the decoded texels decide.
  const auto cut_bytes =
      write_txd({txd_rgba32("cut", 9, 1, 1, true, {0, 0, 0, 0}), txd_rgba32("solid", 9, 1, 1, true, {0, 0, 0, 255})});
  const TextureDictionary cut_txd(cut_bytes, "cut.txd");
  const std::vector<std::uint32_t> cut_objects = {31, 32};
  // An empty opaque list makes find_opaque read the texels. "cut" has alpha 0 and "solid" alpha
  // 255; "CUT" again shows that case is ignored.
  const TextureLookup cut{&cut_txd, cut_objects, {}};
  EXPECT_FALSE(cut.find_opaque("CUT"));
  EXPECT_TRUE(cut.find_opaque("solid"));
}

TEST(BuiltinTextures, ArtworkHasTheStatedSizesAndLooks) {
  const auto backdrop = backdrop_artwork();
  // The backdrop is 128 x 128 at four bytes per texel. The checks read byte 0 as blue and byte 2
  // as red.
  ASSERT_EQ(backdrop.size(), 128u * 128u * 4u);
  // Slate blue-grey: blue over green over red, lighter towards the top
  // (rows bottom-up), opaque.
  auto pixel = [&](int x, int row) { return &backdrop[(static_cast<std::size_t>(row) * 128 + x) * 4]; };
  for (int row : {0, 64, 127})
    for (int x : {0, 64, 127}) {
      const std::uint8_t* p = pixel(x, row);
      EXPECT_GT(p[0], p[1]);
      EXPECT_GT(p[1], p[2]);
      EXPECT_EQ(p[3], 255);
    }
  // The top row's first byte must exceed the bottom row's by more than 20.
  EXPECT_GT(pixel(64, 127)[0], pixel(64, 0)[0] + 20);

  const auto plate = plate_artwork();
  ASSERT_EQ(plate.size(), 6144u);
  int brightest = 0, light_grey = 0;
  // The plate artwork is 64 x 32 texels of three bytes in blue, green, red order: 6144 bytes.
  for (std::size_t i = 0; i < plate.size(); i += 3) {
    const int b = plate[i], g = plate[i + 1], r = plate[i + 2];
    brightest = std::max(brightest, g);
    if (std::abs(b - g) <= 8 && std::abs(r - g) <= 8 && g >= 150) ++light_grey;
  }
  // More than 1536 of the 2048 texels must be light grey: red and blue within 8 of green, and
  // green at least 150.
  EXPECT_GT(light_grey, 64 * 32 * 3 / 4);
  EXPECT_GT(brightest, 235);  // the highlight

  const auto envmap = envmap_artwork();
  ASSERT_EQ(envmap.size(), 64u * 64u * 4u);
  // Only the first byte of each four-byte envmap texel is read.
  auto grey = [&](int x, int row) { return envmap[(static_cast<std::size_t>(row) * 64 + x) * 4]; };
  EXPECT_GT(grey(32, 36), 200);  // the band
  EXPECT_LT(grey(32, 2), 90);    // dark field below
  EXPECT_LT(grey(32, 62), 130);  // and above
}

TEST(BuiltinTextures, UploadedWithTheirFormats) {
  Headless h(8, 8);
  const GlFunctions& gl = h.renderer.gl();
  const GlQuery q{gl};
  const BuiltinTextureNames& t = h.renderer.builtins();
  // Three components (red, green, blue) or one (luminance), no alpha.
  struct Case {
    const char* what;
    GLuint name;
    GLint width, height, components, wrap;
  };
  for (const Case c :
       {Case{"backdrop", t.backdrop_tex, 128, 128, 3, GL_CLAMP_TO_EDGE},
        Case{"plate", t.plate_tex, 64, 32, 3, GL_REPEAT}, Case{"envmap", t.envmap_tex, 64, 64, 1, GL_REPEAT}}) {
    SCOPED_TRACE(c.what);
    gl.glBindTexture(GL_TEXTURE_2D, c.name);
    EXPECT_EQ(q.level_parameter(0, GL_TEXTURE_WIDTH), c.width);
    EXPECT_EQ(q.level_parameter(0, GL_TEXTURE_HEIGHT), c.height);
    EXPECT_EQ(q.level_parameter(0, GL_TEXTURE_INTERNAL_FORMAT), c.components);
    EXPECT_EQ(q.level_parameter(0, GL_TEXTURE_ALPHA_SIZE), 0);
    EXPECT_EQ(q.level_parameter(0, GL_TEXTURE_RED_SIZE) > 0, c.components == 3);
    EXPECT_EQ(q.level_parameter(0, GL_TEXTURE_LUMINANCE_SIZE) > 0, c.components == 1);
    EXPECT_EQ(q.texture_parameter(GL_TEXTURE_WRAP_S), c.wrap);
    EXPECT_EQ(q.texture_parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  }
  EXPECT_NE(t.backdrop_tex, t.plate_tex);
  EXPECT_NE(t.plate_tex, t.envmap_tex);
}

// The five entries cover compressed (DXT1 with three levels, DXT3), paletted and 32-bit sources.
// objects and opaque must each hold one item per entry, in dictionary order.
TEST(TextureUpload, DictionaryLevelsReachTheGlInTheirFormats) {
  Headless h(8, 8);
  const GlFunctions& gl = h.renderer.gl();
  const GlQuery q{gl};
  const auto bytes = write_txd({txd_d3d9_dxt("dxt1", kFourccDXT1, 4, 4, 3), txd_d3d9_dxt("dxt3", kFourccDXT3, 8, 8),
                                txd_paletted("palette", 8, false, 4, 4), txd_rgba32("opaque", 9, 2, 2, false),
                                txd_rgba32("alpha", 9, 2, 2, true)});
  catalogue::CatalogueState& s = h.state;
  s.selection.current_txd = std::make_unique<TextureDictionary>(bytes, "all.txd");
  s.selection.active_txd = s.selection.current_txd.get();
  h.renderer.selection_changed(s);
  const DictionaryTextures& uploaded = h.renderer.current_textures();
  ASSERT_EQ(uploaded.objects.size(), 5u);
  const TextureLookup d{s.selection.current_txd.get(), uploaded.objects, uploaded.opaque};
  ASSERT_EQ(uploaded.opaque.size(), 5u);
  // Three components: no alpha; DXT3 whose alphas are all 0.
  EXPECT_TRUE(d.find_opaque("opaque"));
  EXPECT_FALSE(d.find_opaque("dxt3"));
  struct Case {
    const char* name;
    GLint internal_format;
    bool compressed;
    int levels;
  };
  // "DXT3" finds the entry named "dxt3" because lookup ignores case. Paletted data arrives as
  // GL_RGBA4; 32-bit entries arrive as 3 or 4 components depending on alpha.
  for (const Case c : {Case{"dxt1", GLint(glenum::kCompressedRgbDxt1), true, 3},
                       Case{"DXT3", GLint(glenum::kCompressedRgbaDxt3), true, 1}, Case{"palette", GL_RGBA4, false, 1},
                       Case{"opaque", 3, false, 1}, Case{"alpha", 4, false, 1}}) {
    SCOPED_TRACE(c.name);
    const auto object = d.find(c.name);
    ASSERT_TRUE(object);
    gl.glBindTexture(GL_TEXTURE_2D, *object);
    EXPECT_EQ(q.level_parameter(0, GL_TEXTURE_INTERNAL_FORMAT), c.internal_format);
    EXPECT_EQ(q.level_parameter(0, GL_TEXTURE_COMPRESSED) != 0, c.compressed);
    // The smallest level of a 4 x 4 texture is 1 x 1, not 0 x 0.
    if (c.levels == 3) {
      EXPECT_EQ(q.level_parameter(2, GL_TEXTURE_WIDTH), 1);
      EXPECT_EQ(q.level_parameter(2, GL_TEXTURE_HEIGHT), 1);
    }
    EXPECT_EQ(q.texture_parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  }
  // A new selection gives the old objects back.
  const GLuint old = uploaded.objects[0];
  s.selection.current_txd.reset();
  s.selection.active_txd = nullptr;
  h.renderer.selection_changed(s);
  EXPECT_TRUE(h.renderer.current_textures().objects.empty());
  gl.glBindTexture(GL_TEXTURE_2D, old);
  EXPECT_EQ(q.level_parameter(0, GL_TEXTURE_WIDTH), 0);  // a fresh, empty object
}

}  // namespace
}  // namespace torq::render::test
