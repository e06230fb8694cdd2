/*
 * Chooses an engine bank for a vehicle and turns a bank's sounds into loops ordered from low to
 * high engine speed. load_engine_banks reads the bank by hash and passes its name and sounds to
 * build_engine_sound_set, which tries three ways in turn: roles recognised by name or known key,
 * one fixed sound for one bank, and measured loops. The first way that yields a loop decides the
 * set. The constant tables below are the only shared data, and the order of the bank rules is part
 * of their meaning.
 */
#include "kq-engine/audio/engine_sounds.hpp"

#include <algorithm>
#include <array>

#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/banks.hpp"
#include "kq-engine/audio/engine_loops.hpp"
#include "kq-engine/audio/log_prefix.hpp"

namespace kq::engine {
namespace {

using Kind = EngineRoleKind;

// A name ending and the role it stands for; the full name is the bank's prefix, an underscore and
// this ending. Several endings may share a level, and collect_loop_clips then keeps whichever
// sound comes first in the bank, not in this table.
struct RoleName {
  std::string_view name;
  EngineSoundRole role;
};

constexpr std::array<RoleName, 12> kRoleNames = {{
    {"idle_loop", {Kind::Loop, 0}},
    {"slow_loop", {Kind::Loop, 1}},
    {"slow_loop_01", {Kind::Loop, 1}},
    {"slow_loop_02", {Kind::Loop, 1}},
    {"low_loop", {Kind::Loop, 1}},
    {"med_loop", {Kind::Loop, 2}},
    {"fast_loop", {Kind::Loop, 3}},
    {"hi_loop", {Kind::Loop, 3}},
    {"high_loop", {Kind::Loop, 3}},
    {"start", {Kind::Start, 0}},
    {"start_01", {Kind::Start, 0}},
    {"stop", {Kind::Stop, 0}},
}};

// The kind is stored as the number of an EngineRoleKind and cast back in classify_engine_loop, so
// renumbering that enum would change these roles. {0xd66fdc8a, 0, 3} is a loop at level 3.
struct KnownKey {
  assets::NameHash key;
  std::uint32_t kind, level;
};

// Sounds whose role is fixed whatever their names say.
constexpr std::array<KnownKey, 44> kKnownKeys = {{
    {0x806e54cf, 0, 0}, {0xb0b646f3, 0, 1}, {0xd66fdc8a, 0, 3}, {0xc59acfb0, 1, 0},
    {0x12d9a610, 2, 0}, {0xda04337e, 0, 0}, {0x9c6899c2, 0, 3}, {0x70256f71, 1, 0},
    {0xa5e4b543, 2, 0}, {0x2194c12c, 0, 2}, {0xec9de3e4, 0, 3}, {0x1a262d1e, 0, 0},
    {0xc32a00a0, 0, 1}, {0x0c8036b8, 0, 2}, {0x26ae5f1c, 0, 3}, {0xae950291, 1, 0},
    {0xde081363, 2, 0}, {0x0de2278b, 0, 0}, {0xff106b9c, 0, 1}, {0x96400153, 0, 2},
    {0x0487aa57, 0, 3}, {0x49e34594, 1, 0}, {0x73df8c1c, 2, 0}, {0x47b1b7af, 0, 0},
    {0x225b7aff, 0, 2}, {0x64f932c3, 0, 3}, {0xf50dd090, 1, 0}, {0xc235e3f0, 2, 0},
    {0x6adef5c7, 0, 0}, {0xb651da77, 0, 2}, {0x48b83c9b, 0, 3}, {0x2c70e102, 1, 0},
    {0x2fabd948, 2, 0}, {0x7eb84787, 0, 0}, {0x9158db37, 0, 2}, {0x0595f25b, 0, 3},
    {0xa9c1e748, 1, 0}, {0x3170b608, 2, 0}, {0x9c59602d, 0, 0}, {0x3729cd61, 0, 1},
    {0xeee1ef9a, 1, 0}, {0xdbb0da8e, 2, 0}, {0x4a4f9c2f, 0, 0}, {0xbf33f8fb, 2, 0},
}};

struct BankRule {
  std::string_view words;  // separated by '|'
  std::string_view bank;
};

// The first rule with a matching word wins, so narrow words must stand before broad ones: "Fishing
// Boat" gets veh_boatbigfishing because that rule comes before the one for "boat". Words must be
// in lower case, and they match inside longer words too.
constexpr std::array<BankRule, 17> kBankRules = {{
    {"jetski", "veh_boatjetski"},
    {"fishing|trawler", "veh_boatbigfishing"},
    {"cruiser|yacht", "veh_boatcruiser"},
    {"outboard|skiff", "veh_boatoutboard"},
    {"boat", "veh_boatracing"},
    {"helicopter", "veh_helicoptermedium"},
    {"hmmwv|humvee|valiant", "veh_largegascrappy"},
    {"m151|jeep", "veh_jeep"},
    {"amx", "veh_tankmed"},
    {"stryker|lav", "veh_largedieselold"},
    {"m113|apc", "veh_tankdiesel"},
    {"tank", "veh_tankbig"},
    {"semi", "veh_semi"},
    {"bus", "veh_bus"},
    {"pickup|truck", "veh_8cylindertruck"},
    {"honda|crx", "veh_4cylinderold"},
    {"van", "veh_largegasnew"},
}};

// A hash cannot be turned back into a name, so engine_bank_for_hash tries these. The banks in
// kBankRules and the default bank are all listed here; a bank added there needs an entry here too
// if its hash is to be found.
constexpr std::array<std::string_view, 30> kKnownBanks = {
    "veh_boatbigfishing",
    "veh_boatoutboard",
    "veh_boatoutboard2",
    "veh_boatrib",
    "veh_boatcruiser",
    "veh_boatracing",
    "veh_boatjetski",
    "veh_boatcrappy",
    "veh_semi",
    "veh_bus",
    "veh_jeep",
    "veh_tankbig",
    "veh_tankmed",
    "veh_tanksmall",
    "veh_tankdiesel",
    "veh_8cylinderold",
    "veh_8cylinderold_cobra",
    "veh_8cylindertruck",
    "veh_8cylindernew",
    "veh_8cylinderluxury",
    "veh_8cylinderjapanese",
    "veh_4cylindernew",
    "veh_4cylinderold",
    "veh_4cylinderracing",
    "veh_largedieselnew",
    "veh_largedieselold",
    "veh_largegasnew",
    "veh_largegasold",
    "veh_largegascrappy",
    "veh_helicoptermedium",
};

constexpr std::string_view kDefaultBank = "veh_4cylindernew";
constexpr std::string_view kTankBank = "veh_tankmed";
constexpr assets::NameHash kTankLoopKey = 0x13515DF7;

// The four loops spread over n sorted candidates.
std::vector<std::size_t> spread_positions(std::size_t n) {
  // With four candidates or fewer each one is used, and with none the result is empty.
  if (n <= 4) {
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    return all;
  }
  // The lowest, the highest and two about a third of the way in from each end: 10 candidates give
  // 0, 3, 6 and 9. From 5 candidates on (0, 1, 3, 4) the positions are distinct.
  return {0, n / 3, (2 * n - 1) / 3, n - 1};
}

std::string describe(const EngineLoop& l) {
  const std::string pitch =
      l.frequency ? kq::format("{:.1} Hz", *l.frequency) : std::string("no pitch");
  return kq::format("{:08x} {:.2} s {}", l.sound.key, sound_duration(l.sound), pitch);
}

}  // namespace

std::string engine_bank_for_vehicle(std::string_view first_name, std::string_view second_name) {
  std::string text = ascii_lower(first_name);
  // The space stops a word from matching across the join: "cub" and "usher" do not make a "bus".
  text += ' ';
  text += ascii_lower(second_name);
  for (const BankRule& rule : kBankRules) {
    for (std::string_view word : split_at(rule.words, '|')) {
      if (text.find(word) != std::string::npos) return std::string(rule.bank);
    }
  }
  return std::string(kDefaultBank);
}

std::optional<std::string_view> engine_bank_for_hash(assets::NameHash hash) {
  for (std::string_view bank : kKnownBanks) {
    if (assets::hash_name(bank) == hash) return bank;
  }
  return std::nullopt;
}

// Unless one of the three exceptions applies, the result views the caller's own text, which must
// outlive it.
std::string_view engine_sound_prefix(std::string_view bank) {
  if (bank == "veh_largedieselnew") return "veh_firetruck";
  if (bank == "veh_8cylinderluxury") return "veh_bmw5";
  if (bank == "veh_8cylinderold") return "veh_cobra";
  return bank;
}

std::optional<EngineSoundRole> classify_engine_loop(std::string_view prefix,
                                                    const PcmSound& sound) {
  // The sound is matched by its key, so each candidate name is built and hashed: prefix "veh_jeep"
  // with "idle_loop" tests the hash of "veh_jeep_idle_loop". The known keys are tried once no name
  // has matched.
  for (const RoleName& r : kRoleNames) {
    std::string name(prefix);
    name += '_';
    name += r.name;
    if (assets::hash_name(name) == sound.key) return r.role;
  }
  for (const KnownKey& k : kKnownKeys) {
    if (k.key == sound.key) return EngineSoundRole{static_cast<EngineRoleKind>(k.kind), k.level};
  }
  return std::nullopt;
}

std::vector<ClassifiedSound> recognised_engine_loops(std::span<const PcmSound> sounds,
                                                     std::string_view prefix) {
  std::vector<ClassifiedSound> out;
  for (const PcmSound& s : sounds) {
    // An empty sound could otherwise be the first of its role and keep a playable one out.
    if (!sound_has_frames(s)) continue;
    if (auto role = classify_engine_loop(prefix, s)) out.push_back(ClassifiedSound{s, *role});
  }
  return out;
}

std::vector<PcmSound> collect_loop_clips(std::span<const ClassifiedSound> sounds,
                                         std::uint32_t first, std::uint32_t end) {
  std::vector<PcmSound> out;
  // Going by level puts the result in order of engine speed whatever the order of the bank. Gaps
  // close up: with just levels 0 and 3 present the result has two loops, so an index in it is not
  // a level.
  for (std::uint32_t level = first; level < end; ++level) {
    for (const ClassifiedSound& c : sounds) {
      if (c.role.kind == Kind::Loop && c.role.level == level) {
        out.push_back(c.sound);
        break;
      }
    }
  }
  return out;
}

EngineSoundSet build_engine_sound_set(std::string_view bank, std::span<const PcmSound> sounds) {
  EngineSoundSet set;
  const auto classified = recognised_engine_loops(sounds, engine_sound_prefix(bank));
  const auto loops = collect_loop_clips(classified, 0, 4);
  // One recognised loop is enough to settle the set by name. Without any, recognised start and
  // stop sounds are dropped as well, and the ways below leave both empty.
  if (!loops.empty()) {
    for (const PcmSound& s : loops) set.loops.push_back(EngineLoop{s, loop_frequency(s)});
    for (const ClassifiedSound& c : classified) {
      // The first start and the first stop in bank order are kept; later ones are ignored.
      if (c.role.kind == Kind::Start && !set.start) set.start = c.sound;
      if (c.role.kind == Kind::Stop && !set.stop) set.stop = c.sound;
    }
    set.single = set.loops.size() == 1;
    set.pitch_range = {1.0f, 1.8f};
    set.by_name = true;
    return set;
  }
  // This bank has one fixed loop, used when no loop was recognised. If that sound is absent or
  // empty, control falls through to the measured way.
  if (bank == kTankBank && !sounds.empty()) {
    for (const PcmSound& s : sounds) {
      if (s.key == kTankLoopKey && sound_has_frames(s)) {
        set.loops.push_back(EngineLoop{s, loop_frequency(s)});
        set.single = true;
        set.pitch_range = {0.84f, 1.0f};
        set.by_name = false;
        return set;
      }
    }
  }
  auto candidates = usable_engine_loops(sounds);
  // One candidate without a frequency sends the whole list to the other ordering, since pitched
  // and unpitched sounds cannot be compared. An empty list counts as all pitched and passes
  // through the sort unharmed.
  const bool all_pitched = std::all_of(candidates.begin(), candidates.end(),
                                       [](const auto& c) { return c.second.has_value(); });
  if (all_pitched) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
      // Both frequencies are known to be present here because all_pitched was checked. The stable
      // sort leaves equal pitches in bank order.
      return total_cmp(*a.second, *b.second) < 0;
    });
  } else {
    // Without pitches, the zero crossing rate stands in as a rough measure of how high a sound is.
    // Pairs of rate and index are sorted, so each rate is computed once and the sounds are not
    // moved about by the sort.
    std::vector<std::pair<float, std::size_t>> rates;
    for (std::size_t i = 0; i < candidates.size(); ++i)
      rates.emplace_back(zero_crossing_rate(candidates[i].first), i);
    std::stable_sort(rates.begin(), rates.end(),
                     [](const auto& a, const auto& b) { return total_cmp(a.first, b.first) < 0; });
    std::vector<std::pair<PcmSound, std::optional<float>>> sorted;
    for (const auto& r : rates) sorted.push_back(candidates[r.second]);
    candidates = std::move(sorted);
  }
  // The positions refer to the sorted list and rise, so the loops come out lowest first, as
  // EngineLoop users expect.
  for (std::size_t p : spread_positions(candidates.size())) {
    set.loops.push_back(EngineLoop{candidates[p].first, candidates[p].second});
  }
  set.single = false;
  set.by_name = false;
  return set;
}

