/*
 * Turns a model's parts into draw records on a frame's draw list, one per material range. The draw
 * functions differ in which node bytes select a part and which matrix places it; each ends in
 * push_ranges, which adds texture scrolling and material overrides. Node lists are indexed by a
 * part's node, and a node past the end of a list counts as zero. Some tests accept any non-zero
 * byte and others only the value 1, so the two byte helpers are not interchangeable. The draws
 * take the model as const; set_node_mask is the one function here that changes it.
 */
#include "kq-engine/model/render_model.hpp"

#include <cmath>

namespace kq::engine {
namespace {

bool byte_set(std::span<const std::uint8_t> list, std::size_t i) { return i < list.size() && list[i] != 0; }
bool byte_is_one(std::span<const std::uint8_t> list, std::size_t i) { return i < list.size() && list[i] == 1; }

// Truncation keeps the sign: 2.25 gives 0.25 and -2.25 gives -0.25. Dropping whole repeats keeps
// the offset small however large the time grows.
float frac(float x) { return x - std::trunc(x); }

// A state of 3 or more has no mask and yields an empty list, which hides nothing.
std::span<const std::uint8_t> state_mask(const RenderModel& m, std::uint8_t s) {
  return s < 3 ? std::span<const std::uint8_t>(m.state_masks[s]) : std::span<const std::uint8_t>();
}

// Ranges pushed with the scrolling and override rules; `skip` may leave ranges out.
template <class Skip>
void push_ranges(DrawList& list, const RenderModel& model, const MeshPart& part,
                 const render::Mat4& world, std::optional<render::SkinRange> skin, Skip skip) {
  if (part.ranges.empty()) return;
  // The ranges of one part share this world-space centre as their sort position, so distance does
  // not order them among themselves.
  const render::Vec4 c = render::mul(world, render::Vec4{part.centre[0], part.centre[1], part.centre[2], 1});
  const bool scrolling = (model.scroll & 1) != 0;
  // Overrides apply only while this byte is 0; its default of 2 leaves them off.
  const bool overrides = model.overrides_off == 0;
  for (std::size_t i = 0; i < part.ranges.size(); ++i) {
    if (skip(i)) continue;
    const DrawRange& r = part.ranges[i];
    render::DrawRecord d;
    d.skin = skin;
    d.indexed = 1;
    d.first = r.first;
    d.count = r.count;
    d.base_vertex = 0;
    d.index_buffer = part.index_buffer;
    d.vertex_buffer = part.vertex_buffer;
    d.world = world;
    d.material = r.material;
    // The override list may be shorter than the ranges or hold empty entries; either way the range
    // keeps its own material.
    if (overrides && i < part.range_materials.size() && part.range_materials[i]) {
      d.material = *part.range_materials[i];
    }
    if (scrolling && i < part.uv_rates.size()) {
      d.uv_offset = {frac(part.uv_rates[i][0] * model.time), frac(part.uv_rates[i][1] * model.time)};
    }
    d.topology = part.topology;
    d.sort_position = {c[0], c[1], c[2]};
    d.tie = 0;
    // Comes from the range itself, so a material override leaves it unchanged.
    d.back_to_front = r.translucent;
    d.pass = kModelPass;
    render::push_draw(list, d);
  }
}

// The bone matrix replaces the node transform rather than adding to it. Skinned parts, unattached
// parts and parts whose bone is out of range fall back to the node transform. The index is checked
// against both the count and the span, so a count larger than the span cannot cause a read past
// its end.
render::Mat4 posed_world(const MeshPart& p, const render::Mat4& instance,
                         std::span<const render::Mat4> bones, std::size_t bone_count) {
  if (p.attached && p.bone < bone_count && p.bone < bones.size() && p.palette.empty()) {
    return render::mul(instance, bones[p.bone]);
  }
  return render::mul(instance, p.node_transform);
}

void draw_by_rule(DrawList& list, const RenderModel& model, const render::Mat4& instance,
                  std::uint8_t s) {
  for (const auto& p : model.parts) {
    if (part_hidden(model, p.node, s)) continue;
    push_part_draws(list, model, p, render::mul(instance, p.node_transform), std::nullopt);
  }
}

}  // namespace

bool part_hidden(const RenderModel& model, std::uint16_t node, std::uint8_t s,
                 std::optional<std::span<const std::uint8_t>> given) {
  std::optional<std::span<const std::uint8_t>> stand_in = given;
  // A list given by the caller wins over the model's own replacement.
  if (!stand_in && model.replacement) stand_in = std::span<const std::uint8_t>(*model.replacement);
  if (s != 0 || !stand_in) return byte_set(state_mask(model, s), node);
  return byte_set(*stand_in, node) || byte_is_one(model.hidden, node);
}

void push_part_draws(DrawList& list, const RenderModel& model, const MeshPart& part,
                     const render::Mat4& world, std::optional<render::SkinRange> skin) {
  push_ranges(list, model, part, world, skin, [](std::size_t) { return false; });
}

void draw_model_parts(DrawList& list, const RenderModel& model, const render::Mat4& instance) {
  draw_by_rule(list, model, instance, model.state);
}

void draw_model_parts_in_state(DrawList& list, const RenderModel& model,
                               const render::Mat4& instance, std::uint8_t state) {
  draw_by_rule(list, model, instance, state);
}

void draw_model_parts_masked(DrawList& list, const RenderModel& model, const render::Mat4& instance,
                             std::span<const std::uint8_t> nodes) {
  for (const auto& p : model.parts) {
    // A hide list in which only the value 1 hides; the model's own masks and state are not
    // consulted.
    if (byte_is_one(nodes, p.node)) continue;
    push_part_draws(list, model, p, render::mul(instance, p.node_transform), std::nullopt);
  }
}

void draw_model_parts_only(DrawList& list, const RenderModel& model, const render::Mat4& instance,
                           std::span<const render::Mat4> bones, std::size_t bone_count,
                           std::span<const std::uint8_t> nodes) {
  for (const auto& p : model.parts) {
    // A show list: a non-zero byte draws the part, and a node beyond the list is left out.
    if (!byte_set(nodes, p.node)) continue;
    push_part_draws(list, model, p, posed_world(p, instance, bones, bone_count), std::nullopt);
  }
}

void draw_model_parts_posed(DrawList& list, const RenderModel& model, const render::Mat4& instance,
                            std::span<const render::Mat4> bones, std::size_t bone_count,
                            std::uint8_t state, std::span<const std::uint8_t> nodes) {
  for (const auto& p : model.parts) {
    // A non-zero byte in the node list draws the part even where the state mask holds 1. Mask
    // values other than 1 do not hide here, unlike in part_hidden.
    const bool drawn = byte_set(nodes, p.node) || !byte_is_one(state_mask(model, state), p.node);
    if (!drawn) continue;
    push_part_draws(list, model, p, posed_world(p, instance, bones, bone_count), std::nullopt);
  }
}

void draw_flagged_parts_attached(DrawList& list, const RenderModel& model, const render::Mat4& base,
                                 const render::Mat4& attachment) {
  const render::Mat4 ba = render::mul(base, attachment);
  for (const auto& p : model.parts) {
    // State mask 2 works as a show list here, with 1 as the selecting value. Skinned parts are
    // passed over, since this path sets up no bone palette.
    if (!byte_is_one(model.state_masks[2], p.node) || !p.palette.empty()) continue;
    push_part_draws(list, model, p, render::mul(ba, p.node_transform), std::nullopt);
  }
}

// Rigid parts follow their attachment bone or node, while each skinned part gets its own palette
// upload. A failed upload ends the call with its error, and draws pushed before it stay in the
// list.
render::RenderResult<void> draw_model_parts_skinned(
    render::Gpu& gpu, DrawList& list, const RenderModel& model, const render::Mat4& instance,
    std::span<const render::Mat4> attachment_bones, std::size_t attachment_count,
    std::span<const render::Mat4> skin_bones, std::size_t skin_count,
    std::optional<std::span<const std::uint8_t>> nodes) {
  std::vector<render::Mat4> palette;  // reused from part to part
  const std::size_t skins = std::min(skin_count, skin_bones.size());
  for (const auto& p : model.parts) {
    if (part_hidden(model, p.node, model.state, nodes)) continue;
    if (p.palette.empty()) {
      render::Mat4 world = render::mul(instance, p.node_transform);
      if (p.attached && p.bone < attachment_count && p.bone < attachment_bones.size()) {
        world = render::mul(instance, attachment_bones[p.bone]);
      }
      push_part_draws(list, model, p, world, std::nullopt);
      continue;
    }
    palette.clear();
    // A bone out of range becomes the identity instead of being dropped, so later entries keep
    // their slots. With 10 usable bones, a palette of 3, 12, 4 gives bone 3, identity, bone 4.
    for (std::uint16_t b : p.palette) palette.push_back(b < skins ? skin_bones[b] : render::identity_matrix());
    auto skin = gpu.set_skin(palette);
    if (!skin) return std::unexpected(skin.error());
    push_part_draws(list, model, p, render::mul(instance, p.node_transform), *skin);
  }
  return {};
}

render::RenderResult<void> draw_model_parts_skinned_default(
    render::Gpu& gpu, DrawList& list, const RenderModel& model, const render::Mat4& instance,
    std::span<const render::Mat4> attachment_bones, std::size_t attachment_count,
    std::span<const render::Mat4> skin_bones, std::size_t skin_count) {
  return draw_model_parts_skinned(gpu, list, model, instance, attachment_bones, attachment_count,
                                  skin_bones, skin_count, std::nullopt);
}

void draw_model_parts_filtered(DrawList& list, const RenderModel& model,
                               const render::Mat4& instance,
                               const std::function<bool(std::uint16_t)>& skip) {
  for (const auto& p : model.parts) {
    // Hiding goes by state 0 whatever state the model is in.
    if (part_hidden(model, p.node, 0)) continue;
    push_ranges(list, model, p, render::mul(instance, p.node_transform), std::nullopt,
                [&](std::size_t i) { return i < p.range_keys.size() && skip(p.range_keys[i]); });
  }
}

void set_node_mask(RenderModel& model, std::span<const std::uint8_t> bytes) {
  // Bits are only added and lists only grow, so a call can hide more nodes but not clear earlier
  // bytes. State mask 2 is left alone.
  for (auto* list : {&model.hidden, &model.state_masks[0], &model.state_masks[1]}) {
    if (list->size() < bytes.size()) list->resize(bytes.size(), 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) (*list)[i] |= bytes[i];
  }
}

bool mask_has_any(const RenderModel& model) {
  for (auto b : model.state_masks[2]) {
    if (b != 0) return true;
  }
  return false;
}

bool model_has_skinned_part(const RenderModel& model) {
  for (const auto& p : model.parts) {
    if (!p.palette.empty()) return true;
  }
  return false;
}

std::uint32_t total_part_elements(const RenderModel& model) {
  std::uint32_t n = 0;
  // Counts draw ranges, hidden parts included, not indices.
  for (const auto& p : model.parts) n += static_cast<std::uint32_t>(p.ranges.size());
  return n;
}

}  // namespace kq::engine
