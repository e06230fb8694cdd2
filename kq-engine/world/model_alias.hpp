#pragma once
// The model keys the game's data names under keys that the engine replaces, and the keys
// that count as present without a model asset of their own.
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace kq::engine {

struct ModelAlias {
  bool present = false;  // the resolved key names a model the world knows (or needs none)
  std::uint32_t key = 0;
  friend bool operator==(const ModelAlias&, const ModelAlias&) = default;
};

inline constexpr std::uint32_t kDumbBombModelKey = 0x2e7cb0b5;

// A key in `known` stays as it is; two keys are replaced by their stand-ins (present only
// when the stand-in is known); the dumb bomb's key counts as present without a model; any
// other key stays and is absent.
ModelAlias model_alias_key(std::uint32_t key, const std::unordered_set<std::uint32_t>& known);

// The stand-in for a replaced model key, or the key itself.
std::uint32_t replaced_model_key(std::uint32_t key);

}  // namespace kq::engine
