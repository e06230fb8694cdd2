#pragma once
// The model parts the hijack data hides on a vehicle model: for each (node, state) pair of the
// model's list, the part bound to that node is hidden with every node below it, unless the
// part's state shows something.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-assets/model/model.hpp"

namespace kq::alpha::hijack {

using PartState = std::pair<std::uint32_t, std::uint32_t>;  // (node name hash, state hash)

// One byte a node, set where the node is hidden.
std::vector<std::uint8_t> hidden_part_mask(const assets::Model& model,
                                           std::span<const PartState> pairs);

// "parts: the {} hides {} nodes ({})" with every pair of the list in hexadecimal.
std::string hidden_parts_line(std::string_view model_name, std::span<const std::uint8_t> mask,
                              std::span<const PartState> pairs);

}  // namespace kq::alpha::hijack
