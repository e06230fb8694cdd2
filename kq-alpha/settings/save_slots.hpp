#pragma once
// The save slots in play: slot 0 is the autosave, 1 to 20 the numbered saves. Which exist,
// which is newest, and the rows of the front end's Load Game list.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/settings/config.hpp"

namespace kq::alpha {

inline constexpr uint32_t kSaveSlots = 21;

struct SlotFile {
  std::filesystem::file_time_type modified;
  uint32_t slot = 0;
};

struct SaveEntry {
  uint32_t number = 0;
  std::string timestamp;  // "hh:mm:ss | MM/DD/YYYY" in UTC
  uint32_t character = 0;  // torben 1, rosalyn 3, dario 2
  double money = 0;
  double fuel = 0;
  std::string played;
  std::string last_contract;
  bool auto_ = false;
  double percent = 0;
  friend bool operator==(const SaveEntry&, const SaveEntry&) = default;
};

// "autosave" for slot 0, else "save" and the number.
std::string slot_name(uint32_t slot);
std::filesystem::path slot_path(uint32_t slot);

std::optional<SlotFile> save_slot_file(uint32_t slot);
// The slot with the latest file that reads as a save, the higher slot on equal times.
std::optional<uint32_t> newest_save_slot();
std::optional<SaveEntry> read_save_slot(Hero default_hero, uint32_t slot);
std::vector<SaveEntry> list_save_slots(Hero default_hero);

uint32_t hero_front_end_code(Hero h);
// Whole seconds since 1970 in UTC (before 1970 counts as 0) as "hh:mm:ss | MM/DD/YYYY".
std::string slot_timestamp(int64_t unix_seconds);

}  // namespace kq::alpha
