#pragma once
// What a prop worker thread builds for one template key from its own view of the archive: the
// model with its textures, the collision record and part sets, the breakable parts and, for a
// merged batch, its member ids.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "kq-alpha/props/prop_build.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::props {

// The built template, or the text of the first failure.
std::expected<BuiltProp, std::string> build_prop_template(engine::AssetStore& store,
                                                          std::uint32_t key);

// One build as a worker answers it: a build that throws answers its failure, so that its key
// is marked failed instead of staying in flight with its worker gone.
PropBuild guarded_prop_build(std::uint32_t key,
                             const std::function<std::expected<BuiltProp, std::string>()>& build);

}  // namespace kq::alpha::props
