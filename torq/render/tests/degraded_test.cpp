// Drivers without some entry points or extensions: the view draws what it
// can and skips the rest safely.
#include <gtest/gtest.h>

#include "render_fixture.h"
#include "torq/testsupport/demo_models.h"

namespace torq::render::test {
namespace {

using namespace testsupport;

// Returns a reference into the caller's entries, so that vector must stay alive while the bytes
// are used; a name that is not present throws instead of giving empty data.
const std::vector<std::uint8_t>& entry(const std::vector<ImgEntryDesc>& entries, const std::string& name) {
  for (const auto& e : entries)
    if (e.name == name) return e.data;
  throw std::runtime_error("no demo entry " + name);
}

// The San Andreas demo car (DXT textures, reflection and specular
// materials) in a three-quarter view.
RgbImage draw_demo_car(Headless& h) {
  const auto entries = demo_archive_entries(2);
  const auto generic = demo_generic_files(2);
  // Each Headless fixture passes its own probed compressed_upload capability to the dictionary, so
  // the flag differs between the cases below.
  h.state.catalogue.vehicle_txd = std::make_unique<TextureDictionary>(generic.vehicle_txd, "vehicle.txd", TxdReporter{},
                                                                      h.renderer.caps().compressed_upload);
  h.state.catalogue.has_vehicle_txd = true;
  h.state.selection.colours.primary = 0x00FF0000;
  h.viewer.details.box_reflections = true;
  h.viewer.view_yaw = -130;
  h.viewer.view_pitch = 340;
  h.viewer.view_distance = 60;
  // The catalogue is announced only after the vehicle dictionary, colour and viewer details are
  // set. selection_changed waits until the model, the current dictionary and active_txd are all in
  // place.
  h.renderer.catalogue_changed(h.state);
  const auto model = std::make_shared<DffModel>();
  h.state.selection.current_dff = model;
  model->loadfrombuffer(entry(entries, "landstal.dff"));
  h.state.selection.current_txd = std::make_unique<TextureDictionary>(
      entry(entries, "landstal.txd"), "landstal.txd", TxdReporter{}, h.renderer.caps().compressed_upload);
  h.state.selection.active_txd = h.state.selection.current_txd.get();
  h.renderer.selection_changed(h.state);
  return h.frame();
}

// The reference comes from a context with every entry point. Each case below must match its
// triangle count, and also its pixels where same_picture is set.
TEST(Degraded, MissingEntryPointsAreSkipped) {
  Headless full(160, 120);
  const RgbImage reference = draw_demo_car(full);
  const int reference_triangles = full.viewer.triangle_count;
  save_for_review(reference, "degraded_reference");

  struct Case {
    const char* what;
    std::set<std::string> missing;
    bool same_picture;
  };
  // Each case hides both the core and the extension name, so neither spelling can be found. Only
  // multitexturing and compressed upload may change the picture; for them only triangles and body
  // colour are checked.
  const Case cases[] = {
      {"no buffer objects: client arrays", {"glGenBuffers", "glGenBuffersARB"}, true},
      {"no multitexturing", {"glActiveTextureARB", "glActiveTexture"}, false},
      {"no compressed upload", {"glCompressedTexImage2DARB", "glCompressedTexImage2D"}, false},
      {"no framebuffer objects", {"glGenFramebuffers", "glGenFramebuffersEXT"}, true},
      {"no ranged drawing", {"glDrawRangeElements", "glDrawRangeElementsEXT"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Headless h(160, 120, c.missing);
    const RgbImage img = draw_demo_car(h);
    // std::set keeps names sorted, so the file takes the first in order, e.g.
    // degraded_glActiveTexture rather than degraded_glActiveTextureARB.
    save_for_review(img, std::string("degraded_") + *c.missing.begin());
    EXPECT_EQ(h.viewer.triangle_count, reference_triangles);
    // The car is there in its body colour either way.
    EXPECT_GT(count_colour(img, {0, 0, 255}, 40), 500);
    if (c.same_picture) {
      EXPECT_EQ(img.pixels, reference.pixels);
    }
  }

  // Without framebuffer objects the picture export says why it cannot be
  // made, and the view goes on drawing.
  Headless no_fbo(160, 120, {"glGenFramebuffers", "glGenFramebuffersEXT"});
  draw_demo_car(no_fbo);
  EXPECT_THROW(no_fbo.renderer.render_picture(no_fbo.state, no_fbo.viewer, 0), RenderError);
  // The failed export must leave the view's state as it was: the next frame still equals the
  // full-context reference pixel for pixel.
  EXPECT_EQ(no_fbo.frame().pixels, reference.pixels);
}

TEST(Degraded, WithoutCoreEntryPointsTheRendererRefusesToStart) {
  OsMesaContext context(8, 8);
  const auto loader = context.loader();
  try {
    // The loader reports only glBegin as absent and forwards every other name to the real context.
    // The constructor's RenderError must therefore name that function; reaching FAIL means the
    // renderer started without it.
    ModelRenderer renderer(
        [&](const char* name) -> void* { return std::string_view(name) == "glBegin" ? nullptr : loader(name); });
    FAIL() << "a context without glBegin was accepted";
  } catch (const RenderError& e) {
    EXPECT_NE(std::string(e.what()).find("glBegin"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace torq::render::test