std::optional<EngineSoundSet> load_engine_banks(const GameInstall& install, assets::NameHash hash) {
  auto store = open_game_archive(install);
  if (!store) {
    log_line(kq::format("{}bank {:08x}: {}", kEnginePrefix, hash, store.error()));
    return std::nullopt;
  }
  const assets::NameHash wanted[] = {hash};
  auto banks = load_bank_samples(*store, wanted);
  if (!banks) {
    log_line(kq::format("{}bank {:08x}: {}", kEnginePrefix, hash, banks.error()));
    return std::nullopt;
  }
  const SoundBank* bank = find_bank(*banks, hash);
  if (!bank) {
    log_line(kq::format("{}no bank {:08x}", kEnginePrefix, hash));
    return std::nullopt;
  }
  EngineSoundSet set = build_engine_sound_set(bank->name, bank->sounds);
  std::string loops;
  for (const EngineLoop& l : set.loops) {
    if (!loops.empty()) loops += ", ";
    loops += describe(l);
  }
  // by_name is tested first because a set made by name can also be single.
  const std::string_view how = set.by_name  ? " by name"
                               : set.single ? " as heard in a playthrough"
                                            : " measured";
  log_line(kq::format("{}{}, {} sounds: {} loops{} [{}], start {}, stop {}", kEnginePrefix,
                      bank->name, bank->sounds.size(), set.loops.size(), how, loops,
                      set.start.has_value(), set.stop.has_value()));
  // Checked after the log line, so a bank that yields no loop still leaves a record of what was in
  // it.
  if (set.loops.empty()) return std::nullopt;
  return set;
}

}  // namespace kq::engine
