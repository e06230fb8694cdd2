/*
 * Walks a movie's tag list and records in a MovieScan what the tags define, export and import. A
 * table maps each tag code to a reader, which checks the body and stores an entry; codes outside
 * the table are passed over. Sprites are handled by the walk itself, which scans their inner tags
 * and descends with the sprite's id as the timeline. All levels write into the same scan, so
 * character ids share one space across sprites.
 */
#include "kq-assets/flash/tag_walk.hpp"

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/flash/utf8.hpp"

namespace kq::assets::flash {

namespace {

// A strict little reader: every read that does not fit fails and passes the tag over.
struct Body {
  Bytes b;
  uint64_t pos = 0;
  // Once false it stays false, so a reader may take several fields and test it once before storing
  // anything.
  bool ok = true;

  // Reads at a given offset without moving the position.
  uint16_t u16_at(uint64_t at) {
    if (at + 2 > b.size()) {
      ok = false;
      return 0;
    }
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
  }
  uint16_t u16() {
    uint16_t v = u16_at(pos);
    // Advances even after a failure; later reads compare the position with the size again, so none
    // goes outside the body.
    pos += 2;
    return v;
  }
  uint8_t u8() {
    if (pos >= b.size()) {
      ok = false;
      return 0;
    }
    return b[pos++];
  }
  std::string nul_string() {
    // An earlier failed read may have left the position beyond the body, so this is tested before
    // a cursor is made there.
    if (!ok || pos > b.size()) {
      ok = false;
      return {};
    }
    ByteCursor c(b, static_cast<uint32_t>(pos));
    auto bytes = c.take_nul_terminated();
    if (!bytes) {
      ok = false;
      return {};
    }
    pos = c.position();
    return lossy_utf8(*bytes);
  }
  std::string prefixed_string() {
    uint8_t n = u8();
    // The length byte may promise more than the body holds: a length of 5 with 3 bytes left fails
    // instead of giving a short name.
    if (!ok || pos + n > b.size()) {
      ok = false;
      return {};
    }
    std::string s = lossy_utf8(b.subspan(pos, n));
    pos += n;
    return s;
  }
};

// The bounds RECT from bit 16, failing when any of its fields lies past the body.
std::optional<SwfRect> strict_rect(Bytes body) {
  // The lenient reader would turn missing bits into zeros, so the size is worked out first. With
  // 15-bit fields the rectangle ends at bit 16 + 5 + 60 = 81, so a 10-byte body of 80 bits fails
  // and 11 bytes pass.
  SwfBitReader check(body, 16);
  uint64_t nbits = check.ub(5);
  if (16 + 5 + nbits * 4 > uint64_t{body.size()} * 8) return std::nullopt;
  SwfBitReader r(body, 16);
  return read_swf_rect(r);
}

using Reader = bool (*)(Bytes body, uint16_t code, MovieScan& scan, uint16_t timeline);

// A later definition with the same id replaces the earlier one, also when the two come from
// different timelines.
void define(MovieScan& scan, uint16_t id, CharacterKind kind, uint16_t timeline) {
  scan.characters[id] = CharacterInfo{std::move(kind), timeline};
}

bool read_define_shape(Bytes body, uint16_t, MovieScan& scan, uint16_t timeline) {
  Body r{body};
  uint16_t id = r.u16();
  auto bounds = strict_rect(body);
  if (!r.ok || !bounds) return false;
  define(scan, id, ShapeInfo{*bounds}, timeline);
  return true;
}

// For kinds where the id is all that is kept: the info stays at its defaults and the rest of the
// body is not looked at.
template <class Info>
bool read_id_only(Bytes body, uint16_t, MovieScan& scan, uint16_t timeline) {
  Body r{body};
  uint16_t id = r.u16();
  if (!r.ok) return false;
  define(scan, id, Info{}, timeline);
  return true;
}

bool read_define_font2(Bytes body, uint16_t, MovieScan& scan, uint16_t timeline) {
  if (body.size() < 4) return false;
  Body r{body};
  uint16_t id = r.u16();
  // The name's length is byte 4 and its text starts at byte 5. A 4-byte body counts as having an
  // empty name.
  uint8_t len = body.size() > 4 ? body[4] : 0;
  if (5 + uint64_t{len} > body.size() && len != 0) return false;
  // The slice is taken only for a non-zero length, since offset 5 would lie outside a 4-byte body.
  std::string name = len ? lossy_utf8(body.subspan(5, len)) : std::string();
  define(scan, id, FontInfo{std::move(name)}, timeline);
  return true;
}

bool read_define_text(Bytes body, uint16_t, MovieScan& scan, uint16_t timeline) {
  Body r{body};
  uint16_t id = r.u16();
  auto bounds = strict_rect(body);
  if (!r.ok || !bounds) return false;
  define(scan, id, StaticTextInfo{*bounds}, timeline);
  return true;
}

bool read_define_edit_text(Bytes body, uint16_t, MovieScan& scan, uint16_t timeline) {
  auto def = read_edit_text_definition(body);
  if (!def) return false;
  // Copied out before the move, because the order in which one call's arguments are evaluated is
  // not fixed.
  uint16_t id = def->id;
  define(scan, id, EditTextInfo{std::move(*def)}, timeline);
  return true;
}

bool read_export_assets(Bytes body, uint16_t, MovieScan& scan, uint16_t) {
  Body r{body};
  uint16_t count = r.u16();
  for (uint32_t i = 0; r.ok && i < count; ++i) {
    uint16_t id = r.u16();
    std::string name = r.nul_string();
    if (!r.ok) return false;
    scan.exports.push_back(ExportEntry{id, std::move(name)});
  }
  return r.ok;
}

bool read_import_assets(Bytes body, uint16_t code, MovieScan& scan, uint16_t) {
  Body r{body};
  std::string url = r.nul_string();
  // This variant has two more bytes between the URL and the count. If they are missing, the count
  // read fails.
  if (code == tag::kImportAssets2) r.pos += 2;
  uint16_t count = r.u16();
  for (uint32_t i = 0; r.ok && i < count; ++i) {
    uint16_t id = r.u16();
    std::string name = r.nul_string();
    if (!r.ok) return false;
    scan.imports.push_back(ImportEntry{url, id, std::move(name)});
  }
  return r.ok;
}

bool read_external_image(Bytes body, uint16_t code, MovieScan& scan, uint16_t timeline) {
  Body r{body};
  uint16_t id = r.u16();
  // The later variant has two more bytes before the format. With base 4, format, width and height
  // are at 4, 6 and 8, and the first name's length byte is at 10.
  uint64_t base = code == tag::kExternalImage2 ? 4 : 2;
  ExternalImageInfo info;
  info.format = r.u16_at(base);
  info.width = r.u16_at(base + 2);
  info.height = r.u16_at(base + 4);
  r.pos = base + 6;
  info.first_name = r.prefixed_string();
  if (!r.ok) return false;
  // The second name is optional: a body may end after the first, but one that begins and does not
  // fit fails the whole tag.
  if (r.pos < body.size()) {
    info.second_name = r.prefixed_string();
    if (!r.ok) return false;
  }
  define(scan, id, std::move(info), timeline);
  return true;
}

bool read_sub_image(Bytes body, uint16_t, MovieScan& scan, uint16_t timeline) {
  // Six 16-bit fields take 12 bytes, so after this test none of the reads below can fail.
  if (body.size() < 12) return false;
  Body r{body};
  uint16_t id = r.u16();
  SubImageInfo info;
  info.parent = r.u16();
  info.x0 = r.u16();
  info.y0 = r.u16();
  info.x1 = r.u16();
  info.y1 = r.u16();
  define(scan, id, info, timeline);
  return true;
}

struct Entry {
  uint16_t code;
  Reader read;
};

// The codes sharing a reader differ in parts it does not read, or the reader tells them apart by
// the code passed to it.
constexpr Entry kReaders[] = {
    {tag::kDefineShape, read_define_shape},
    {tag::kDefineShape2, read_define_shape},
    {tag::kDefineShape3, read_define_shape},
    {tag::kDefineShape4, read_define_shape},
    {tag::kDefineBits, read_id_only<BitmapInfo>},
    {tag::kDefineBitsLossless, read_id_only<BitmapInfo>},
    {tag::kDefineBitsJpeg2, read_id_only<BitmapInfo>},
    {tag::kDefineBitsJpeg3, read_id_only<BitmapInfo>},
    {tag::kDefineBitsLossless2, read_id_only<BitmapInfo>},
    {tag::kDefineBitsJpeg4, read_id_only<BitmapInfo>},
    {tag::kDefineButton, read_id_only<ButtonInfo>},
    {tag::kDefineButton2, read_id_only<ButtonInfo>},
    {tag::kDefineFont, read_id_only<FontInfo>},
    {tag::kDefineFont4, read_id_only<FontInfo>},
    {tag::kCompactFont, read_id_only<FontInfo>},
    {tag::kDefineFont2, read_define_font2},
    {tag::kDefineFont3, read_define_font2},
    {tag::kDefineText, read_define_text},
    {tag::kDefineText2, read_define_text},
    {tag::kDefineSound, read_id_only<SoundInfo>},
    {tag::kExternalSound, read_id_only<SoundInfo>},
    {tag::kExternalStreamSound, read_id_only<SoundInfo>},
    {tag::kDefineEditText, read_define_edit_text},
    {tag::kDefineMorphShape, read_id_only<MorphShapeInfo>},
    {tag::kDefineMorphShape2, read_id_only<MorphShapeInfo>},
    {tag::kExportAssets, read_export_assets},
    {tag::kImportAssets, read_import_assets},
    {tag::kImportAssets2, read_import_assets},
    {tag::kExternalImage, read_external_image},
    {tag::kExternalImage2, read_external_image},
    {tag::kSubImage, read_sub_image},
};

Reader find_reader(uint16_t code) {
  for (const Entry& e : kReaders) {
    if (e.code == code) return e.read;
  }
  return nullptr;
}

void walk_level(const std::vector<TagRecord>& tags, Bytes movie, uint16_t timeline,
                MovieScan& scan, int nesting) {
  for (const TagRecord& t : tags) {
    // Summed in 64 bits so that a large offset and length cannot wrap around and pass the test.
    if (uint64_t{t.offset} + t.length > movie.size()) continue;
    Bytes body = movie.subspan(t.offset, t.length);
    if (t.code == tag::kDefineSprite) {
      if (body.size() < 4) continue;
      uint16_t id = static_cast<uint16_t>(body[0] | (body[1] << 8));
      uint16_t frames = static_cast<uint16_t>(body[2] | (body[3] << 8));
      // Stored before the inner tags are scanned, so the sprite stays known with its frame count
      // even when that scan fails or the nesting limit stops the descent.
      define(scan, id, SpriteInfo{frames}, timeline);
      // The inner tags start after the id and the frame count, two bytes each. Offsets stay
      // relative to the whole movie, which is why the movie and not the body is passed on.
      auto inner = scan_tags(movie, t.offset + 4, t.offset + t.length);
      // Sprites do not nest in real movies; a crafted chain of them must not exhaust the stack.
      if (inner && nesting < kMaxSpriteNesting) walk_level(*inner, movie, id, scan, nesting + 1);
      continue;
    }
    // Entries made before a failure stay (an export list cut short keeps its first names).
    if (Reader read = find_reader(t.code)) read(body, t.code, scan, timeline);
  }
}

}  // namespace

// Adds to the scan without clearing it, so entries from an earlier walk remain unless an id is
// defined again.
void walk_tags(const std::vector<TagRecord>& tags, Bytes movie, uint16_t timeline,
               MovieScan& scan) {
  walk_level(tags, movie, timeline, scan, 0);
}

}  // namespace kq::assets::flash
