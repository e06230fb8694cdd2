/*
 * Turns the tags of a parsed movie file into tables keyed by character id. `load_movie` first has
 * `walk_tags` collect characters, exports and imports in a scan, and resolves the picture tables
 * from that. It then pairs the top-level tags with their bodies and runs `definition_pass` over
 * them for shapes, text fields, fonts, sprites and init actions. A sprite holds a tag list of its
 * own, so the pass calls itself on what `read_sprite_tags` returns, and definitions found inside
 * land in the same tables. The same top-level list finally gives the main timeline.
 */
#include "kq-assets/flash/movie.hpp"

#include <algorithm>

#include "kq-assets/flash/tag_walk.hpp"
#include "kq-assets/flash/utf8.hpp"
#include "kq-core/ascii.hpp"

namespace kq::assets::flash {

namespace {

// Returns a pointer into the map, or null for an unknown id, so the result is good only as long as
// the `Movie` that owns the map.
template <class Map>
auto lookup(const Map& m, uint16_t id) -> const typename Map::mapped_type* {
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

// A repeated shape, text, font or sprite id replaces the earlier entry, while init actions are
// appended in the order they are met.
void definition_pass(Movie& movie, std::span<const TagBody> tags, int nesting) {
  for (const TagBody& t : tags) {
    switch (t.code) {
      case tag::kDefineShape:
      case tag::kDefineShape2:
      case tag::kDefineShape3:
      case tag::kDefineShape4: {
        int version = t.code == tag::kDefineShape    ? 1
                      : t.code == tag::kDefineShape2 ? 2
                      : t.code == tag::kDefineShape3 ? 3
                                                     : 4;
        ShapeMesh mesh;
        mesh.definition = read_shape(t.body, version);
        mesh.triangles = tessellate_shape(mesh.definition);
        uint16_t id = mesh.definition.id;
        movie.shapes[id] = std::move(mesh);
        break;
      }
      case tag::kDefineEditText:
        if (auto def = read_edit_text_definition(t.body)) movie.edit_texts[def->id] = std::move(*def);
        break;
      case tag::kDefineFont2:
      case tag::kDefineFont3:
        if (auto def = read_font_definition(t.body)) movie.fonts[def->id] = movie_font(*def);
        break;
      case tag::kDefineSprite: {
        // The id takes two bytes, low byte first: 0x2C 0x01 gives 300. A shorter body has no id to
        // file the sprite under and is skipped.
        if (t.body.size() < 2) break;
        uint16_t id = static_cast<uint16_t>(t.body[0] | (t.body[1] << 8));
        auto inner = read_sprite_tags(t.body);
        // Sprites do not nest in real movies; a crafted chain must not exhaust the stack.
        if (nesting < kMaxSpriteNesting) definition_pass(movie, inner, nesting + 1);
        // Built even at the nesting limit, where just the definitions further inside are left out.
        movie.sprites[id] = std::make_shared<const Timeline>(build_timeline(inner));
        break;
      }
      case tag::kDoInitAction: {
        if (t.body.size() < 2) break;
        uint16_t id = static_cast<uint16_t>(t.body[0] | (t.body[1] << 8));
        // The block starts after the two id bytes and is a copy, so it can be shared without
        // holding on to the tag's bytes.
        movie.init_actions.emplace_back(
            id, std::make_shared<const std::vector<uint8_t>>(t.body.begin() + 2, t.body.end()));
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

std::vector<TagBody> read_sprite_tags(std::span<const uint8_t> body) {
  std::vector<TagBody> tags;
  // Skips the sprite's id and frame count. A body too short to hold these and a tag header gives
  // an empty list.
  uint64_t pos = 4, end = body.size();
  while (pos + 2 <= end) {
    uint16_t h = static_cast<uint16_t>(body[pos] | (body[pos + 1] << 8));
    pos += 2;
    // The upper ten bits are the code and the lower six the length: 0x0045 is code 1 with 5 bytes.
    // A length of 63 means that a 32-bit length follows.
    uint16_t code = h >> 6;
    uint64_t len = h & 63u;
    if (len == 63) {
      if (pos + 4 > end) break;
      len = static_cast<uint32_t>(body[pos]) | static_cast<uint32_t>(body[pos + 1]) << 8 |
            static_cast<uint32_t>(body[pos + 2]) << 16 | static_cast<uint32_t>(body[pos + 3]) << 24;
      pos += 4;
    }
    // `pos` is at most `end` here, so the subtraction cannot wrap. A tag that is cut short stays
    // in the list and leaves `pos` at `end`, which stops the loop.
    len = std::min(len, end - pos);
    tags.push_back(TagBody{code, body.subspan(pos, len)});
    pos += len;
    if (code == tag::kEnd) break;
  }
  return tags;
}

MovieHandle load_movie(MovieFile file) {
  auto movie = std::make_shared<Movie>();
  const FrameRect& r = file.frame_rect;
  // Widened to 64 bits so that extreme corners cannot overflow the subtraction. There are 20 twips
  // to a pixel: 0 to 11000 gives 550.
  movie->frame_size = {static_cast<float>(int64_t{r.xmax} - r.xmin) / 20.0f,
                       static_cast<float>(int64_t{r.ymax} - r.ymin) / 20.0f};
  movie->frame_rate = file.frame_rate > 0 ? file.frame_rate : 30.0f;
  movie->bytes = file.bytes;

  MovieScan scan;
  walk_tags(file.tags, file.view(), 0, scan);

  // The scan's map is ordered by id: images resolve in ascending id.
  for (const auto& [id, info] : scan.characters) {
    auto* img = std::get_if<ExternalImageInfo>(&info.kind);
    if (!img) continue;
    ImageEntry e;
    if (img->second_name) {
      // Cuts at the first dot: "icon.tga" gives "icon", and a name without a dot is kept whole.
      // ".tga" gives an empty name, which falls back to `first_name`.
      e.name = img->second_name->substr(0, img->second_name->find('.'));
    }
    if (e.name.empty()) e.name = img->first_name;
    e.width = img->width;
    e.height = img->height;
    movie->images[id] = std::move(e);
  }
  // Needs the external images from the loop above, so that a parent is found even when its id is
  // higher than the sub-image's.
  for (const auto& [id, info] : scan.characters) {
    auto* sub = std::get_if<SubImageInfo>(&info.kind);
    if (!sub) continue;
    auto parent = movie->images.find(sub->parent);
    if (parent == movie->images.end()) continue;
    ImageEntry e;
    e.name = parent->second.name;
    float w = std::max(parent->second.width, 1.0f), h = std::max(parent->second.height, 1.0f);
    // Fractions of the parent's size: 64 to 128 in a width of 256 gives 0.25 to 0.5. The minimum
    // of 1 above keeps a zero size from dividing.
    e.uv = {sub->x0 / w, sub->y0 / h, sub->x1 / w, sub->y1 / h};
    e.width = std::max(static_cast<float>(sub->x1) - static_cast<float>(sub->x0), 1.0f);
    e.height = std::max(static_cast<float>(sub->y1) - static_cast<float>(sub->y0), 1.0f);
    movie->images[id] = std::move(e);
  }
  // Runs after both loops, since a sub-image counts as missing only once its parent could not be
  // found.
  for (const auto& [id, info] : scan.characters) {
    bool picture = std::holds_alternative<BitmapInfo>(info.kind) ||
                   std::holds_alternative<SubImageInfo>(info.kind);
    if (picture && !movie->images.contains(id)) movie->missing_images.push_back(id);
  }
  // Names that differ only in ASCII case share one key, and the last one wins.
  for (const ExportEntry& e : scan.exports) movie->exports[kq::ascii_lower(e.name)] = e.id;
  for (const ImportEntry& i : scan.imports) movie->imports.emplace_back(i.id, i.name);

  std::vector<TagBody> top;
  top.reserve(file.tags.size());
  // Relies on `scan_tags` having checked that each record lies within the movie's bytes.
  for (const TagRecord& t : file.tags) top.push_back(TagBody{t.code, file.body(t)});
  definition_pass(*movie, top, 0);
  movie->timeline = std::make_shared<const Timeline>(build_timeline(top));
  return movie;
}

const ShapeMesh* Movie::shape(uint16_t id) const { return lookup(shapes, id); }
const Timeline* Movie::sprite(uint16_t id) const {
  auto* t = lookup(sprites, id);
  return t ? t->get() : nullptr;
}
const ImageEntry* Movie::image(uint16_t id) const { return lookup(images, id); }
const EditTextDefinition* Movie::edit_text(uint16_t id) const { return lookup(edit_texts, id); }
const MovieFont* Movie::font(uint16_t id) const { return lookup(fonts, id); }
std::optional<uint16_t> Movie::export_id(const std::string& lower_name) const {
  auto it = exports.find(lower_name);
  if (it == exports.end()) return std::nullopt;
  return it->second;
}

}  // namespace kq::assets::flash
