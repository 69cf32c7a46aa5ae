/*
 * Wraps a GlFunctions table. initglstate sets the fixed-function state once. probeglextensions
 * fills GlCapabilities from the version string, the extension text and which optional pointers
 * resolved. The texture helpers check those capabilities before touching any unit beyond 0.
 * bindmaterialtextures relies on probeglextensions having run, since with default capabilities it
 * only binds unit 0. It sets the base texture on unit 0, the reflection on unit 1 and the specular
 * map on unit 3, and each path that switches units ends by making unit 0 active again.
 */
#include "torq/render/gl_state.h"

#include <cstdio>

namespace torq::render {

bool GlCapabilities::has_extension(std::string_view name) const {
  // Whole names only: one extension's name may begin another's.
  std::size_t pos = 0;
  // Example: searching "GL_EXT_texture" in "GL_EXT_texture_env_combine GL_EXT_texture", the hit at
  // 0 fails the end check because '_' follows. The search resumes past it and the second hit,
  // preceded by a space and at the end, matches.
  while ((pos = extensions.find(name, pos)) != std::string::npos) {
    const std::size_t end = pos + name.size();
    const bool starts = pos == 0 || extensions[pos - 1] == ' ';
    const bool ends = end == extensions.size() || extensions[end] == ' ';
    if (starts && ends) return true;
    pos = end;
  }
  return false;
}

void GlState::initglstate() {
  const GLfloat light_ambient[] = {1.0f, 1.0f, 1.0f, 0.0f};
  // A w of 0 makes light 0 directional, shining along (0, 10, 1), rather than a point light.
  const GLfloat light_position[] = {0.0f, 10.0f, 1.0f, 0.0f};
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  gl_.glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  gl_.glShadeModel(GL_SMOOTH);
  gl_.glClearDepth(1.0);
  gl_.glEnable(GL_DEPTH_TEST);
  gl_.glEnable(GL_TEXTURE_2D);
  gl_.glDepthFunc(GL_LESS);
  gl_.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  gl_.glEnable(GL_LIGHTING);
  gl_.glEnable(GL_LIGHT0);
  gl_.glLightfv(GL_LIGHT0, GL_AMBIENT, light_ambient);
  gl_.glLightfv(GL_LIGHT0, GL_POSITION, light_position);
  gl_.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  gl_.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
  gl_.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 30.0f);
  // From here glColor sets ambient and diffuse per vertex, while the specular and shininess set
  // above stay fixed.
  gl_.glEnable(GL_COLOR_MATERIAL);
  gl_.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
}

void GlState::probeglextensions() {
  // Resetting first means a second probe starts from the defaults, not from the previous context's
  // results.
  caps_ = GlCapabilities{};
  if (const auto* text = gl_.glGetString(GL_EXTENSIONS)) caps_.extensions = reinterpret_cast<const char*>(text);
  if (const auto* version = gl_.glGetString(GL_VERSION))
    std::sscanf(reinterpret_cast<const char*>(version), "%d.%d", &caps_.version_major, &caps_.version_minor);
  // Example: version 2.1 passes at_least(1, 5); version 1.4 does not.
  const auto at_least = [this](int major, int minor) {
    return caps_.version_major > major || (caps_.version_major == major && caps_.version_minor >= minor);
  };
  caps_.combine = caps_.has_extension("GL_EXT_texture_env_combine");
  // Some loaders hand out a stub for every name, so an entry point counts
  // only together with the extension that promises it.
  caps_.compressed_upload = gl_.glCompressedTexImage2DARB != nullptr &&
                            (at_least(1, 3) || caps_.has_extension("GL_ARB_texture_compression")) &&
                            caps_.has_extension("GL_EXT_texture_compression_s3tc");
  caps_.multitexture = caps_.has_extension("GL_ARB_multitexture") && gl_.glActiveTextureARB != nullptr &&
                       gl_.glMultiTexCoord2f != nullptr;
  if (caps_.multitexture) {
    // Starts at 1, so a query that writes nothing leaves one unit.
    GLint units = 1;
    gl_.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    caps_.texture_units = units;
  }
  caps_.buffer_objects = (at_least(1, 5) || caps_.has_extension("GL_ARB_vertex_buffer_object")) && gl_.glGenBuffers &&
                         gl_.glDeleteBuffers && gl_.glBindBuffer && gl_.glBufferData;
  caps_.framebuffers = (at_least(3, 0) || caps_.has_extension("GL_ARB_framebuffer_object") ||
                        caps_.has_extension("GL_EXT_framebuffer_object")) &&
                       gl_.glGenFramebuffers && gl_.glDeleteFramebuffers && gl_.glBindFramebuffer &&
                       gl_.glCheckFramebufferStatus && gl_.glFramebufferRenderbuffer && gl_.glGenRenderbuffers &&
                       gl_.glDeleteRenderbuffers && gl_.glBindRenderbuffer && gl_.glRenderbufferStorage;
  caps_.draw_range = (at_least(1, 2) || caps_.has_extension("GL_EXT_draw_range_elements")) && gl_.glDrawRangeElements;
  // 32 remains if the query writes nothing.
  GLint depth = 32;
  gl_.glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &depth);
  caps_.max_modelview_depth = depth;
}

bool GlState::active_texture(int unit) {
  if (!caps_.multitexture || unit >= caps_.texture_units) return false;
  gl_.glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
  return true;
}

