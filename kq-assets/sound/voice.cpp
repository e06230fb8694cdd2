/*
 * Reads a voice file into SoundDefinitions and looks sounds and cues up in the result.
 * read_voice_file loads the offset table, turns the entries between those offsets into slots,
 * clips and variant sets, and then scans a separate region for index records and cues. That region
 * is searched by pattern, word by word. Index records refer to slots by position, so each table
 * entry must add exactly one slot, even an empty one. The lookups are linear, return the first
 * match, and hand out pointers into the definitions, which must stay alive and unchanged
 * meanwhile.
 */
#include "kq-assets/sound/voice.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kq::assets {

namespace {

std::unexpected<VoiceFileError> fail(VoiceFileError::Kind k) {
  return std::unexpected(VoiceFileError{std::move(k)});
}

// The sum is made in 64 bits before narrowing. In 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10
// and pass for an early start.
std::uint32_t sat_add(std::uint32_t a, std::uint32_t b) {
  return clamp_u32(static_cast<std::uint64_t>(a) + b);
}

// Reads of a region that fall outside it read as 0.
struct Region {
  Bytes bytes;
  // Reading 0 outside the region lets the scanners look ahead freely, but a test that expects 0
  // could then match past the end, so they also call fits.
  std::uint32_t u32(std::uint64_t at) const {
    if (at + 4 > bytes.size()) return 0;
    return u32_at(bytes, at);
  }
  float f32(std::uint64_t at) const { return std::bit_cast<float>(u32(at)); }
  bool fits(std::uint64_t end) const { return end <= bytes.size(); }
};

constexpr std::size_t kIndexRecord = 24;

// A record is six words: nonzero, zero, two free values, this file's id and a slot number below
// the entry count. A match skips all 24 bytes so that its own words are not tested again; a miss
// moves one word on.
void scan_index(const Region& r, std::uint32_t file_id, std::uint32_t entries,
                std::vector<SoundIndexEntry>& out) {
  std::uint64_t p = 0;
  while (r.fits(p + kIndexRecord)) {
    if (r.u32(p) != 0 && r.u32(p + 4) == 0 && r.u32(p + 16) == file_id &&
        r.u32(p + 20) < entries) {
      out.push_back(SoundIndexEntry{r.u32(p), r.u32(p + 20), r.u32(p + 8), r.u32(p + 12)});
      p += kIndexRecord;
    } else {
      p += 4;
    }
  }
}

// Walks the region with at most one cue open. A cue header opens a cue, items join the open one,
// and the next header, an index record or the end of the region closes it. Items found while no
// cue is open are passed over.
void scan_cues(const Region& r, std::uint32_t file_id, std::uint32_t entries,
               std::vector<SoundCue>& out) {
  std::optional<SoundCue> open;
  // A cue without items is dropped. The reset is needed because an optional stays engaged after
  // its value is moved out.
  auto close = [&] {
    if (open && !open->items.empty()) out.push_back(std::move(*open));
    open.reset();
  };
  std::uint64_t p = 0;
  while (r.fits(p + 4)) {
    // The branches below run in order: a zero word is skipped before the index and item tests, so
    // neither of them needs to check for a nonzero first word.
    const std::uint32_t w0 = r.u32(p);
    const float scale = r.f32(p + 8);
    const float v = r.f32(p + 12);
    if (w0 != file_id && r.fits(p + 16) && w0 >= 0x10000 &&
        (r.u32(p + 4) & 0xFF00FFFFu) == 0x100 && scale > 0 && scale <= 2 &&
        ((v > 0 && v < 600) || v == -1.0f)) {
      // A header is four words. The mask ignores bits 16 to 23 of the second, so 0x00050100
      // passes. The third must be a float above 0 and up to 2, the fourth one between 0 and 600 or
      // exactly -1; NaN fails these comparisons.
      close();
      open = SoundCue{{}, w0, v};
      p += 16;
    } else if (w0 == 0) {
      p += 4;
    } else if (r.fits(p + 24) && r.u32(p + 4) == 0 && r.u32(p + 16) == file_id &&
               r.u32(p + 20) < entries) {
      // An index record ends the open cue.
      close();
      p += 24;
    } else if (r.fits(p + 12) && p > 11 && r.u32(p - 4) == 16 && r.u32(p - 12) == 1 && open &&
               std::isfinite(r.f32(p - 8)) && !(r.f32(p - 8) < 0) &&
               std::isfinite(r.f32(p + 8))) {
      // An item is recognised by the three words before it: 1, a finite float that is not
      // negative, and 16. With those at bytes 100, 104 and 108, the item starts at 112 and the
      // scan goes on at 124. The weight stays 1 unless the earlier words match a longer pattern,
      // and the p > 47 test keeps that look back from wrapping below 0.
      float weight = 1.0f;
      if (p > 47 && r.u32(p - 48) == 0 && r.u32(p - 44) == 0 && r.u32(p - 40) == 0 &&
          r.u32(p - 36) == 0 && r.u32(p - 24) == 0 && r.u32(p - 20) == 0 &&
          r.f32(p - 28) == 1.0f && r.f32(p - 32) > 0 && r.f32(p - 32) < 10) {
        weight = r.f32(p - 32);
      }
      open->items.push_back(CueItem{w0, r.u32(p + 4), r.f32(p - 8), r.f32(p + 8), weight});
      p += 12;
    } else {
      p += 4;
    }
  }
  close();
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const VoiceFileError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError>) {
          f.tuple("Ucfx").field(v).finish();
        } else if constexpr (std::is_same_v<T, Truncated>) {
          debug_fmt(f, v);
        } else if constexpr (std::is_same_v<T, VoiceFileError::MissingData>) {
          f.unit("MissingData");
        } else if constexpr (std::is_same_v<T, VoiceFileError::BadVersion>) {
          f.tuple("BadVersion").field(v.found).finish();
        } else {
          f.record("BadEntry").field("index", v.index).field("start", v.start).finish();
        }
      },
      e.kind);
}

