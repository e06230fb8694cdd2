#pragma once
// Nodes that a switch state record turns on but that both ordinary switch states hide (the
// debris of a broken model): one dynamic box piece per such node, with a mass from the box's
// volume, and the model-space positions of the empty nodes named like them.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-engine/physics/collision.hpp"

namespace kq::engine {

inline constexpr float kSwitchPieceDensity = 1200.0f;  // kg per cubic metre of the box

struct SwitchPieces {
  PieceTemplate piece_template;  // every piece of kind 1, built with flag 1
  std::vector<Vec3> anchors;     // model space
};

// Nothing for a model without switchable nodes or whose switchable nodes carry no geometry.
std::optional<SwitchPieces> build_switch_pieces(const assets::Model& model, std::uint32_t first_lod);

}  // namespace kq::engine
