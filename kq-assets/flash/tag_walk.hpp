/*
 * Gives the readers their tag codes and the plain records one load-time pass fills. A tag that
 * defines a character becomes a CharacterInfo under its 16-bit id in a MovieScan, with the kind
 * carried by which CharacterKind alternative is held. The caller owns the MovieScan and passes it
 * by reference, so a sprite's inner definitions land in the same map as the main timeline's and
 * are told apart by `timeline`.
 */
#pragma once
// The load-time walk over a movie's tags: which characters each tag defines (with the few
// fields the definition library needs), the exports and the imports. A malformed tag body is
// passed over; nothing here fails.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq-assets/flash/edit_text.hpp"
#include "kq-assets/flash/movie_file.hpp"
#include "kq-assets/flash/swf_records.hpp"

namespace kq::assets::flash {

// Tag codes the readers know by name.
namespace tag {
inline constexpr uint16_t kEnd = 0;
inline constexpr uint16_t kShowFrame = 1;
inline constexpr uint16_t kDefineShape = 2;
inline constexpr uint16_t kPlaceObject = 4;
inline constexpr uint16_t kRemoveObject = 5;
inline constexpr uint16_t kDefineBits = 6;
inline constexpr uint16_t kDefineButton = 7;
inline constexpr uint16_t kDefineFont = 10;
inline constexpr uint16_t kDefineText = 11;
inline constexpr uint16_t kDoAction = 12;
inline constexpr uint16_t kDefineSound = 14;
inline constexpr uint16_t kDefineBitsLossless = 20;
inline constexpr uint16_t kDefineBitsJpeg2 = 21;
inline constexpr uint16_t kDefineShape2 = 22;
inline constexpr uint16_t kPlaceObject2 = 26;
inline constexpr uint16_t kRemoveObject2 = 28;
inline constexpr uint16_t kDefineShape3 = 32;
inline constexpr uint16_t kDefineText2 = 33;
inline constexpr uint16_t kDefineButton2 = 34;
inline constexpr uint16_t kDefineBitsJpeg3 = 35;
inline constexpr uint16_t kDefineBitsLossless2 = 36;
inline constexpr uint16_t kDefineEditText = 37;
inline constexpr uint16_t kDefineSprite = 39;
inline constexpr uint16_t kFrameLabel = 43;
inline constexpr uint16_t kDefineMorphShape = 46;
inline constexpr uint16_t kDefineFont2 = 48;
inline constexpr uint16_t kExportAssets = 56;
inline constexpr uint16_t kImportAssets = 57;
inline constexpr uint16_t kDoInitAction = 59;
inline constexpr uint16_t kPlaceObject3 = 70;
inline constexpr uint16_t kImportAssets2 = 71;
inline constexpr uint16_t kDefineFont3 = 75;
inline constexpr uint16_t kDefineShape4 = 83;
inline constexpr uint16_t kDefineMorphShape2 = 84;
inline constexpr uint16_t kDefineBitsJpeg4 = 90;
inline constexpr uint16_t kDefineFont4 = 91;
// The codes from here on are extensions outside the standard SWF tag set. They still fit the tag
// header, whose ten code bits reach 1023.
inline constexpr uint16_t kExternalImage = 1001;
inline constexpr uint16_t kFontTextureInfo = 1002;
inline constexpr uint16_t kCompactFont = 1005;
inline constexpr uint16_t kExternalSound = 1006;
inline constexpr uint16_t kExternalStreamSound = 1007;
inline constexpr uint16_t kSubImage = 1008;
inline constexpr uint16_t kExternalImage2 = 1009;
}  // namespace tag

struct ShapeInfo {
  SwfRect bounds;
  friend bool operator==(const ShapeInfo&, const ShapeInfo&) = default;
};
// Holds no data: being the active alternative of CharacterKind is the whole message. The defaulted
// comparison is still needed, since a variant compares with == only when each of its alternatives
// does.
struct BitmapInfo {
  friend bool operator==(const BitmapInfo&, const BitmapInfo&) = default;
};
struct ButtonInfo {
  friend bool operator==(const ButtonInfo&, const ButtonInfo&) = default;
};
struct FontInfo {
  std::string name;  // empty for the fonts whose tags carry no name here
  friend bool operator==(const FontInfo&, const FontInfo&) = default;
};
struct StaticTextInfo {
  SwfRect bounds;
  friend bool operator==(const StaticTextInfo&, const StaticTextInfo&) = default;
};
struct SoundInfo {
  friend bool operator==(const SoundInfo&, const SoundInfo&) = default;
};
// Carries the full definition, not just bounds, because layout later needs the font, height,
// margins, wrapping and colour as well.
struct EditTextInfo {
  EditTextDefinition definition;
  friend bool operator==(const EditTextInfo&, const EditTextInfo&) = default;
};
// The sprite's inner tags are not kept here; the characters they define go into the scan with this
// sprite's id as their timeline.
struct SpriteInfo {
  uint16_t frame_count = 0;
  friend bool operator==(const SpriteInfo&, const SpriteInfo&) = default;
};
struct MorphShapeInfo {
  friend bool operator==(const MorphShapeInfo&, const MorphShapeInfo&) = default;
};
struct ExternalImageInfo {
  uint16_t format = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  std::string first_name;
  // Absent and present-but-empty are different states, and they compare unequal.
  std::optional<std::string> second_name;
  friend bool operator==(const ExternalImageInfo&, const ExternalImageInfo&) = default;
};
struct SubImageInfo {
  uint16_t parent = 0;
  // Subtracting two of these promotes to int, so a reversed pair gives a negative extent instead
  // of wrapping round.
  uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const SubImageInfo&, const SubImageInfo&) = default;
};

using CharacterKind =
    std::variant<ShapeInfo, BitmapInfo, ButtonInfo, FontInfo, StaticTextInfo, SoundInfo,
                 EditTextInfo, SpriteInfo, MorphShapeInfo, ExternalImageInfo, SubImageInfo>;

struct CharacterInfo {
  // A default-constructed kind is a ShapeInfo, the variant's first alternative, so a record must
  // be given its real kind before it is stored.
  CharacterKind kind;
  uint16_t timeline = 0;  // 0 for the main timeline, else the sprite that defines it
};

struct ExportEntry {
  uint16_t id = 0;
  std::string name;
  friend bool operator==(const ExportEntry&, const ExportEntry&) = default;
};
struct ImportEntry {
  std::string url;
  uint16_t id = 0;
  std::string name;
  friend bool operator==(const ImportEntry&, const ImportEntry&) = default;
};

struct MovieScan {
  // One record per id, iterated in ascending id order whatever the order of the tags. The ids of
  // the main timeline and of nested sprites share this single key space.
  std::map<uint16_t, CharacterInfo> characters;
  // Unlike the map, the two lists can hold several entries for one id or one name, and they keep
  // the order of insertion.
  std::vector<ExportEntry> exports;
  std::vector<ImportEntry> imports;
};

// How deep sprite definitions inside sprite definitions are followed.
inline constexpr int kMaxSpriteNesting = 32;

// Walks `tags` (and, recursively, each sprite's own tags) into `scan`.
void walk_tags(const std::vector<TagRecord>& tags, Bytes movie, uint16_t timeline,
               MovieScan& scan);

}  // namespace kq::assets::flash