std::expected<SoundDefinitions, VoiceFileError> read_voice_file(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return fail(tree.error());
  auto found = find_section(*tree, make_tag("data"));
  if (!found) return fail(VoiceFileError::MissingData{});
  const Bytes data = *found;
  const auto size = static_cast<std::uint32_t>(data.size());

  ByteCursor c(data);
  auto version = c.u32();
  if (!version) return fail(version.error());
  if (*version != 29) return fail(VoiceFileError::BadVersion{*version});
  auto file_id = c.u32();
  if (!file_id) return fail(file_id.error());
  auto count = c.u16();
  if (!count) return fail(count.error());
  // These two values are unused, but must be read to bring the cursor to the four fields at offset
  // 16.
  if (auto r = c.u16(); !r) return fail(r.error());
  if (auto r = c.u32(); !r) return fail(r.error());
  std::uint32_t fields[4];  // base, offset table, index start, index end
  for (auto& v : fields) {
    auto r = c.u32();
    if (!r) return fail(r.error());
    v = *r;
  }
  const std::uint32_t base = fields[0], table = fields[1];
  const std::uint32_t index_start = fields[2], index_end = std::min(fields[3], size);
  const std::uint32_t n = *count;

  std::vector<std::uint32_t> offsets;
  // A count too large for the section skips the reservation, and the loop below reports the failed
  // read.
  if (table_fits(table, n, 4, size)) offsets.reserve(n);
  ByteCursor oc(data, table);
  for (std::uint32_t i = 0; i < n; ++i) {
    auto r = oc.u32();
    if (!r) return fail(r.error());
    offsets.push_back(*r);
  }

  SoundDefinitions defs;
  defs.file_id = *file_id;
  defs.slots.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t start = sat_add(base, offsets[i]);
    const bool last = i + 1 == n;
    // An entry ends where the next begins, and the last ends at the offset table. With base 32 and
    // offsets 0, 64 and 168, the entries start at 32, 96 and 200, and the first is 64 bytes long.
    const std::uint32_t end = last ? table : sat_add(base, offsets[i + 1]);
    if ((!last && offsets[i + 1] < offsets[i]) || end > table || end < start) {
      return fail(VoiceFileError::BadEntry{i, start});
    }
    const std::uint32_t entry_size = end - start;
    if (entry_size >= 64 && static_cast<std::uint64_t>(start) + entry_size > size) {
      return fail(VoiceFileError::BadEntry{i, start});
    }
    SoundSlot slot;
    // An entry this short is not read, yet still takes a slot so that later slot numbers stay
    // right.
    if (entry_size < 64) {
      defs.slots.push_back(std::move(slot));
      continue;
    }
    if (entry_size == 64 && static_cast<std::uint64_t>(start) + 64 > size) {
      return fail(Truncated{start, 64});
    }
    const Region e{data.subspan(start, entry_size)};
    slot.id = e.u32(0);
    slot.value16 = e.u32(16);
    slot.value24 = e.u32(24);
    slot.value28 = e.u32(28);
    std::uint32_t triples_at = 0;
    // The size decides the layout. A 64-byte entry has one triple at 52 and becomes a clip. From
    // 104 bytes on, triples fill the rest: 128 bytes hold two, at 104 and 116. Sizes between give
    // a slot without triples, clip or set.
    if (entry_size == 64) triples_at = 52;
    else if (entry_size >= 104) triples_at = 104;
    if (triples_at != 0) {
      for (std::uint64_t t = triples_at; t + 12 <= entry_size; t += 12) {
        slot.triples.push_back({e.u32(t), e.u32(t + 4), e.u32(t + 8)});
      }
    }
    if (entry_size == 64) {
      defs.clips.push_back(SoundClip{slot.id, e.u32(4), slot.value16, slot.value24, slot.value28,
                                     e.u32(56)});
    } else if (entry_size >= 104) {
      SoundVariantSet set{{}, slot.id, e.u32(4), slot.value16, slot.value24, slot.value28};
      set.pairs.reserve(slot.triples.size());
      for (const auto& t : slot.triples) set.pairs.emplace_back(t[1], t[2]);
      defs.sets.push_back(std::move(set));
    }
    defs.slots.push_back(std::move(slot));
  }

  // A start beyond the clamped end is not an error; the index and cues just stay empty.
  if (index_start <= index_end) {
    const Region region{data.subspan(index_start, index_end - index_start)};
    if (region.bytes.size() >= kIndexRecord) scan_index(region, defs.file_id, n, defs.index);
    scan_cues(region, defs.file_id, n, defs.cues);
  }
  return defs;
}

