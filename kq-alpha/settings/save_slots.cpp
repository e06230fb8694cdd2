/*
 * Maps slot numbers to save files, finds the newest slot that loads, and builds the Load Game
 * rows. A slot counts as present when its file's write time can be read, but newest_save_slot and
 * read_save_slot also put the file through read_save, so a damaged save is neither continued nor
 * listed. Nothing is cached: each call looks at the files again.
 */
#include "kq-alpha/settings/save_slots.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "kq-alpha/platform/file_time.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

std::string slot_name(uint32_t slot) { return slot == 0 ? "autosave" : kq::format("save{}", slot); }

std::filesystem::path slot_path(uint32_t slot) { return save_file_name(slot_name(slot)); }

namespace {
std::optional<SlotFile> slot_file_at(const std::filesystem::path& path, uint32_t slot) {
  auto t = platform::file_write_time(path);
  if (!t) return std::nullopt;
  return SlotFile{*t, slot};
}
}  // namespace

std::optional<SlotFile> save_slot_file(uint32_t slot) { return slot_file_at(slot_path(slot), slot); }

std::optional<uint32_t> newest_save_slot() {
  // Newest first by (time, slot); a file that does not read would fail the load while an
  // older good save waits, so Continue passes it over.
  std::vector<SlotFile> files;
  for (uint32_t slot = 0; slot < kSaveSlots; ++slot)
    if (auto f = save_slot_file(slot)) files.push_back(*f);
  std::sort(files.begin(), files.end(), [](const SlotFile& a, const SlotFile& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.slot > b.slot;
  });
  for (const SlotFile& f : files)
    if (read_save(slot_path(f.slot))) return f.slot;
  return std::nullopt;
}

uint32_t hero_front_end_code(Hero h) {
  switch (h) {
    case Hero::Torben: return 1;
    case Hero::Rosalyn: return 3;
    case Hero::Dario: return 2;
  }
  return 3;
}

std::string slot_timestamp(int64_t unix_seconds) {
  if (unix_seconds < 0) unix_seconds = 0;
  int64_t days = unix_seconds / 86400;
  int64_t secs = unix_seconds % 86400;
  // Days to the proleptic Gregorian date, in eras of 146097 days with the year from March.
  int64_t z = days + 719468;
  // Day 0 of this count is 1 March of year 0, which puts the leap day at the end of each year. For
  // 1 January 1970, z is 719468, era 4, doe 135080, yoe 369 and doy 306.
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and 153 is the days in five months from March. Day 306 gives mp
  // 10, so d is 1 and m is 1.
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February still carry the year that began the March before: 1969 becomes 1970 in
  // the example.
  if (m <= 2) ++y;
  return kq::format("{:02}:{:02}:{:02} | {:02}/{:02}/{}", secs / 3600, secs / 60 % 60, secs % 60, m, d, y);
}

std::optional<SaveEntry> read_save_slot(Hero default_hero, uint32_t slot) {
  // The slot's place is looked up once for both its time and its contents.
  const auto path = slot_path(slot);
  auto file = slot_file_at(path, slot);
  if (!file) return std::nullopt;
  auto save = read_save(path);
  if (!save) return std::nullopt;
  // The file clock's epoch depends on the platform, so the time is converted to system time before
  // seconds since 1970 are taken.
  auto since_epoch = std::chrono::file_clock::to_sys(file->modified).time_since_epoch();
  int64_t secs = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
  SaveEntry e;
  e.number = slot;
  e.timestamp = slot_timestamp(secs);
  e.character = hero_front_end_code(save->hero.value_or(default_hero));
  if (save->pmc) {
    e.money = save->pmc->cash;
    e.fuel = save->pmc->fuel;
  }
  e.auto_ = slot == 0;
  return e;
}

// Rows come in slot order, the autosave first, not by time.
std::vector<SaveEntry> list_save_slots(Hero default_hero) {
  std::vector<SaveEntry> out;
  out.reserve(4);
  for (uint32_t slot = 0; slot < kSaveSlots; ++slot)
    if (auto e = read_save_slot(default_hero, slot)) out.push_back(std::move(*e));
  return out;
}

}  // namespace kq::alpha
