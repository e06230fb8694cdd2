#pragma once
// Rigs from measurements given directly: a model of nodes and bounds built in code and a
// geometry that answers with fixed lists.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"

namespace kq::engine::testing {

class FixedGeometry final : public RigGeometry {
 public:
  std::vector<WheelCandidate> candidates;
  std::vector<SegmentBox> segments;
  std::vector<NodeMeasure> measures;  // the same answer about every wheel

  std::vector<WheelCandidate> wheel_candidates() const override { return candidates; }
  std::vector<SegmentBox> segment_boxes() const override { return segments; }
  std::vector<NodeMeasure> node_measurements(const Vec3&) const override { return measures; }
};

inline assets::ModelNode rig_node(std::uint32_t hash, std::optional<std::uint16_t> parent,
                                  Vec3 t = Vec3(0)) {
  assets::ModelNode n;
  n.name_hash = hash;
  n.parent = parent;
  n.local[3] = {t.x, t.y, t.z, 1};
  return n;
}

// A root with `count` children, bounds (-1, 0, -2.5) to (1, 1.5, 2.5).
inline assets::Model rig_model(std::uint32_t count) {
  assets::Model m;
  m.nodes.push_back(rig_node(0xB0D7, std::nullopt));
  for (std::uint32_t i = 0; i < count; ++i) m.nodes.push_back(rig_node(0x100 + i, 0));
  m.info.box_min = {-1, 0, -2.5f};
  m.info.box_max = {1, 1.5f, 2.5f};
  return m;
}

}  // namespace kq::engine::testing
