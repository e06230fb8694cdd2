// Writes the seed inputs of every kq-assets fuzz target: small valid files of each format,
// made by the test builders, one folder per target under the folder given.
#include <cstdio>
#include <cstring>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/table/typed_table.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/flash/action_asm.hpp"
#include "kq-assets/testing/flash/movie_use.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/physics_builder.hpp"
#include "kq-assets/testing/scatter_builder.hpp"
#include "kq-assets/testing/sges_builder.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/sound_bank_builder.hpp"
#include "kq-assets/testing/terrain_builder.hpp"
#include "kq-assets/testing/texture_builder.hpp"
#include "kq-assets/testing/tree_builder.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/voice_file_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;
using namespace kq::assets::testing;
using kq::testing::SeedWriter;
namespace tw = kq::assets::testing::flash;

namespace {

std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> w) {
  ByteWriter out;
  for (auto v : w) out.u32(v);
  return out.take();
}

// Some values serve twice, alone as one target's seed and wrapped as another's, so a change to dir
// or real alters more than one seed.
void archives(SeedWriter& s) {
  WadBuilder w;
  w.add_asset("a", "model", {1, 2, 3});
  w.add_asset("b/c", "texture", std::vector<std::uint8_t>(300, 9));
  s.add("wad", w.build());
  s.add("wad", build_small_island_wad());

  std::vector<std::uint8_t> data(3000);
  // The bytes repeat every 13 positions (0, 7, 1, 8, 2 and so on), which gives the deflated seed
  // below something to compress. Each value is under 13, so the cast loses nothing.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7) % 13);
  const auto dir = build_block_directory({{1, 2, 0, data}, {3, 4, 1, {1, 2, 3}}});
  s.add("block_directory", dir);
  s.add("sges", build_sges(dir));
  SgesOptions deflated;
  deflated.mode = SegmentMode::Deflated;
  deflated.segment_size = 1000;
  s.add("sges", build_sges(dir, deflated));

  s.add("ucfx", build_ucfx({ucfx_leaf_text("NAME", "tree"),
                            ucfx_node("COMP", {ucfx_leaf_text("info", "x"),
                                               ucfx_node("deep", {ucfx_leaf_text("a", "b")})}),
                            ucfx_leaf("data", std::vector<std::uint8_t>(40, 1))}));
  s.add("ucfx", build_ucfx({ucfx_leaf("data", words({2, 8, 1, 2, 3, 4}))}));

  ComponentSpec name;
  // The component_db target asks for "Name" and "Transform", so these names must match the ones it
  // uses.
  name.name = "Name";
  name.fields = {{0, 1, 0, 0, 0, 0}};
  name.name_row(1, "one").name_row(2, "two");
  ComponentSpec transform;
  transform.name = "Transform";
  transform.transform_row(1, {1, 2, 3}, {0, 0, 0, 1});
  ComponentDbSpec db;
  db.components = {name, transform};
  s.add("component_db", build_component_db(db));
  // The file above was built before this was set, so the two seeds differ only in uniq.
  db.uniq = std::vector<std::uint8_t>{1};
  s.add("component_db", build_component_db(db));
  // The component_db target also passes its input to read_dict, so a dictionary file belongs in
  // the same folder.
  s.add("component_db", build_dict({{1, {1, 2, 3, 4}}, {2, {5, 6, 7, 8}}}));

  // The source has a vararg function, a table, string, number and boolean constants, and a
  // function stored in a global table, which gives the chunk analysis nested functions and global
  // accesses to walk.
  const auto real = compile_lua(
      "local function f(a, ...) local t = {a, ...} return #t, 'x', 1.5, true end\n"
      "Module = {} function Module.go(x) return f(x, 2) end return Module.go('s')");
  s.add("lua_chunk", real);
  s.add("lua_chunk", build_ucfx({ucfx_node("SCRP", {ucfx_leaf("BINN", real)})}));
  // Rewrites the parsed chunk in both version layouts. If it does not parse, these two seeds are
  // left out and the rest are still written.
  if (const auto chunk = parse_lua_chunk(real)) {
    s.add("lua_chunk", write_lua_chunk(*chunk, {LuaVersion::Lua51, true, 4, 4}));
    s.add("lua_chunk", write_lua_chunk(*chunk, {LuaVersion::Lua50, false, 4, 8}));
  }
}

