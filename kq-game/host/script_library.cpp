/*
 * Works out which script provides a module, given that modules are referred to by name but scripts
 * are stored under 32-bit keys. Adding a chunk records the globals it assigns, the modules it
 * imports and, for the library as a whole, the members read from each global. build_library_index
 * pairs names with scripts by name hash first, then by how many of those members a script assigns.
 * find_script asks that index, then the hash of the lower-cased name, then the string constants.
 * Scripts must be added before the first lookup, because the index is built once and kept.
 */
#include "kq-game/host/script_library.hpp"

#include <algorithm>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

void add_scripts_to_library(ScriptLibrary& library, std::uint32_t key, ScriptChunk chunk) {
  LibraryScript script;
  script.key = key;
  // A read of "Task.Start" adds "Start" under members["task"]. The module name is lower-cased for
  // lookups, but the member keeps its case because it is compared with assigned names, which keep
  // theirs.
  for (const auto& access : chunk.accesses) {
    if (access.kind == GlobalAccess::Kind::Assign) {
      script.assigned.insert(access.name);
    } else if (access.kind == GlobalAccess::Kind::GlobalFieldRead) {
      auto dot = access.name.find('.');
      if (dot == std::string::npos) continue;
      library.members[kq::ascii_lower(access.name.substr(0, dot))].insert(access.name.substr(dot + 1));
    }
  }
  for (const auto& def : chunk.definitions) {
    if (!def.argument) continue;
    if (def.name == "dynamic_import" || def.name == "inherit" || def.name == "import") {
      script.imports.insert(kq::ascii_lower(*def.argument));
    }
  }
  script.constants.reserve(chunk.string_constants.size());
  for (const auto& c : chunk.string_constants) script.constants.push_back(kq::ascii_lower(c));
  // Last, because the loops above still read the chunk.
  script.chunk = std::move(chunk);
  library.scripts.push_back(std::move(script));
}

// Gives null when no script has the key. The pointer leads into library.scripts, so adding a
// script can invalidate it.
const LibraryScript* script_by_key(const ScriptLibrary& library, std::uint32_t key) {
  for (const auto& s : library.scripts) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

// Gives a position, which is what the index stores; among duplicate keys the script added first
// wins.
static std::optional<std::uint32_t> first_script_with_key(const ScriptLibrary& library,
                                                          std::uint32_t key) {
  for (std::uint32_t i = 0; i < library.scripts.size(); ++i) {
    if (library.scripts[i].key == key) return i;
  }
  return std::nullopt;
}

namespace {
// score decides the ranking and includes the constant bonus, while matched is the plain member
// count that ends up in the index.
struct Candidate {
  std::string module;
  std::uint32_t score = 0;
  std::uint32_t matched = 0;
  std::uint32_t script = 0;
};
}  // namespace

// For module "task", a constant "task:start" earns 10 at once, while one that only matches as an
// identifier earns 2. The scan goes on after an identifier match because a later constant may
// still earn the 10.
static std::uint32_t constant_bonus(const LibraryScript& s, const std::string& module) {
  bool identifier = false;
  for (const auto& c : s.constants) {
    if (c.size() > module.size() && c.starts_with(module) && c[module.size()] == ':') return 10;
    if (!identifier && matches_identifier(c, module)) identifier = true;
  }
  return identifier ? 2 : 0;
}

LibraryIndex build_library_index(const ScriptLibrary& library) {
  std::vector<Candidate> candidates;
  for (const auto& [module, members] : library.members) {
    for (std::uint32_t i = 0; i < library.scripts.size(); ++i) {
      const auto& s = library.scripts[i];
      // A script that imports the module is a user of it and cannot be its provider.
      if (s.imports.contains(module)) continue;
      std::uint32_t matched = 0;
      for (const auto& m : members) matched += s.assigned.contains(m) ? 1 : 0;
      if (matched == 0) continue;
      // Three matched members and a "task:" constant give a score of 13 with matched still 3.
      candidates.push_back({module, matched + constant_bonus(s, module), matched, i});
    }
  }
  // This order decides the result, since the last loop gives a script to the first candidate that
  // reaches it. Equal scores favour the script with fewer assigned globals; module name and key
  // then keep the order repeatable.
  std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score > b.score;
    auto sa = library.scripts[a.script].assigned.size();
    auto sb = library.scripts[b.script].assigned.size();
    if (sa != sb) return sa < sb;
    if (a.module != b.module) return a.module < b.module;
    return library.scripts[a.script].key < library.scripts[b.script].key;
  });

  LibraryIndex index;
  std::vector<bool> taken(library.scripts.size(), false);
  // Known names go first, so a name that is also imported is tried by its imported hash only if
  // the known hash found no script.
  std::vector<std::pair<std::string, std::uint32_t>> direct(library.known.begin(), library.known.end());
  std::set<std::string> imported;
  for (const auto& s : library.scripts) imported.insert(s.imports.begin(), s.imports.end());
  for (const auto& name : imported) direct.emplace_back(name, assets::hash_name(name));
  for (const auto& [name, hash] : direct) {
    if (index.contains(name)) continue;
    auto found = first_script_with_key(library, hash);
    if (!found) continue;
    std::uint32_t matched = 0;
    if (auto it = library.members.find(name); it != library.members.end()) {
      for (const auto& m : it->second) matched += library.scripts[*found].assigned.contains(m) ? 1 : 0;
    }
    index[name] = {*found, matched};
    // Direct matches do not test this flag, so two names may share a script, but setting it keeps
    // the scored candidates away from it.
    taken[*found] = true;
  }
  for (const auto& c : candidates) {
    if (index.contains(c.module) || taken[c.script]) continue;
    index[c.module] = {c.script, c.matched};
    taken[c.script] = true;
  }
  return index;
}

