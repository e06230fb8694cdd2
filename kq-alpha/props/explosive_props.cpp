#include "kq-alpha/props/explosive_props.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::scene {

namespace {

// The exploding props and their reach, first match wins.
constexpr std::array<std::pair<std::string_view, float>, 6> kExplodingProps{{
    {"vzoutpost_fueltanks", 5.0f},
    {"global_barrelb", 0.5f},
    {"global_barrelc", 0.5f},
    {"global_barreloil", 0.5f},
    {"global_barrel", 0.5f},
    {"global_barrela", 0.5f},
}};

constexpr float kMaxRaise = 1.2f;

}  // namespace

std::vector<ExplosiveProp> explosive_barrel_table(const engine::World& world) {
  static const auto hashes = [] {
    std::array<std::pair<assets::NameHash, float>, kExplodingProps.size()> out{};
    for (std::size_t i = 0; i < kExplodingProps.size(); ++i) {
      out[i] = {assets::hash_name(kExplodingProps[i].first), kExplodingProps[i].second};
    }
    return out;
  }();
  std::vector<ExplosiveProp> out;
  for (std::uint32_t i = 0; i < world.placed.size(); ++i) {
    const engine::PlacedObject& p = world.placed[i];
    const auto name = world.tables.name_by_id.find(p.template_id);
    if (name == world.tables.name_by_id.end()) continue;
    const assets::NameHash h = assets::hash_name(name->second);
    const auto match = std::find_if(hashes.begin(), hashes.end(), [h](const auto& e) { return e.first == h; });
    if (match == hashes.end()) continue;
    const float r = match->second;
    out.push_back(ExplosiveProp{i, {p.position[0], p.position[1] + std::min(r, kMaxRaise), p.position[2]}, r});
  }
  return out;
}

}  // namespace kq::alpha::scene