void models(SeedWriter& s) {
  s.add("model", full_model_fixture().build());
  s.add("model", one_triangle_model());

  TextureSpec argb;
  s.add("texture", build_texture_file(argb, argb_pixels(16, 1, 2, 3, 255)));
  TextureSpec dxt;
  dxt.width = dxt.height = 8;
  dxt.mips = 2;
  dxt.format = kTextureDxt1;
  // texture_chain_bytes works from the spec, so size, mips and format must be set first. DXT1
  // takes 8 bytes for each 4 by 4 block: four blocks at 8 by 8 and one at 4 by 4 make 40 bytes.
  s.add("texture",
        build_texture_file(dxt, std::vector<std::uint8_t>(texture_chain_bytes(dxt), 0x5A)));
  TextureSpec cube = argb;
  cube.kind = 2;
  cube.mips = 3;
  s.add("texture",
        build_texture_file(cube, std::vector<std::uint8_t>(6 * texture_chain_bytes(cube), 0x61)));

  for (std::uint8_t format = 0; format < 3; ++format) {
    // The dxt target's four leading bytes: format, low byte of the width, high bits of both sizes,
    // low byte of the height.
    std::vector<std::uint8_t> d = {format, 8, 0, 8};
    // An 8 by 8 picture is four blocks, of 8 bytes in format 0 and 16 in the others, so the seed
    // is 36 or 68 bytes long.
    d.resize(4 + 4 * (format == 0 ? 8 : 16), static_cast<std::uint8_t>(0x37 + format));
    s.add("dxt", d);
  }

  TerrainGroupFixture g;
  g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}};
  g.indices = {0, 1, 2, 3, 4, 4, 4, 3};
  g.ranges = {{7, 0, 0, 1, 0, 3, 9}, {7, 1, 2, 2, 1, 4, 9}, {7, 0, 5, 1, 3, 4, 9}};
  // A copy, so that g keeps its defaults for the geometry seed below.
  auto with_info = g;
  with_info.first_count = 2;
  with_info.run_table = std::array<std::uint32_t, 9>{1, 0, 1, 1, 0, 2, 0, 0, 0};
  s.add("terrain", build_ucfx(terrain_patch_file({fixture_material({0x51}), fixture_material()},
                                                 {{with_info}, {with_info, with_info}})));
  s.add("terrain", build_ucfx(terrain_geometry_file({fixture_material({0x52})}, g)));

  ByteWriter water;
  // The 3 and 2 written here go with the 3 * 2 = 6 floats and six single bytes that follow; change
  // them together.
  water.u32(0).u32(3).u32(2).f32(10).zeros(28);
  for (float h : {1.0f, 2.0f, -60.0f, 5.0f, 7.0f, 11.0f}) water.f32(h);
  for (int i = 0; i < 6; ++i) water.u8(static_cast<std::uint8_t>(i % 2));
  s.add("water", build_ucfx({ucfx_leaf("watr", water.take())}));

  // A stride, a record count, the records and the vertices.
  const std::vector<VertexElement> elements = {{0, 0, 0, DeclType::Float3, DeclUsage::Position},
                                               {0, 12, 0, DeclType::Float3, DeclUsage::Normal},
                                               {1, 0, 0, DeclType::Float2, DeclUsage::TexCoord}};
  auto decl = decl_bytes(elements);
  // The stride is 24 because stream 0 holds two Float3 elements of 12 bytes. The second byte is
  // one less than the number of 8-byte records in decl.
  std::vector<std::uint8_t> d = {24, static_cast<std::uint8_t>(decl.size() / 8 - 1)};
  d.insert(d.end(), decl.begin(), decl.end());
  // Room for three vertices of 24 bytes. Four bytes of 0x3F read as a float of about 0.747, an
  // ordinary finite value.
  d.resize(d.size() + 3 * 24, 0x3F);
  s.add("vertex_declaration", d);
}