// Counts constants that match the name as an identifier, looking only at scripts that have no
// index entry and do not import the name. Gives nothing when no constant matches.
std::optional<std::uint32_t> last_resort_script_choice(const ScriptLibrary& library,
                                                       const LibraryIndex& index,
                                                       std::string_view lower_name) {
  std::vector<bool> named(library.scripts.size(), false);
  for (const auto& [_, entry] : index) named[entry.script] = true;
  std::optional<std::uint32_t> best;
  std::uint32_t best_count = 0;
  std::string name(lower_name);
  for (std::uint32_t i = 0; i < library.scripts.size(); ++i) {
    const auto& s = library.scripts[i];
    if (named[i] || s.imports.contains(name)) continue;
    std::uint32_t count = 0;
    for (const auto& c : s.constants) count += matches_identifier(c, name) ? 1 : 0;
    if (count == 0) continue;
    // Ties go to fewer assigned globals, then to the later script.
    if (!best || count > best_count ||
        (count == best_count &&
         s.assigned.size() <= library.scripts[*best].assigned.size())) {
      best = i;
      best_count = count;
    }
  }
  return best;
}

std::optional<FoundScript> find_script(ScriptLibrary& library, std::string_view name) {
  std::string lower = kq::ascii_lower(name);
  if (!library.index) library.index = build_library_index(library);
  auto members_of = [&](const std::string& n) -> const std::set<std::string>* {
    auto it = library.members.find(n);
    return it == library.members.end() ? nullptr : &it->second;
  };
  if (auto it = library.index->find(lower); it != library.index->end()) {
    return FoundScript{&library.scripts[it->second.script], it->second.matched, members_of(lower)};
  }
  // Reaches a script whose name is neither known nor imported, so the index never tried its hash.
  // matched is 0 because no members are counted on this path.
  if (auto i = first_script_with_key(library, assets::hash_name(lower))) {
    return FoundScript{&library.scripts[*i], 0, members_of(lower)};
  }
  if (auto i = last_resort_script_choice(library, *library.index, lower)) {
    return FoundScript{&library.scripts[*i], 0, members_of(lower)};
  }
  return std::nullopt;
}

}  // namespace kq::game
