/*
 * Exercises drawing and preparation of models through draw lists and a recording GPU, so results
 * can be compared as plain values. The draw tests fill a RenderModel by hand and compare the
 * material ids of the listed entries. The preparation tests take a DrawModelSource through
 * prepare_render_model, where the RenderCache supplies material ids and the translucent set. The
 * remaining tests give plain values to the switch parsers and to separate steps for install
 * search, wheels, gait, regions and buffer filling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kq-engine/model/draw_steps.hpp"
#include "kq-engine/model/model_preparation.hpp"
#include "kq-engine/model/placed_steps.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/model/render_switches.hpp"
#include "kq-render/recording_gpu.hpp"
#include "kq-render/vertex_layout.hpp"
#include "kq-assets/archive/hash.hpp"

namespace {

using namespace kq::engine;
using kq::render::Mat4;
using kq::render::MaterialId;

// The ranges all cover the same three indices, so the material id is what tells one drawn range
// from another.
MeshPart part(std::uint16_t node, std::vector<std::uint32_t> materials) {
  MeshPart p;
  p.node = node;
  for (auto m : materials) p.ranges.push_back({0, 3, MaterialId{m}, false});
  return p;
}

// Keeps the order of the list, so comparisons check the sequence of draws as well as their set.
std::vector<std::uint32_t> drawn(const DrawList& list) {
  std::vector<std::uint32_t> out;
  for (const auto& e : list.entries) out.push_back(e.record.material.value);
  return out;
}

TEST(RenderModelDraws, FreshModelDrawsOwnMaterials) {
  RenderModel m;
  m.parts = {part(0, {1, 2})};
  // Range 0 has a replacement material and range 1 has none. The single uv rate below likewise
  // serves range 0, and range 1, past the end of the rates, keeps a zero offset.
  m.parts[0].range_materials = {MaterialId{9}, std::nullopt};
  m.parts[0].uv_rates = {{0.3f, -0.5f}};
  DrawList list;
  draw_model_parts(list, m, kq::render::identity_matrix());
  EXPECT_EQ(drawn(list), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(list.entries[0].record.uv_offset, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(list.entries[0].record.pass, kModelPass);

  // Until this is cleared the replacement material 9 is ignored, as the first draw showed. Range 1
  // has no replacement and keeps its own material 2 either way.
  m.overrides_off = 0;
  m.scroll = 1;
  m.time = 2.5f;
  list = {};
  draw_model_parts(list, m, kq::render::identity_matrix());
  EXPECT_EQ(drawn(list), (std::vector<std::uint32_t>{9, 2}));
  // The offset is rate times time with the whole part dropped and the sign kept: 0.3 * 2.5 = 0.75,
  // and -0.5 * 2.5 = -1.25 becomes -0.25.
  EXPECT_NEAR(list.entries[0].record.uv_offset[0], 0.75f, 1e-5f);
  EXPECT_NEAR(list.entries[0].record.uv_offset[1], -0.25f, 1e-5f);
  EXPECT_EQ(list.entries[1].record.uv_offset, (std::array<float, 2>{0, 0}));
}

TEST(RenderModelDraws, MaskRule) {
  RenderModel m;
  m.parts = {part(0, {1}), part(1, {2}), part(5, {3})};
  // A nonzero byte hides the node with that index. State 0 hides node 1; state 1 hides node 0, and
  // its one-byte mask does not reach node 1, which is drawn.
  m.state_masks[0] = {0, 1};
  m.state_masks[1] = {1};
  m.hidden = {1, 0, 0, 0, 0, 1};
  auto run = [&](std::uint8_t s) {
    DrawList list;
    draw_model_parts_in_state(list, m, kq::render::identity_matrix(), s);
    return drawn(list);
  };
  EXPECT_EQ(run(0), (std::vector<std::uint32_t>{1, 3}));  // node 5 past the mask: drawn
  EXPECT_EQ(run(1), (std::vector<std::uint32_t>{2, 3}));  // hidden has no effect
  // The replacement takes the place of the state 0 mask and is joined with hidden, so nodes 0 and
  // 5 go and node 1 comes back. State 1 still uses its own mask and still ignores hidden.
  m.replacement = std::vector<std::uint8_t>{0, 0};
  EXPECT_EQ(run(0), (std::vector<std::uint32_t>{2}));     // hidden counts with a replacement
  EXPECT_EQ(run(1), (std::vector<std::uint32_t>{2, 3}));

  DrawList only;
  // Here a nonzero byte selects a node for drawing.
  draw_model_parts_only(only, m, kq::render::identity_matrix(), {}, 0, std::vector<std::uint8_t>{0, 1});
  EXPECT_EQ(drawn(only), (std::vector<std::uint32_t>{2}));  // node 5 past the list: not drawn
  DrawList masked;
  // Here a nonzero byte hides instead, so node 0 goes. Node 5 is drawn although hidden marks it:
  // the mask passed in is the one that counts.
  draw_model_parts_masked(masked, m, kq::render::identity_matrix(), std::vector<std::uint8_t>{1});
  EXPECT_EQ(drawn(masked), (std::vector<std::uint32_t>{2, 3}));
}

TEST(RenderModelDraws, SetNodeMaskGrowsAndOrs) {
  RenderModel m;
  m.hidden = {0, 1, 0, 0};
  m.state_masks[0] = {1, 0, 0, 0};
  m.state_masks[1] = {0, 0, 0, 2};
  // Ten bytes against masks of four: hidden and both state masks must grow to ten, with the new
  // places filled from these bytes.
  std::vector<std::uint8_t> bytes(10, 0);
  bytes[0] = bytes[9] = 1;
  set_node_mask(m, bytes);
  EXPECT_EQ(m.hidden, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
  // Existing bytes are merged, not overwritten: the 2 at index 3 meets a 0 and stays 2.
  EXPECT_EQ(m.state_masks[1], (std::vector<std::uint8_t>{1, 0, 0, 2, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(m.state_masks[0].size(), 10u);
}

TEST(RenderModelDraws, SkinnedPaletteAndAttachment) {
  kq::render::RecordingGpu gpu;
  ASSERT_TRUE(gpu.begin_frame({}));
  RenderModel m;
  m.parts = {part(0, {1}), part(1, {2}), part(2, {3})};
  m.parts[0].palette = {0, 7};  // 7 is past the skin bones
  m.parts[1].attached = true;
  m.parts[1].bone = 1;
  m.parts[2].attached = true;
  m.parts[2].bone = 4;  // past the attachment bones: its node transform
  Mat4 moved = kq::render::identity_matrix();
  // Element 12 is the x translation, so anything that follows a bone shows 5 there and anything
  // left on its node transform shows 0.
  moved[12] = 5;
  const std::vector<Mat4> bones{moved, moved};
  DrawList list;
  ASSERT_TRUE(draw_model_parts_skinned_default(gpu, list, m, kq::render::identity_matrix(), bones, 2, bones, 2));
  ASSERT_EQ(list.entries.size(), 3u);
  ASSERT_TRUE(list.entries[0].record.skin);
  // The out-of-range bone 7 still takes its place in the palette, which keeps the later slots
  // aligned; it is filled with the identity, as the check after end_frame shows.
  EXPECT_EQ(list.entries[0].record.skin->count, 2u);
  // A frame is recorded only when it ends, so the palette can be read only after end_frame.
  ASSERT_EQ(gpu.frames().size(), 0u);
  EXPECT_EQ(list.entries[1].record.world[12], 5.0f);
  EXPECT_EQ(list.entries[2].record.world[12], 0.0f);
  ASSERT_TRUE(gpu.end_frame());
  EXPECT_EQ(gpu.frames()[0].palette[1], kq::render::identity_matrix());
  // Outside a frame the skin fails and the error comes back.
  DrawList late;
  EXPECT_FALSE(draw_model_parts_skinned_default(gpu, late, m, kq::render::identity_matrix(), bones, 2, bones, 2));
}

TEST(RenderModelDraws, FilteredSkipsKeys) {
  RenderModel m;
  m.parts = {part(0, {1, 2, 3})};
  // Two keys for three ranges: key 4 passes, key 5 is skipped by the predicate, and the third
  // range, having no key, is drawn.
  m.parts[0].range_keys = {4, 5};
  DrawList list;
  draw_model_parts_filtered(list, m, kq::render::identity_matrix(), [](std::uint16_t k) { return k == 5; });
  EXPECT_EQ(drawn(list), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(total_part_elements(m), 3u);
}

// A vertical strip: position (x, y, z) and uv (u, v), v growing as z falls.
DrawGeometry strip(bool flat) {
  DrawGeometry g;
  g.layout = kq::render::vertex_layout_from_elements(
                 {{kq::render::Semantic::position(), kq::render::VertexFormat::Float3},
                  {kq::render::Semantic::tex_coord(0), kq::render::VertexFormat::Float2}})
                 .value();
  // Five floats for each vertex. When not flat, z runs 0, -1, -2 while v runs 0, 1, 2; when flat,
  // z stays 0 and there is no slope to measure.
  const float v[] = {0, 0, 0, 0, 0,  0, 0, flat ? 0.f : -1.f, 0, 1,  0, 2, flat ? 0.f : -2.f, 0, 2};
  g.vertices.resize(sizeof v);
  std::memcpy(g.vertices.data(), v, sizeof v);
  // Read as little-endian 16-bit pairs, these are the indices 0, 1 and 2, which the group's count
  // of 3 covers.
  g.indices = {0, 0, 1, 0, 2, 0};
  g.groups = {{0, 3, 0}};
  return g;
}

TEST(ModelPreparation, TextureFlow) {
  const auto rate = gather_position_uv(strip(false), 0, 3);
  EXPECT_EQ(rate[0], 0.0f);
  // z falls by one for each unit of v, hence -1. Where there is no slope, or the range runs past
  // the indices, the result is the fixed {0, 0.5} instead.
  EXPECT_EQ(rate[1], -1.0f);
  EXPECT_EQ(gather_position_uv(strip(true), 0, 3), (std::array<float, 2>{0, 0.5f}));
  EXPECT_EQ(gather_position_uv(strip(false), 2, 5), (std::array<float, 2>{0, 0.5f}));  // past the indices
}

TEST(ModelPreparation, PartsBuffersAndGlowCopy) {
  kq::render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  DrawModelSource src;
  src.key = 0xabc;
  GameMaterial glow;
  glow.first_value = kGlowMaterialName;
  glow.flags = 0x8;
  glow.constants[9] = 1.0f;
  src.materials = {glow};
  src.geometries = {strip(false)};
  src.geometries[0].groups.push_back({0, 3, 4});  // out of range: material 0
  src.geometries[0].node_transform[12] = 2.0f;
  src.geometries[0].centre = {3, 0, 0};
  src.node_lists[2] = {1};
  auto m = prepare_render_model(gpu, cache, src, {}, false);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->parts.size(), 1u);
  const MeshPart& p = m->parts[0];
  // The new cache gives the glow material id 1 and its copy id 2, which becomes the replacement
  // for range 0. Id 0 marks a group whose material index is past the list, and such a range gets
  // no replacement.
  EXPECT_EQ(p.ranges[0].material.value, 1u);
  EXPECT_EQ(p.ranges[1].material.value, 0u);
  ASSERT_TRUE(p.range_materials[0]);
  EXPECT_EQ(p.range_materials[0]->value, 2u);
  EXPECT_FALSE(p.range_materials[1]);
  EXPECT_EQ(p.uv_rates[0], (std::array<float, 2>{0, -1}));
  // Both groups cover the same sloped strip, yet the range without a glow copy gets a zero rate.
  EXPECT_EQ(p.uv_rates[1], (std::array<float, 2>{0, 0}));
  // The centre is moved into the node's own frame: 3 minus the node's x translation of 2 is 1.
  EXPECT_EQ(p.centre[0], 1.0f);
  EXPECT_EQ(m->overrides_off, 2);
  EXPECT_TRUE(mask_has_any(*m));
  EXPECT_EQ(gpu.resource_counts(), (kq::render::ResourceCounts{1, 1, 0}));
  // A source with no geometry is not an error; it gives a model without parts.
  EXPECT_TRUE(prepare_render_model(gpu, cache, DrawModelSource{}, {}, false)->parts.empty());
}

// Each group's range: its material's id (0 past the material list), translucent when the
// cache's translucent set holds that id; the same ranges the geometry step gives.
TEST(ModelPreparation, RangesFollowGroupMaterials) {
  kq::render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  GameMaterial opaque;
  opaque.first_value = 0x11;
  GameMaterial see_through;
  see_through.first_value = 0x22;
  // This flag is what puts the material in the cache's translucent set, so its range is expected
  // to end in true.
  see_through.flags = 0x1;
  DrawModelSource src;
  src.materials = {opaque, see_through};
  src.geometries = {strip(true)};
  // Each group is first index, index count and material index. Material index 1 becomes id 2,
  // since ids begin at 1, and 9 is past the two materials.
  src.geometries[0].groups = {{0, 3, 1}, {1, 2, 0}, {2, 1, 9}};
  auto m = prepare_render_model(gpu, cache, src, {}, false);
  ASSERT_TRUE(m);
  const auto& ranges = m->parts.at(0).ranges;
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0], (DrawRange{0, 3, MaterialId{2}, true}));
  EXPECT_EQ(ranges[1], (DrawRange{1, 2, MaterialId{1}, false}));
  EXPECT_EQ(ranges[2], (DrawRange{2, 1, MaterialId{0}, false}));

  const std::vector<GeometryPartRef> refs = {{0, 3, 1}, {1, 2, 0}, {2, 1, 9}};
  std::vector<GeometryPartKey> keyed;
  // The id list is indexed by material position, so it must follow the order of src.materials for
  // the keys to match the prepared ranges.
  render_model_geometry_step(refs, std::vector<std::uint32_t>{1, 2}, cache.translucent, keyed);
  ASSERT_EQ(keyed.size(), ranges.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    EXPECT_EQ(ranges[i], (DrawRange{keyed[i].part.first_index, keyed[i].part.index_count,
                                    MaterialId{keyed[i].key}, keyed[i].in_set}));
  }
}

TEST(ModelPreparation, TextureUploadedOncePerCacheWithFullChain) {
  kq::render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  TextureImage t;
  t.width = t.height = 256;
  // Supplies the levels 256, 128, 64 and 32, at four bytes a pixel; the smaller ones are left out
  // on purpose.
  for (std::uint32_t s = 256; s >= 32; s /= 2) t.mips.emplace_back(s * s * 4, 7);
  ASSERT_EQ(t.mips.size(), 4u);
  ASSERT_TRUE(upload_texture_once(cache, gpu, 1, t));
  ASSERT_TRUE(upload_texture_once(cache, gpu, 1, t));
  EXPECT_EQ(gpu.resource_counts().textures, 1u);
  // A full chain from 256 down to 1 has nine levels, so five were added to the four supplied.
  EXPECT_EQ(gpu.texture_mips(cache.textures.at(1).handle)->size(), 9u);
  ASSERT_TRUE(upload_texture_once(cache, gpu, 2, std::nullopt));
  // The earlier upload without an image is remembered under id 2, so a real image that comes later
  // does not replace it.
  ASSERT_TRUE(upload_texture_once(cache, gpu, 2, t));
  EXPECT_EQ(cache.textures.at(2).alpha_varies, kTextureMissing);
}

TEST(RenderSwitches, Parsers) {
  EXPECT_TRUE(parse_lighting(std::string("Linear")));
  EXPECT_FALSE(parse_lighting(std::string("linear")));
  EXPECT_EQ(parse_cloud_mass(std::nullopt), 400.0f);
  EXPECT_EQ(parse_cloud_mass(std::string("abc")), 400.0f);
  // The number must begin at the first character; a leading space gives the default, just as text
  // or an unset value does.
  EXPECT_EQ(parse_cloud_mass(std::string(" 5")), 400.0f);
  EXPECT_EQ(parse_cloud_mass(std::string("5")), 5.0f);
  EXPECT_EQ(parse_tint_flags(std::string("0x10")), 0x10);
  // Digits are read as hex even without a prefix, and surrounding spaces are dropped. An
  // upper-case 0X, a minus sign or a prefix without digits gives 0.
  EXPECT_EQ(parse_tint_flags(std::string(" 10 ")), 0x10);
  EXPECT_EQ(parse_tint_flags(std::string("0X10")), 0);
  EXPECT_EQ(parse_tint_flags(std::string("-1")), 0);
  EXPECT_EQ(parse_tint_flags(std::string("0x")), 0);
  // Longer values keep their low 16 bits.
  EXPECT_EQ(parse_tint_flags(std::string("12345")), 0x2345);
  // Spaces, a plus sign and upper-case digits are accepted here, but an entry with a 0x prefix is
  // dropped, as are empty and non-hex ones.
  EXPECT_EQ(parse_material_dump(std::string("ff, +1A,0x5,,zz")), (std::vector<std::uint32_t>{0xff, 0x1a}));
  EXPECT_TRUE(parse_log_foliage(std::string("on")));
  EXPECT_FALSE(parse_log_foliage(std::string("On")));
  const auto s = parse_render_switches([](std::string_view n) -> SwitchValue {
    if (n == "KQ_TILES_UNDER") return std::string();
    // The tint list does accept 0x. The last entry has nine hex digits, too many for 32 bits, and
    // is dropped.
    if (n == "KQ_TINT_MATERIAL") return std::string("0x1A2b,+ff,,zz,123456789");
    return std::nullopt;
  });
  EXPECT_TRUE(s.tiles_under);
  EXPECT_EQ(s.tint.materials, (std::unordered_set<std::uint32_t>{0x1a2b, 0xff}));
  // Lighting is on when its variable is not set.
  EXPECT_TRUE(s.lighting);
}

TEST(PlacedSteps, InstallSearchOrder) {
  std::vector<std::string> tried;
  auto hit = publisher_folder_candidates(
      kProgramFilesVariables,
      [](std::string_view v) -> std::optional<std::string> {
        return v == "ProgramFiles(x86)" ? "/a" : "/b";
      },
      [&](const std::filesystem::path& p) -> std::optional<GameInstall> {
        tried.push_back(p.string());
        // Accepting the second probe ends the search, so the folder under /b is never tried: both
        // publishers are tested under one variable before the next variable is read.
        if (tried.size() == 2) return GameInstall{p, p / "data"};
        return std::nullopt;
      });
  ASSERT_TRUE(hit);
  // Joined as the system joins paths (with backslashes on Windows).
  const auto under_a = [](const char* publisher) {
    return (std::filesystem::path("/a") / publisher / "Harrowmark 2 Salt and Smoke").string();
  };
  EXPECT_EQ(tried, (std::vector<std::string>{under_a("Orvane Games"), under_a("Wayfare Games")}));
}

TEST(PlacedSteps, WheelsAndGait) {
  std::vector<Mat4> out;
  const std::vector<DrivableWheelPart> wheels{{{1, 0, 2}, false}};
  const std::vector<std::array<float, 2>> angles{{0.5f, 0.0f}};
  drivable_part_matrices(wheels, angles, out);
  // One wheel gives two matrices, which differ only once there is spin or steering.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], out[1]);  // no spin and no steering: the same
  EXPECT_EQ(out[1], kq::render::identity_matrix());

  std::vector<GaitClipMeasures> clips(2);
  for (auto& c : clips) c.measures = {1, 0, 1, 0};
  clips[0].rotations = clips[1].rotations = {{0, 0, 0, 1}};
  const std::vector<std::array<float, 4>> ref{{0, 0, 0, 1}};
  // The last argument is the best choice so far. Clip 0 matches exactly, so its distance 0 beats
  // 1e9; the identical clip 1 does not displace it.
  EXPECT_EQ(gait_clip_candidates(clips, ref, 1, {99, 1e9f}), (GaitChoice{0, 0}));
  // A count of 0 compares nothing and hands the incoming choice back unchanged.
  EXPECT_EQ(gait_clip_candidates(clips, ref, 0, {99, 1e9f}), (GaitChoice{99, 1e9f}));
}

}  // namespace

namespace {

TEST(PlacedSteps, RegionAndAppenders) {
  using namespace kq::engine;
  std::vector<PriorityRegion> regions(3);
  // The regions share one square, so position cannot separate them and the priorities must.
  for (auto& r : regions) r.polygon = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  regions[0].priority = 1;
  regions[1].priority = 2;
  regions[1].secondary = 5;
  regions[2].priority = 2;
  regions[2].secondary = 3;
  // Region 0 loses on priority. Regions 1 and 2 tie at 2, and the one with secondary 3 is returned
  // over the one with 5.
  EXPECT_EQ(region_at_point_step(regions, 0, 0, std::nullopt), 2u);
  EXPECT_EQ(region_at_point_step(regions, 5, 0, std::nullopt), std::nullopt);

  std::vector<std::uint8_t> buf;
  const std::vector<std::uint32_t> lead{9};
  const std::vector<std::array<std::uint32_t, 2>> pairs{{1, 2}};
  open_world_texture_step(lead, pairs, 7, {}, buf);
  // Four bytes for the lead word and 32 for the pair. The pair's values stand at bytes 4 and 12
  // with the 7 between them, and byte 23 is the high byte of a little-endian float at 20.
  ASSERT_EQ(buf.size(), 36u);
  EXPECT_EQ(buf[4], 1);
  EXPECT_EQ(buf[8], 7);
  EXPECT_EQ(buf[12], 2);
  EXPECT_EQ(buf[23], 0x3f);  // 1.0f
  std::vector<std::uint32_t> idx;
  const std::vector<std::array<std::uint16_t, 3>> tris{{1, 2, 3}};
  // The same list is passed as head and tail, so 9 appears on both sides of the triangle, whose
  // 16-bit indices are widened to 32 bits.
  scatter_instance_step(lead, tris, lead, idx);
  EXPECT_EQ(idx, (std::vector<std::uint32_t>{9, 1, 2, 3, 9}));
  const std::vector<WeaponSoundEntry> sounds{{1, kq::assets::hash_name("weapon_fire"), 0}, {2, 5, 0}};
  EXPECT_EQ(count_by_name_hash(sounds, "weapon_fire"), 1u);
}

}  // namespace
