#pragma once
// The prop worker's answer for one template key: the template as built, or why it could not
// be. One message per request, sent from a worker thread to the main thread.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/loading/scene_load.hpp"
#include "kq-alpha/props/prop_parts.hpp"

namespace kq::alpha::props {

struct BuiltProp {
  scene::TexturedModel model;
  // Models that must be in the renderer's model cache before the template is drawn.
  std::vector<std::pair<std::uint32_t, std::optional<scene::TexturedModel>>> sub_models;
  std::vector<std::uint32_t> batch_members;  // empty unless a merged batch of several props
  std::optional<PropCollision> collision;    // none when the shape kind is 2
  SharedPartSet piece_colliders;
  PropModelParts parts;
};

struct PropBuild {
  std::uint32_t key = 0;
  std::expected<BuiltProp, std::string> built;
};

}  // namespace kq::alpha::props