// Each clip is encoded once and saved twice, as a bare packfile and wrapped in the sections of an
// animation file.
void animations(SeedWriter& s) {
  std::vector<StoredTransform> frames(6);
  const auto interleaved = interleaved_packfile({.tracks = 2}, frames);
  s.add("packfile", interleaved);
  s.add("animation", build_ucfx(animation_file_sections({1, 2}, interleaved, {{3, "a", "b"}})));

  CompressedClip delta;
  delta.frames = 5;
  delta.block_size = 2;
  delta.preserved = 1;
  delta.masks = {0x0128 | 0x0080, 0x0022};
  delta.static_values = {0.5f, 0.6f, 2.0f, 0.0f, 0.8f};
  delta.values = {{4, 0, 1}, {3, -1, 2}};
  // The encoder is given delta itself, so the fields above must be set first. Each row has five
  // numbers, one per frame, and five frames do not divide evenly into blocks of two.
  delta.blocks = encode_delta_blocks(delta, {{1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}});
  const auto delta_pack = clip_packfile({.type = 2, .tracks = 2}, delta);
  s.add("packfile", delta_pack);
  s.add("animation", build_ucfx(animation_file_sections({1, 2}, delta_pack)));

  CompressedClip wavelet;
  wavelet.wavelet = true;
  wavelet.frames = 9;
  wavelet.block_size = 8;
  wavelet.masks = {0x0100 | 0x0028};
  wavelet.static_values = {1, 2};
  wavelet.values = {{5, -1, 2}};
  // Nine frames do not fit in one block of eight, hence two entries. In each, the values number
  // the clear bits of the byte before them: four for 0x0F, eight for 0x00.
  wavelet.blocks =
      encode_wavelet_blocks(wavelet, {{{0x0F, {1, 2, 3, 4}}}, {{0x00, {1, 2, 3, 4, 5, 6, 7, 8}}}});
  const auto wavelet_pack = clip_packfile({.type = 3, .tracks = 1}, wavelet);
  s.add("packfile", wavelet_pack);
  s.add("animation", build_ucfx(animation_file_sections({1}, wavelet_pack)));

  PhysicsBlobBuilder b;
  b.add_box({1, 2, 3}, 0.05f);
  b.add_capsule({0, 0, 0}, {0, 2, 0}, 0.5f);
  b.add_convex({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}},
               {{1, 0, 0, -1}, {0, 1, 0, -1}, {0, 0, 1, -1}}, 0.1f);
  b.add_mopp_mesh({{.triangles = {{0, 1, 2, 7}, {2, 1, 0, 8}}}},
                  {{{0, 65535, 1}}, {{2, 4, 6}}, {{10, 20, 30}}}, 0.25f);
  b.bodies.push_back({});
  // Shape t is the one added in that place above, from the box at 0 to the mesh at 3, so the count
  // must follow the shapes. first_part runs 1, 2, 3, 0.
  for (std::uint32_t t = 0; t < 4; ++t) {
    b.parts.push_back({.node = t, .body = 0, .shape = t, .first_part = (t + 1) % 4});
  }
  const auto physics = b.build().bytes;
  s.add("physics", physics);
  s.add("packfile", physics);
}

// Writes each char16_t as one 16-bit unit, so a character past U+FFFF takes two, then a zero unit
// to end the text.
std::vector<std::uint8_t> utf16(std::u16string_view text) {
  ByteWriter w;
  for (char16_t c : text) w.u16(c);
  w.u16(0);
  return w.take();
}

