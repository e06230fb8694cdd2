/*
 * Turns a script object's guid into its name and name-table entry, refusing objects that ride on
 * another or lack the human label.
 */
#include "kq-alpha/mission/human_entry.hpp"

#include <algorithm>

#include "kq-assets/archive/hash.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-game/host/object_table.hpp"

namespace kq::alpha::mission {

std::optional<HumanEntry> script_human_entry(const game::HostContext& host,
                                             const engine::WorldTables& names, std::uint32_t guid) {
  auto it = host.objects.find(guid);
  if (it == host.objects.end() || it->second.rides) return std::nullopt;
  // Hashed once, on the first call, because the labels are compared as hashes.
  static const std::uint32_t kHuman = assets::hash_name("human");
  const auto labels = game::object_label_hashes(it->second);
  if (std::find(labels.begin(), labels.end(), kHuman) == labels.end()) return std::nullopt;
  HumanEntry out{it->second.name};
  // A name missing from the table still gives an entry, with both numbers left at 0.
  if (auto entry = engine::lookup_name_entry(names, it->second.name)) {
    out.present = entry->model_present;
    out.id = entry->model_key;
  }
  return out;
}

}  // namespace kq::alpha::mission