const SoundIndexEntry* find_bank_entry(const SoundDefinitions& defs, std::uint32_t name_hash) {
  for (const auto& e : defs.index) {
    if (e.name_hash == name_hash) return &e;
  }
  return nullptr;
}

const SoundSlot* find_sound_by_hash(const SoundDefinitions& defs, std::uint32_t name_hash) {
  const SoundIndexEntry* e = find_bank_entry(defs, name_hash);
  // Slots read from a file pass this test already; it guards definitions filled in another way.
  if (!e || e->slot >= defs.slots.size()) return nullptr;
  return &defs.slots[e->slot];
}

const SoundSlot* find_bank_sound_slot(const SoundDefinitions& defs, std::uint32_t name_hash) {
  if (const SoundSlot* s = find_sound_by_hash(defs, name_hash)) return s;
  // After the index fails, the slots' own ids are tried. 0 is turned away first, since it would
  // match a slot whose id is 0.
  if (name_hash == 0) return nullptr;
  for (const auto& s : defs.slots) {
    if (s.id == name_hash) return &s;
  }
  return nullptr;
}

const SoundCue* find_bank_cue(const SoundDefinitions& defs, std::uint32_t id) {
  for (const auto& c : defs.cues) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Clips are tried before sets. A set without pairs gives an empty list, while an unknown id gives
// none, so callers can tell the two apart.
std::optional<std::vector<std::uint32_t>> sound_variants(const SoundDefinitions& defs,
                                                         std::uint32_t id) {
  for (const auto& c : defs.clips) {
    if (c.id == id) return std::vector<std::uint32_t>{c.variant};
  }
  for (const auto& s : defs.sets) {
    if (s.id == id) {
      std::vector<std::uint32_t> out;
      out.reserve(s.pairs.size());
      for (const auto& p : s.pairs) out.push_back(p.first);
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace kq::assets
