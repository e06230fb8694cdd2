#pragma once
// What a prop worker thread builds for one template key from its own view of the archive: the
// model with its textures, the collision record and part sets, the breakable parts and, for a
// merged batch, its member ids.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "kq-alpha/props/prop_build.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::props {

// The built template, or the text of the first failure.
std::expected<BuiltProp, std::string> build_prop_template(engine::AssetStore& store,
                                                          std::uint32_t key);

}  // namespace kq::alpha::props