void tables(SeedWriter& s) {
  TableBuilder t;
  t.columns = {{"Int", 2},  {"Flt", 3}, {"Hashes", 4}, {"Names", 8},
               {"Five", 5}, {"Low", 0}, {"High", 9}};
  t.rows = {{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14}};
  t.add_list({100, 200});
  s.add("typed_table", t.build());
  TableBuilder a;
  a.columns = character_animation_columns();
  a.rows.push_back(std::vector<std::uint32_t>(8, 0));
  // The list is added first because the last cell of the next row holds the number that add_list
  // returns.
  const std::uint32_t list = a.add_list({hash_name("clip_a")});
  a.rows.push_back({hash_name("Run"), hash_name("Male"), hash_name("Hero"), kWildcardHash,
                    kWildcardHash, hash_name("None"), hash_name("None"), list});
  s.add("typed_table", a.build());

  auto texts = utf16(u"Hello");
  auto bye = utf16(u"Bye \u00e9\U0001F600");
  texts.insert(texts.end(), bye.begin(), bye.end());
  // The second key's offset follows from the first text: "Hello" is five units and a zero, 12
  // bytes, so the next text starts at 12.
  s.add("strings", build_ucfx({ucfx_leaf("KEYS", words({2, hash_name("MSG_HELLO"), 0, 7, 12})),
                               ucfx_leaf("STRS", ByteWriter().u32(0xDEADBEEF).raw(texts).take())}));

  ByteWriter info;
  info.u32(1).u32(77).u16(24).u16(5).u32(2);
  ByteWriter chars;
  // Both character codes come first, then a 12-byte record for each: 2 * 2 + 2 * 12 = 28 bytes.
  chars.u16(65).u16(66);
  chars.u16(0x8000).u16(0x4000).u16(0x2000).u16(0xFFFF).u8(12).u8(10).u8(1).u8(0);
  chars.u16(0).u16(0).u16(0).u16(0).u8(9).u8(8).u8(0).u8(0);
  s.add("font", build_ucfx({ucfx_leaf("INFO", info.take()), ucfx_leaf("CHAR", chars.take()),
                            ucfx_leaf("MTRL", std::vector<std::uint8_t>(120, 3))}));

  auto atrb = [](std::uint32_t id, float v) {
    return ucfx_leaf("ATRB", ByteWriter().u32(id).u8(7).u8(9).u16(0xFFFF).f32(v).take());
  };
  auto point = [](float x, float y) {
    return ucfx_leaf("PONT", ByteWriter().f32(x).f32(y).take());
  };
  // The ATRB tag appears in two forms: a 12-byte leaf with a single value, made by atrb, and this
  // node with lists of points.
  auto keyed = ucfx_node(
      "ATRB", {ucfx_node("KEYS", {point(0, 1), point(1, 3)}), ucfx_node("KEYS", {point(2, 4)})});
  auto colr = ByteWriter().f32(0.5f).u16(0x3C00).u16(0x7C01).f32(1).u16(0x0001).u16(0xC000).take();
  s.add(
      "effect",
      build_ucfx({ucfx_node(
          "EFCT",
          {ucfx_node("EMTR", {ucfx_leaf_text("NAME", "sparks")}),
           ucfx_node("EMIT", {ucfx_leaf_text("GEOM", "quad"),
                              ucfx_node("TRFM", {atrb(0x1234, 2.5f), keyed})}),
           ucfx_node("PTYP", {keyed, ucfx_leaf("COLR", colr), ucfx_leaf("TEXT", words({2, 5, 6}))}),
           ucfx_node("FRCE", {keyed}), ucfx_leaf("TEXT", words({1, hash_name("fire")}))})}));

  PlacementSpec p;
  p.box_min = {0, 0, 0};
  p.box_max = {3, 3, 3};
  p.widths[2] = {2, 2, 0};
  p.widths[3] = {1, 0, 1};
  p.widths[21] = {2, 2, 0};
  p.axes = {};
  p.axes[1] = 1;
  p.axes[2] = 2;
  MsbBitWriter bits;
  // Takes p by reference, so p.widths must be filled before the first call. One leaf is 4 + 2 + 2
  // + 0 + 4 = 12 bits; the third coordinate has width 0 and adds none, so it is 0 in every call.
  auto leaf = [&](std::array<std::uint32_t, 3> v, std::uint32_t kind) {
    bits.put(2, 4);
    for (int k = 0; k < 3; ++k) bits.put(v[k], p.widths[2][k]);
    bits.put(kind, 4);
  };
  bits.put(1, 2);
  bits.put(0, 2);
  leaf({3, 0, 0}, 1);
  leaf({0, 3, 0}, 9);
  bits.put(2, 2);
  leaf({0, 1, 0}, 4);
  leaf({3, 3, 0}, 15);
  // Taken after the last put: three 2-bit values and four leaves make 6 + 48 = 54 bits. The bytes
  // of the stream alone would not show where the last one ends.
  p.bit_count = static_cast<std::uint32_t>(bits.bit_count());
  p.stream = bits.bytes();
  // Equals the number of leaf calls above.
  p.total = 4;
  s.add("tree",
        tree_file({tree_record_bytes(42, 2, {0, 1, 2}, p), tree_record_bytes(43, 0, {}, p)}));

  ScatterMeshSpec mesh;
  mesh.decl = position_decl();
  ByteWriter v;
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) v.f32(f);
  mesh.vertices = v.take();
  mesh.indices = {0, 1, 2};
  ScatterSpec scatter;
  scatter.meshes = {mesh, mesh};
  // The runs cover instances 0 to 4 and 5 to 7, which is why eight are assigned below.
  scatter.runs = {{0, 5, 0}, {5, 3, 1}};
  scatter.patches = {{{1, 2, 3}, 0, 1}, {{4, 5, 6}, 1, 1}};
  scatter.instances.assign(8, {});
  scatter.instances[0] = {0x3C00, 0, 0, 0x4000, 0, 0x3C00, 0, 0x0001, 0, 0, 0x3C00, 0xFC00};
  s.add("scatter", scatter.build());
}

