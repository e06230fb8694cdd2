/*
 * Resolves a model key against the known models, trying the fixed replacements only for a key that
 * is not known itself.
 */
#include "kq-engine/world/model_alias.hpp"

namespace kq::engine {

std::uint32_t replaced_model_key(std::uint32_t key) {
  switch (key) {
    case 0x7ee94b4e: return 0xce77d4cb;
    case 0x9221ac1c: return 0xbb034506;
    default: return key;
  }
}

ModelAlias model_alias_key(std::uint32_t key, const std::unordered_set<std::uint32_t>& known) {
  if (known.contains(key)) return {true, key};
  if (key == kDumbBombModelKey) return {true, key};
  std::uint32_t replaced = replaced_model_key(key);
  // An unknown replacement is still returned as the key, with present false.
  if (replaced != key) return {known.contains(replaced), replaced};
  return {false, key};
}

}  // namespace kq::engine
