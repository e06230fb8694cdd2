#pragma once
// Models with switch groups and geometry, assembled as records for the model tests.
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-assets/testing/model_builder.hpp"

namespace kq::engine::testing {

inline constexpr std::uint32_t kPristine = 0xACB51200;   // a group's state-0 record
inline constexpr std::uint32_t kStateOne = 0x7687DF41;   // its state-1 record

// An assets::Model whose groups view vertex bytes kept alive by the fixture.
struct SwitchModel {
  std::deque<std::vector<std::uint8_t>> bytes;
  assets::Model model;

  SwitchModel() {
    model.info.lod_count = 1;
    model.switches = assets::ModelSwitches{};
    model.materials.push_back(assets::MaterialRecord{});  // drawn, and collides
  }

  std::uint16_t node(std::optional<std::uint16_t> parent, assets::Vec3 at = {0, 0, 0},
                     std::uint32_t hash = 0) {
    model.nodes.push_back(assets::testing::fixture_node(
        hash ? hash : 0x100 + static_cast<std::uint32_t>(model.nodes.size()), parent, at));
    return static_cast<std::uint16_t>(model.nodes.size() - 1);
  }

  // A group of float4 positions (w carried) drawn as one strip over all of them.
  static assets::PrimitiveGroup group_of(std::vector<std::uint8_t>& storage,
                                         const std::vector<std::array<float, 4>>& points) {
    storage.resize(points.size() * 16);
    std::memcpy(storage.data(), points.data(), storage.size());
    assets::PrimitiveGroup g;
    g.declaration = {assets::VertexElement{0, 0, 0, assets::DeclType::Float4, assets::DeclUsage::Position}};
    g.stride = 16;
    g.vertex_count = static_cast<std::uint32_t>(points.size());
    g.vertex_data = storage;
    for (std::uint16_t i = 0; i < points.size(); ++i) g.indices.push_back(i);
    if (points.size() >= 3) {
      g.ranges.push_back(assets::PrimitiveRange{0, 0, static_cast<std::uint16_t>(points.size() - 2), 0,
                                                0, 0});
    }
    return g;
  }

  // A slot with one group holding the points, drawn on the node.
  std::uint8_t geometry(std::uint16_t on, const std::vector<std::array<float, 4>>& points,
                        assets::GeometryKind kind = assets::GeometryKind::Mesh) {
    bytes.emplace_back();
    assets::GeometrySlot slot;
    slot.kind = kind;
    slot.groups.push_back(group_of(bytes.back(), points));
    model.slots.push_back(std::move(slot));
    const auto s = static_cast<std::uint8_t>(model.slots.size() - 1);
    model.segments.push_back(assets::ModelSegment{on, s, 1});
    return s;
  }

  // The eight corners of a box from lo to hi.
  std::uint8_t box(std::uint16_t on, assets::Vec3 lo, assets::Vec3 hi) {
    std::vector<std::array<float, 4>> pts;
    for (int k = 0; k < 8; ++k) {
      pts.push_back({k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2], 1});
    }
    return geometry(on, pts);
  }

  // A group whose state 0 shows the nodes and whose state 1 hides them; more states may follow.
  assets::SwitchGroup& group(std::vector<std::uint16_t> nodes) {
    assets::SwitchGroup g;
    assets::SwitchState shown{kPristine, {}}, hidden{kStateOne, {}};
    for (auto n : nodes) {
      shown.entries.push_back({n, 1});
      hidden.entries.push_back({n, 0});
      model.switches->switchable.push_back(n);
    }
    g.states = {shown, hidden};
    g.actions.resize(2);
    model.switches->groups.push_back(std::move(g));
    return model.switches->groups.back();
  }
};

}  // namespace kq::engine::testing
