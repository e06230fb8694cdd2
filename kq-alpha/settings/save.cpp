/*
 * Turns a SaveGame into TOML text and back, and reads and writes the files that hold it. Reading
 * goes from file text to parsed document to read_save_game, which hands nested tables to the
 * player, vehicle and pmc readers; read_save then accepts only the current version. Writing goes
 * through save_toml_text to a replacing file write. The key tables, the readers' switches and the
 * writer's key names are separate lists that must agree, or a written save does not read back.
 */
#include "kq-alpha/settings/save_read.hpp"

#include "kq-alpha/platform/file_time.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/settings/config_read.hpp"
#include "kq-alpha/settings/toml_write.hpp"

namespace kq::alpha {
namespace fs = std::filesystem;

namespace {

using namespace toml_read;

// A name's index is its case number in read_save_game and its place in `given`, so an inserted
// name shifts every later case. A name added at the end needs its own case, or the default branch
// would store it in `scripts`, and a larger `given`.
constexpr std::array<std::string_view, 7> kSaveFields = {"version", "hero",  "player", "vehicles",
                                                         "killed",  "pmc", "scripts"};
// Same order as the cases of read_player_save: `hp` at index 4 is case 4, and `explosives` at
// index 11 is the default branch.
constexpr std::array<std::string_view, 12> kPlayerFields = {
    "position", "facing",   "yaw",   "pitch", "hp",   "weapon",
    "second",   "launcher", "grenades", "rifle", "guns", "explosives"};
constexpr std::array<std::string_view, 4> kVehicleFields = {"model", "position", "yaw",
                                                            "wrecked"};
constexpr std::array<std::string_view, 3> kPmcFields = {"cash", "fuel", "stock"};

TomlResult<std::array<float, 3>> read_position(const toml::node& n) {
  return read_array<float, 3>(n, "an array of length 3", read_f32);
}

TomlResult<std::array<uint32_t, 2>> read_u32_pair(const toml::node& n) {
  return read_array<uint32_t, 2>(n, "an array of length 2", read_u32);
}

// Reads one stock entry, a name and a count such as ["x", 3]. The length is tested before the
// elements are indexed; those past the second are not looked at, so ["x", 3, 9] also reads as x
// with 3.
TomlResult<std::pair<std::string, int64_t>> read_stock_pair(const toml::node& n) {
  const auto* a = n.as_array();
  if (!a) return std::unexpected(invalid_type(n, "a tuple of size 2"));
  if (a->size() < 2)
    return std::unexpected(
        error_at(kq::format("invalid length {}, expected a tuple of size 2", a->size()), n));
  auto name = read_string((*a)[0]);
  if (!name) return std::unexpected(std::move(name.error()));
  auto count = read_i64((*a)[1]);
  if (!count) return std::unexpected(std::move(count.error()));
  return std::make_pair(std::move(*name), *count);
}

}  // namespace

TomlResult<PlayerSave> read_player_save(const toml::node& v) {
  PlayerSave p;
  const RecordShape shape{"struct PlayerSave", "struct PlayerSave with 12 elements", kPlayerFields,
                          true, 6};
  auto r = read_record(v, shape, [&](size_t f, const toml::node& n) -> TomlResult<void> {
    switch (f) {
      case 0: return set(p.position, read_position(n));
      case 1: return set(p.facing, read_f32(n));
      case 2: return set(p.yaw, read_f32(n));
      case 3: return set(p.pitch, read_f32(n));
      case 4: return set(p.hp, read_f32(n));
      case 5: return set(p.weapon, read_string(n));
      case 6: return set(p.second, read_string(n));
      case 7: return set(p.launcher, read_u32_pair(n));
      case 8: return set(p.grenades, read_u32(n));
      case 9: return set(p.rifle, read_u32_pair(n));
      case 10: return set(p.guns, read_array<std::string, 2>(n, "an array of length 2", read_string));
      default: return set(p.explosives, read_array<uint32_t, 3>(n, "an array of length 3", read_u32));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return p;
}

TomlResult<VehicleSave> read_vehicle_save(const toml::node& v) {
  VehicleSave s;
  const RecordShape shape{"struct VehicleSave", "struct VehicleSave with 4 elements",
                          kVehicleFields, true, 4};
  auto r = read_record(v, shape, [&](size_t f, const toml::node& n) -> TomlResult<void> {
    switch (f) {
      case 0: return set(s.model, read_u32(n));
      case 1: return set(s.position, read_position(n));
      case 2: return set(s.yaw, read_f32(n));
      default: return set(s.wrecked, read_bool(n));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return s;
}

TomlResult<PmcSave> read_pmc_save(const toml::node& v) {
  PmcSave p;
  const RecordShape shape{"struct PmcSave", "struct PmcSave with 3 elements", kPmcFields, true, 3};
  auto r = read_record(v, shape, [&](size_t f, const toml::node& n) -> TomlResult<void> {
    switch (f) {
      case 0: return set(p.cash, read_f64(n));
      case 1: return set(p.fuel, read_f64(n));
      default:
        return set(p.stock, read_list<std::pair<std::string, int64_t>>(n, read_stock_pair));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return p;
}

TomlResult<SaveGame> read_save_game(const toml::table& root) {
  SaveGame s;
  const RecordShape shape{"struct SaveGame", "struct SaveGame", kSaveFields, true, 0};
  // Marks which keys were met, since a default value left in `s` cannot be told from one that was
  // read. The flags are checked only after the record reads without error, so a bad `hero` is
  // reported ahead of a missing `killed`.
  bool given[7] = {};
  auto r = read_record(root, shape, [&](size_t f, const toml::node& n) -> TomlResult<void> {
    given[f] = true;
    switch (f) {
      case 0: return set(s.version, read_u32(n));
      case 1: return set(s.hero, read_hero(n));
      case 2: return set(s.player, read_player_save(n));
      case 3: return set(s.vehicles, read_list<VehicleSave>(n, read_vehicle_save));
      case 4: return set(s.killed, read_list<uint32_t>(n, read_u32));
      case 5: return set(s.pmc, read_pmc_save(n));
      default: return set(s.scripts, read_string(n));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  // version, player, vehicles and killed are required; the others may be left out.
  for (size_t f : {0, 2, 3, 4})
    if (!given[f])
      return std::unexpected(error_at(kq::format("missing field `{}`", kSaveFields[f]), root));
  return s;
}

// --- writing ---

namespace {

std::string floats(std::span<const float> v) {
  std::vector<std::string> items;
  for (float x : v) items.push_back(TomlWriter::f32(x));
  return TomlWriter::array(items);
}

std::string u32s(std::span<const uint32_t> v) {
  std::vector<std::string> items;
  for (uint32_t x : v) items.push_back(TomlWriter::integer(x));
  return TomlWriter::array(items);
}

}  // namespace

std::expected<std::string, std::string> save_toml_text(const SaveGame& s) {
  TomlWriter w;
  // The top-level values must come before the first table header: in TOML a key after [player]
  // belongs to that table, so `killed` written there would be missing at the root when read back.
  // Unset optionals are left out, as TOML has no null.
  w.value("version", TomlWriter::integer(s.version));
  if (s.hero) w.value("hero", w.string(hero_name(*s.hero)));
  // The reader requires `vehicles`, but an empty list writes no [[vehicles]] header below, so the
  // key is given here. It must not be written for a filled list, because TOML forbids extending an
  // inline array with [[vehicles]].
  if (s.vehicles.empty()) w.value("vehicles", "[]");
  w.value("killed", u32s(s.killed));
  if (s.scripts) w.value("scripts", w.string(*s.scripts));

  const auto& p = s.player;
  w.table("player");
  w.value("position", floats(p.position));
  w.value("facing", TomlWriter::f32(p.facing));
  w.value("yaw", TomlWriter::f32(p.yaw));
  w.value("pitch", TomlWriter::f32(p.pitch));
  w.value("hp", TomlWriter::f32(p.hp));
  w.value("weapon", w.string(p.weapon));
  w.value("second", w.string(p.second));
  if (p.launcher) w.value("launcher", u32s(*p.launcher));
  w.value("grenades", TomlWriter::integer(p.grenades));
  if (p.rifle) w.value("rifle", u32s(*p.rifle));
  w.value("guns", TomlWriter::array({w.string(p.guns[0]), w.string(p.guns[1])}));
  w.value("explosives", u32s(p.explosives));

  for (const auto& v : s.vehicles) {
    w.array_table("vehicles");
    w.value("model", TomlWriter::integer(v.model));
    w.value("position", floats(v.position));
    w.value("yaw", TomlWriter::f32(v.yaw));
    w.value("wrecked", TomlWriter::boolean(v.wrecked));
  }

  if (s.pmc) {
    w.table("pmc");
    w.value("cash", TomlWriter::f64(s.pmc->cash));
    w.value("fuel", TomlWriter::f64(s.pmc->fuel));
    std::vector<std::string> stock;
    for (const auto& [name, count] : s.pmc->stock)
      stock.push_back(TomlWriter::array({w.string(name), TomlWriter::integer(count)}));
    w.value("stock", TomlWriter::array(stock));
  }
  // The only exit, so a text that could not be written, passed to w.string() earlier, comes out as
  // an error here. The writer is used up by the call.
  return std::move(w).finish();
}

// --- files ---

fs::path save_file_name(std::string_view name) {
  // Characters other than ASCII letters and digits are dropped, so different names can share a
  // file: "Save 3" and "save-3" both give kq-alpha-save3.toml. The name "save" gives the quick
  // save's own file.
  std::string kept;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') kept += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) kept += c;
  }
  return data_file_path("kq-alpha-" + kept + ".toml");
}

fs::path pick_save_file_of(const fs::path& quick, const fs::path& autosave) {
  const auto a = platform::file_write_time(autosave);
  // With no time for either file the quick save's path is still returned, so the result may name a
  // file that does not exist.
  if (!a) return quick;
  const auto q = platform::file_write_time(quick);
  if (!q) return autosave;
  return *a > *q ? autosave : quick;
}

fs::path pick_save_file() {
  return pick_save_file_of(data_file_path("kq-alpha-save.toml"), save_file_name("autosave"));
}

Result<SaveGame> read_save(const fs::path& path) {
  const std::string context = kq::format("reading {}", display_path(path));
  auto text = read_text_file(path);
  if (!text) return std::unexpected(Error::msg(text.error().message).context(context));
  auto doc = parse_toml_document(*text);
  if (!doc) return std::unexpected(Error::msg(doc.error().report()).context(context));
  auto save = read_save_game(*doc);
  if (!save) {
    // The record reader sees only nodes, so its error needs the text attached before report() can
    // frame the place in the document. This moves `text` away; nothing after it may use it.
    save.error().attach_document(std::move(*text));
    return std::unexpected(Error::msg(save.error().report()).context(context));
  }
  // Any difference is refused, older or newer: with kSaveVersion at 1, both 0 and 2 fail. The test
  // follows the full read, so a field error in such a save is reported instead of its version.
  if (save->version != kSaveVersion)
    return std::unexpected(
        Error::msg(kq::format("save version {} (this build reads {})", save->version,
                              kSaveVersion))
            .context(context));
  return std::move(*save);
}

Result<void> write_save(const SaveGame& s, const fs::path& path) {
  const std::string context = kq::format("writing {}", display_path(path));
  // The whole text is built before the file is touched, so a record without a TOML form leaves the
  // previous save as it was.
  auto text = save_toml_text(s);
  if (!text) return std::unexpected(Error::msg(text.error()).context(context));
  auto written = write_file_replacing(path, *text);
  if (!written) return std::unexpected(Error::msg(written.error()).context(context));
  return {};
}

// --- debug forms ---

void debug_fmt(DebugFormatter& f, const PlayerSave& p) {
  // The fields are listed by hand, so a new member must be added here too, whereas the defaulted
  // operator== picks it up by itself.
  f.record("PlayerSave")
      .field("position", p.position)
      .field("facing", p.facing)
      .field("yaw", p.yaw)
      .field("pitch", p.pitch)
      .field("hp", p.hp)
      .field("weapon", p.weapon)
      .field("second", p.second)
      .field("launcher", p.launcher)
      .field("grenades", p.grenades)
      .field("rifle", p.rifle)
      .field("guns", p.guns)
      .field("explosives", p.explosives)
      .finish();
}

void debug_fmt(DebugFormatter& f, const VehicleSave& v) {
  f.record("VehicleSave")
      .field("model", v.model)
      .field("position", v.position)
      .field("yaw", v.yaw)
      .field("wrecked", v.wrecked)
      .finish();
}

void debug_fmt(DebugFormatter& f, const PmcSave& p) {
  f.record("PmcSave").field("cash", p.cash).field("fuel", p.fuel).field("stock", p.stock).finish();
}

void debug_fmt(DebugFormatter& f, const SaveGame& s) {
  f.record("SaveGame")
      .field("version", s.version)
      .field("hero", s.hero)
      .field("player", s.player)
      .field("vehicles", s.vehicles)
      .field("killed", s.killed)
      .field("pmc", s.pmc)
      .field("scripts", s.scripts)
      .finish();
}

}  // namespace kq::alpha
