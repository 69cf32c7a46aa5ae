// torq-cli dff info: what the model reader sees in a DFF file.
#include <charconv>
#include <ostream>

#include "torq/cli/cli.h"
#include "torq/core/json.h"
#include "torq/formats/dff_reader.h"

namespace torq::cli {
namespace {

// The double nearest to the float's shortest decimal text, so that 1.732f
// prints as 1.732 rather than 1.7319999933242798.
double tidy(float f) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
  double d = f;
  std::from_chars(buf, end, d);
  return d;
}

// Walks every clump and, inside each, its frames, atomics and geometries, and for each geometry
// its materials and splits. Each begin_object/begin_array must be closed by the matching end call
// in the same nesting, because the writer's chained calls build one nested object.
void write_json(std::ostream& out, const DffModel& dff) {
  JsonWriter j;
  j.begin_object().key("clumps").begin_array();
  for (const auto& c : dff.clumps) {
    j.begin_object().field("atomic_count", c.atomic_count);
    j.key("frames").begin_array();
    for (const auto& f : c.frame_list.frames) {
      j.begin_object().field("name", f.name).field("parent", f.parent);
      j.key("position").begin_array();
      // Positions pass through tidy so values like 1.732f print as 1.732.
      for (float v : f.position) j.value(tidy(v));
      j.end_array().end_object();
    }
    j.end_array();
    j.key("atomics").begin_array();
    for (const auto& a : c.atomics) j.begin_object().field("frame", a.frame).field("geometry", a.geometry).end_object();
    j.end_array();
    j.key("geometries").begin_array();
    for (const auto& g : c.geometry_list.geometries) {
      const auto& d = g.data;
      j.begin_object()
          .field("flags", static_cast<int>(d.flags))
          .field("uv_sets", static_cast<int>(d.uv_set_count))
          .field("triangles", d.triangle_count)
          .field("vertices", d.vertex_count)
          .field("morph_targets", d.morph_target_count)
          .field("prelit", static_cast<std::uint64_t>(d.prelit.size()))
          .field("normals", static_cast<std::uint64_t>(d.normals.size()));
      j.key("sphere").begin_array();
      for (float v : d.bounding_sphere) j.value(tidy(v));
      j.end_array();
      j.key("materials").begin_array();
      for (const auto& m : g.material_list.materials) {
        j.begin_object().field("texture", m.texture.name).field("mask", m.texture.mask_name);
        j.key("color").begin_array();
        // Colour bytes are cast to int so they are written as numbers, one per channel in stored
        // order.
        for (auto b : m.colour) j.value(static_cast<int>(b));
        j.end_array();
        j.field("reflection", m.texture.reflection_name)
            .field("reflection_size", m.texture.reflection_name_size)
            .field("specular", m.texture.specular_name)
            .end_object();
      }
      j.end_array();
      // The bin-mesh split flags, followed by each split's material index and its index count
      // rather than the indices themselves.
      j.field("split_flags", g.material_split.flags);
      j.key("splits").begin_array();
      for (const auto& s : g.material_split.splits)
        j.begin_object()
            .field("material", s.material_index)
            .field("indices", static_cast<std::uint64_t>(s.indices.size()))
            .end_object();
      j.end_array().end_object();
    }
    j.end_array().end_object();
  }
  j.end_array().end_object();
  out << j.str() << "\n";
}

// Human-readable summary. Per clump it prints counts, then one line per frame, per geometry with
// its materials, and per atomic. A material's mask, reflection and specular names appear only when
// non-empty.
void write_text(std::ostream& out, const DffModel& dff) {
  out << "clumps: " << dff.clumps.size() << "\n";
  for (std::size_t ci = 0; ci < dff.clumps.size(); ++ci) {
    const auto& c = dff.clumps[ci];
    out << "clump " << ci << ": " << c.frame_list.frames.size() << " frames, " << c.geometry_list.geometries.size()
        << " geometries, " << c.atomics.size() << " atomics\n";
    for (std::size_t i = 0; i < c.frame_list.frames.size(); ++i) {
      const auto& f = c.frame_list.frames[i];
      out << "  frame " << i << " parent " << f.parent << " \"" << f.name << "\"\n";
    }
    for (std::size_t i = 0; i < c.geometry_list.geometries.size(); ++i) {
      const auto& g = c.geometry_list.geometries[i];
      out << "  geometry " << i << ": " << g.data.vertex_count << " vertices, " << g.data.triangle_count
          << " triangles, " << static_cast<int>(g.data.uv_set_count) << " UV sets, " << g.material_list.materials.size()
          << " materials, " << g.material_split.splits.size() << " splits\n";
      for (const auto& m : g.material_list.materials) {
        out << "    material \"" << m.texture.name << "\"";
        if (!m.texture.mask_name.empty()) out << " mask \"" << m.texture.mask_name << "\"";
        out << " colour " << static_cast<int>(m.colour[0]) << "," << static_cast<int>(m.colour[1]) << ","
            << static_cast<int>(m.colour[2]) << "," << static_cast<int>(m.colour[3]);
        if (!m.texture.reflection_name.empty()) out << " reflection \"" << m.texture.reflection_name << "\"";
        if (!m.texture.specular_name.empty()) out << " specular \"" << m.texture.specular_name << "\"";
        out << "\n";
      }
    }
    for (const auto& a : c.atomics) out << "  atomic frame " << a.frame << " geometry " << a.geometry << "\n";
  }
}

// Loads the model before choosing the output form, so --json and text describe the same data. The
// text form omits details the JSON carries, such as positions, flags and bounding spheres.
int run_dff_info(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {"--json"}, {});
  args.expect_at_most(1);
  const fs::path file = args.at(0, "FILE");
  DffModel dff;
  dff.loadfromfile(file);
  if (args.flag("--json"))
    write_json(ctx.o(), dff);
  else
    write_text(ctx.o(), dff);
  return kExitOk;
}

