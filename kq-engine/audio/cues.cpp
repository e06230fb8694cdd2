/*
 * Reads the cue tables out of the archive and works out what a cue id plays within one table. The
 * tables are read on the first request, under the slot's lock, and then shared as an immutable
 * list. A caller finds a table in that list by its id and resolves cues against it; resolving only
 * reads the table and copies what it needs into the result.
 */
#include "kq-engine/audio/cues.hpp"

#include <algorithm>
#include <bit>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/log_prefix.hpp"

namespace kq::engine {
namespace {

// A sound record's volume and distances are f32 words.
float word_float(std::uint32_t w) { return std::bit_cast<float>(w); }

// The variant record that carries the table's id marks a streamed sound.
const std::array<std::uint32_t, 3>* streamed_variant(const assets::SoundSlot& sound,
                                                     std::uint32_t table_id) {
  for (const auto& v : sound.triples) {
    if (v[0] == table_id) return &v;
  }
  return nullptr;
}

}  // namespace

CueTables read_cue_tables(AssetStore& store) {
  const auto& a = store.archive;
  std::vector<std::uint32_t> blocks;
  for (const auto& asset : a.assets) {
    if (asset.type_index < a.types.size() && a.types[asset.type_index] == kCueTableType)
      blocks.push_back(asset.primary);
  }
  // Several table assets can lie in one block, and each block needs reading once. Ascending block
  // order also decides which of two tables with the same id is kept: the one from the lowest
  // block.
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  CueTables tables;
  for (std::uint32_t b : blocks) {
    auto bytes = assets::read_wad_block(store.archive, b);
    // A block or directory that does not read costs only its own tables; the rest are still
    // collected.
    if (!bytes) continue;
    auto dir = assets::read_block_directory(*bytes);
    if (!dir) continue;
    for (const auto& entry : dir->entries) {
      if (entry.type != kCueTableType) continue;
      auto table = assets::read_voice_file(assets::block_bytes(*dir, entry));
      if (!table || find_cue_table(tables, table->file_id)) continue;
      tables.push_back(std::move(*table));
    }
  }
  return tables;
}

CueTables read_cue_tables(const GameInstall& install) {
  auto store = open_game_archive(install);
  if (!store) return {};
  return read_cue_tables(*store);
}

// The result is stored even when the archive did not open, so an empty list is kept and the read
// is not tried again for this slot. Callers hold their own shared pointer and use the tables
// without the lock.
std::shared_ptr<const CueTables> sound_cue_tables(CueTableSlot& slot, const GameInstall& install) {
  std::lock_guard lock(slot.lock);
  if (!slot.tables) {
    auto tables = std::make_shared<const CueTables>(read_cue_tables(install));
    log_line(kq::format("{}{} cue tables in the world archive", kSoundPrefix, tables->size()));
    slot.tables = std::move(tables);
  }
  return *slot.tables;
}

const assets::SoundDefinitions* find_cue_table(std::span<const assets::SoundDefinitions> tables,
                                               std::uint32_t id) {
  for (const auto& t : tables) {
    if (t.file_id == id) return &t;
  }
  return nullptr;
}

ResolvedCue resolve_cue(const assets::SoundDefinitions& table, std::uint32_t cue_id) {
  ResolvedCue out;
  out.cue_id = cue_id;
  const std::uint32_t id = table.file_id;
  if (const assets::SoundCue* cue = assets::find_bank_cue(table, cue_id)) {
    out.kind = CueKind::Nothing;
    bool streamed = false;
    for (const assets::CueItem& element : cue->items) {
      // Elements that name another table, or a slot past the end, are skipped. A cue left with no
      // usable element is Nothing, not Missing.
      if (element.id != id || element.value >= table.slots.size()) continue;
      const assets::SoundSlot& sound = table.slots[element.value];
      if (const auto* v = streamed_variant(sound, id)) {
        // The first streamed element sets the stream; later ones are ignored.
        if (!streamed) {
          streamed = true;
          out.kind = CueKind::Stream;
          out.stream_id = (*v)[1];
          out.stream_volume = word_float(sound.value16);
        }
        continue;
      }
      // Adding a layer leaves `kind` alone, so a Nothing or Stream cue may still have layers and
      // callers must check both. A record volume of 0.5 with an element weight of 0.5 gives a
      // layer volume of 0.25.
      out.layers.push_back(CueLayer{sound.triples, nan_max(element.a, 1.0f),
                                    std::clamp(element.b, 0.0f, 1.0f),
                                    word_float(sound.value16) * element.weight,
                                    word_float(sound.value24), word_float(sound.value28)});
    }
    return out;
  }
  // An id that is no cue may still be a sound's hash. Only its stream is reported; a sound without
  // one gives Nothing and no layers.
  if (const assets::SoundSlot* sound = assets::find_sound_by_hash(table, cue_id)) {
    if (const auto* v = streamed_variant(*sound, id)) {
      out.kind = CueKind::Stream;
      out.stream_id = (*v)[1];
      out.stream_volume = word_float(sound->value16);
    } else {
      out.kind = CueKind::Nothing;
    }
    return out;
  }
  out.kind = CueKind::Missing;
  return out;
}

}  // namespace kq::engine