void sounds(SeedWriter& s) {
  BankEntry pcm{
      .id = 1, .channels = 2, .codec = 2, .length = 40, .frames_or_decoded = 10, .extra = 10};
  // The data must be as long as the length field says: 10 frames of 2 channels at 2 bytes make 40,
  // and the mono entry's 3 frames make 6.
  pcm.data.assign(40, 1);
  BankEntry mono = pcm;
  mono.id = 2;
  mono.channels = 1;
  mono.length = 6;
  mono.frames_or_decoded = 3;
  mono.data.assign(6, 2);
  s.add("sound_bank", bank_file(pcm_bank_data({pcm, mono})));
  BankEntry adpcm{.id = 5,
                  .channels = 2,
                  .codec = 4,
                  .sample_rate = 44100,
                  .length = 144,
                  .frames_or_decoded = 512,
                  .extra = 7};
  s.add("sound_bank", bank_file(stream_bank_data("music.str", {adpcm})));

  std::vector<std::vector<std::uint8_t>> entries;
  for (auto [size, tag] : {std::pair{64u, 1u}, {136u, 2u}, {120u, 3u}}) {
    std::vector<std::uint8_t> e(size);
    // Each word is its offset plus 1000 times the tag, so no two are alike: offset 8 of the second
    // entry holds 2008.
    for (std::size_t k = 0; k + 4 <= size; k += 4)
      patch_u32(e, k, static_cast<std::uint32_t>(k) + 1000 * tag);
    entries.push_back(e);
  }
  s.add("voice", build_ucfx({ucfx_leaf("data", voice_definitions_data(0xF11E, entries, {}, 100))}));
}

void movies(SeedWriter& s) {
  // FWS marks a stored SWF and CWS a zlib-compressed one, so the same movie seeds both ways of
  // reading the header.
  s.add("movie", tw::wrap_movie(tw::rich_movie_body("FWS")));
  s.add("movie", tw::wrap_movie(tw::rich_movie_body("CWS")));

  tw::ShapeWriter roads(4);
  roads.bounds(0, 400, 0, 400).solid(41, 57, 88, 255).line(40, 128, 128, 128, 255);
  roads.move_to(0, 0).styles(std::nullopt, 1, 1).line_to(400, 0).line_to(400, 400).line_to(0, 0);
  tw::MovieSpec map;
  // The minimap target stops early unless it finds the roads clip, so the sprite must be placed
  // under the name "roads_mc".
  map.tags = {roads.tag(1),
              tw::define_sprite(
                  2, 1, {tw::place_object2({.depth = 1, .character_id = 1}), tw::show_frame()}),
              tw::place_object2({.depth = 1, .character_id = 2, .name = "roads_mc"}),
              tw::show_frame()};
  s.add("minimap", tw::wrap_movie(tw::build_movie(map)));

  using namespace tw;
  // Only action bytes, since the target builds the movie round them. That movie has a clip named
  // "clip", and the target calls "_root.f" at the end, so both names must stay.
  s.add(
      "actions",
      action_block({constant_pool({"clip", "_x", "f"}), push({std::string("i"), 0}), op(0x1D),
                    push({std::string("clip")}), op(0x1C), push({std::string("_x"), 5.5}), op(0x4F),
                    define_function("f", {"a"},
                                    action_block({push({std::string("a")}), op(0x1C), op(0x3E)})),
                    push({std::string("s"), std::string("text")}), op(0x1D)}));
  s.add("actions",
        action_block({push({1, 2}), op(0x0A), push({std::string("x")}), op(0x4D), op(0x1D)}));
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one folder is expected; otherwise the program ends with 2 before any seed is written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  SeedWriter s(argv[1]);
  archives(s);
  models(s);
  animations(s);
  tables(s);
  sounds(s);
  movies(s);
  return 0;
}