// `dff` has one subcommand, `info`; other first words go to run_subcommand's own handling.
int run_dff(Context& ctx) {
  static constexpr Subcommand kSubcommands[] = {{"info", run_dff_info}};
  return run_subcommand(ctx, kSubcommands);
}

// Registers `dff`; the help text documents the JSON field names written by write_json.
TORQ_CLI_COMMAND(Command{"dff", "show what the model reader reads from a DFF file",
                         "Usage: torq-cli dff info FILE [--json]\n"
                         "\n"
                         "Reads the DFF model FILE with the viewer's model reader and prints its\n"
                         "clumps: frames (name, parent, position), atomics, geometries (flags, UV\n"
                         "sets, counts, bounding sphere), materials (texture, mask, colour,\n"
                         "reflection and specular texture names) and bin-mesh splits.\n"
                         "\n"
                         "  --json   one JSON object:\n"
                         "           {\"clumps\":[{\"atomic_count\":N,\"frames\":[{\"name\",\"parent\",\n"
                         "            \"position\":[x,y,z]}],\"atomics\":[{\"frame\",\"geometry\"}],\n"
                         "            \"geometries\":[{\"flags\",\"uv_sets\",\"triangles\",\"vertices\",\n"
                         "            \"morph_targets\",\"prelit\",\"normals\",\"sphere\":[x,y,z,r],\n"
                         "            \"materials\":[{\"texture\",\"mask\",\"color\":[r,g,b,a],\n"
                         "            \"reflection\",\"reflection_size\",\"specular\"}],\"split_flags\",\n"
                         "            \"splits\":[{\"material\",\"indices\"}]}]}]}\n"
                         "           triangles, vertices and morph_targets are the stored counts;\n"
                         "           prelit, normals and indices the lengths of the arrays read.\n"
                         "\n"
                         "A file that cannot be read, or a model chunk outside any container that\n"
                         "could hold it, exits 1 with the reason on stderr.\n",
                         run_dff});

}  // namespace
}  // namespace torq::cli