void GlState::multi_texcoord(int unit, float s, float t) {
  if (caps_.multitexture && unit < caps_.texture_units)
    gl_.glMultiTexCoord2f(static_cast<GLenum>(GL_TEXTURE0_ARB + unit), s, t);
}

void GlState::sphere_map(bool s, bool t) {
  if (s) gl_.glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  if (t) gl_.glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
}

void GlState::combine_previous_with_texture(GLenum function) {
  // The function goes in as a float parameter, as the reflection set-up
  // has always passed it; the GL stores the same enumerant either way.
  gl_.glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_RGB, static_cast<GLfloat>(function));
  gl_.glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  gl_.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  gl_.glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
  gl_.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
}

void GlState::bindmaterialtextures(const MaterialTextures& m, const MaterialOptions& options,
                                   const BuiltinTextureNames& builtins) {
  const GlFunctions& gl = gl_;
  // Base texture on unit 0.
  GLuint base = 0;
  // A material without a name binds texture 0. A plate binds plate_tex and returns before any
  // further unit is touched.
  if (m.has_name) {
    if (m.plate) {
      gl.glBindTexture(GL_TEXTURE_2D, builtins.plate_tex);
      return;
    }
    base = options.btn_lights ? m.base_lights_on : m.base;
  }
  gl.glBindTexture(GL_TEXTURE_2D, base);
  // Reflection and specular maps need the further units.
  if (!caps_.multitexture) return;

  // With reflections off, units 1 and 2 are switched off where they exist; unit 3 is not touched
  // on this path.
  if (!options.box_reflections) {
    if (active_texture(1)) gl.glDisable(GL_TEXTURE_2D);
    if (active_texture(2)) gl.glDisable(GL_TEXTURE_2D);
    active_texture(0);
    return;
  }

  // Reflection map on unit 1 (San Andreas models).
  if (options.game_kind == 2 && m.has_reflection) {
    // A 16-byte reflection name is shown only with "Show UV map #2"; otherwise the function
    // returns here, before the specular set-up.
    if (m.reflection_name_size == 16 && !options.uvmap2) return;
    const bool unit1 = active_texture(1);
    // Lighting goes off here and is turned back on only when the reflection texture was found and
    // unit 1 exists, or later for a specular map.
    gl.glDisable(GL_LIGHTING);
    if (m.reflection_found && unit1) {
      gl.glEnable(GL_TEXTURE_2D);
      gl.glEnable(GL_LIGHTING);
      gl.glEnable(GL_COLOR_MATERIAL);
      gl.glBindTexture(GL_TEXTURE_2D, m.reflection);
    }
    // A 20-byte name subtracts the sphere-mapped reflection from the previous stage, with
    // coordinates generated on both s and t.
    if (unit1 && m.reflection_name_size == 20) {
      gl.glColor4f(1, 1, 1, 1);
      // The unit's environment mode is left as it is.
      if (caps_.combine) combine_previous_with_texture(GL_SUBTRACT);
      sphere_map(true, true);
      gl.glEnable(GL_TEXTURE_GEN_S);
      gl.glEnable(GL_TEXTURE_GEN_T);
    }
    if (unit1 && m.reflection_name_size == 16 && caps_.combine) {
      if (m.reflection_found && options.owntex) gl.glBindTexture(GL_TEXTURE_2D, builtins.envmap_tex);
      gl.glColor4f(1, 1, 1, 1);
      gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      combine_previous_with_texture(GL_INTERPOLATE);
      gl.glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PREVIOUS);
      // INTERPOLATE gives arg0*arg2 + arg1*(1 - arg2). With arg2 = 1 - previous, the result is
      // previous*(1 - previous) + texture*previous. For previous 0.25, that is 0.1875 +
      // 0.25*texture. Only s is sphere-mapped.
      gl.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_ONE_MINUS_SRC_COLOR);
      sphere_map(true, false);
      gl.glEnable(GL_TEXTURE_GEN_S);
      gl.glDisable(GL_TEXTURE_GEN_T);
    }
  }

  // Specular map on unit 3.
  const bool unit3 = active_texture(3);
  // Needs the vehicle dictionary, a found specular texture and a fourth unit.
  const bool specular = options.vehicle_txd_exists && m.specular_found && unit3;
  if (specular) gl.glBindTexture(GL_TEXTURE_2D, m.specular);
  // This colour and colour-material set-up apply whether or not a specular map is bound.
  gl.glColor4f(1, 1, 1, 0.1f);
  gl.glEnable(GL_COLOR_MATERIAL);
  gl.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  if (specular) {
    gl.glEnable(GL_LIGHTING);
    gl.glEnable(GL_TEXTURE_2D);
    sphere_map(true, true);
    if (caps_.combine) {
      gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      combine_previous_with_texture(GL_INTERPOLATE);
      // Operand 2 is not set here, so the unit's current operand weights the blend.
      gl.glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PREVIOUS);
    }
    gl.glEnable(GL_TEXTURE_GEN_S);
    gl.glEnable(GL_TEXTURE_GEN_T);
  } else if (unit3) {
    // With unit 3 present but no specular map, the unit is switched off so a previous split's map
    // does not carry over.
    gl.glDisable(GL_TEXTURE_2D);
    gl.glDisable(GL_TEXTURE_GEN_S);
    gl.glDisable(GL_TEXTURE_GEN_T);
  }
  active_texture(0);
}

}  // namespace torq::render
