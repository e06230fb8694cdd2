#pragma once
// The entity ids of every entity that carries one of a list of component kinds, gathered into
// one set while the world is built; road intersections that a destruction link lists stay out.
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>

#include "kq-assets/archive/layer.hpp"

namespace kq::engine {

void collect_component_ids(const assets::ComponentDb& layer, std::span<const std::string_view> names,
                           const std::unordered_set<std::uint32_t>& excluded, std::unordered_set<std::uint32_t>& out);

}  // namespace kq::engine
