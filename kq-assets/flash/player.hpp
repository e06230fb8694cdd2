#pragma once
// A running instance of a movie: an arena of display objects linked into one tree per level,
// the queue of frame actions waiting for the interpreter, and the hooks text drawing needs.
// Objects are addressed by their arena index for their whole life; released slots are never
// reused, and every operation first checks that an index names a live slot.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-assets/flash/movie.hpp"
#include "kq-assets/flash/text_layout.hpp"
#include "kq-core/numeric.hpp"

namespace kq::assets::flash {

enum class LinkKind : uint8_t { Root, Child, Free };
enum class DisplayKind : uint8_t { MovieClip, Shape, EditText, Unknown };

struct DisplayObject {
  LinkKind link = LinkKind::Root;
  uint32_t parent = 0;  // for a Child
  DisplayKind kind = DisplayKind::MovieClip;
  std::string text;  // an edit-text field's current text
  uint16_t character_id = 0;
  MovieHandle movie;
  int32_t depth = 0;
  std::string name;
  SwfMatrix matrix;
  ColorTransform color_transform;
  std::optional<int32_t> clip_depth;  // a mask over the parent's children up to this depth
  uint8_t blend_mode = 0;             // 3 is multiply
  TimelineHandle timeline;
  uint32_t current_frame = 0;
  std::map<int32_t, uint32_t> children;  // depth to index, drawn in ascending depth
  bool visible = true;
  bool timeline_placed = false;
  bool playing = true;
  bool frame_applied = false;
  std::optional<std::array<float, 4>> bounds_override;  // xmin, ymin, xmax, ymax
  std::optional<float> autosize;                        // 0 left, 0.5 centre, 1 right
  std::vector<DrawTriangle> drawn_triangles;
  std::vector<TextImage> text_images;
};

struct QueuedAction {
  uint32_t clip = 0;
  ActionBlock block;
};

using TextHook = std::function<std::string(std::string_view)>;

struct Player {
  std::vector<DisplayObject> objects;
  std::vector<QueuedAction> actions;
  MovieHandle movie;
  uint32_t root = 0;
  std::map<int32_t, uint32_t> levels;
  TextHook text_hook;
  std::shared_ptr<const FontStore> font_library;

  // The object at `index` when that slot is live, else null. Inline: every variable read
  // through a clip asks it.
  DisplayObject* live(uint32_t index) {
    return const_cast<DisplayObject*>(std::as_const(*this).live(index));
  }
  const DisplayObject* live(uint32_t index) const {
    if (!kq::holds_index(objects, index) || objects[index].link == LinkKind::Free) return nullptr;
    return &objects[index];
  }
  // The live child of `clip` at `depth`.
  std::optional<uint32_t> child_at(uint32_t clip, int32_t depth) const;
};

// One root at index 0 for the movie, with frame 0 applied (which queues its actions).
Player new_player(MovieHandle movie);
std::optional<uint32_t> load_into_level(Player& p, int32_t level, MovieHandle movie);
void load_into_clip(Player& p, uint32_t clip, MovieHandle movie);
// Creates an object for the character under `parent` and maps the depth to it (the caller
// removes what was there first). None when the parent is not live.
std::optional<uint32_t> place_object(Player& p, uint32_t parent, int32_t depth,
                                     uint16_t character_id);
// An empty script-made clip at `depth` (whatever was there is removed first).
std::optional<uint32_t> attach_child(Player& p, uint32_t parent, int32_t depth, std::string name);
// Releases the object and its subtree; the parent's entry goes only when it names the object.
void remove_child(Player& p, uint32_t parent, int32_t depth, uint32_t index);
std::optional<uint32_t> find_child_by_name(const Player& p, uint32_t clip, std::string_view name);
// Live indices: level roots, then depth first, levels and children in descending order.
std::vector<uint32_t> all_display_objects(const Player& p);
uint32_t level_of_clip(const Player& p, uint32_t index);
SwfMatrix clip_world_matrix(const Player& p, uint32_t index);
uint32_t clip_frame_count(const Player& p, uint32_t index);
// A label (any case) or a 1-based frame number ("+" allowed, "0" is frame 0).
std::optional<uint32_t> resolve_frame(const Timeline& timeline, std::string_view text);

// Frames (the timeline's commands applied to a clip).
void run_frame_tags(Player& p, uint32_t clip, uint32_t frame);
void step_clips(Player& p);
void apply_place(Player& p, uint32_t clip, const PlaceCommand& command);

// How many ancestors a clip's frame application follows through; deeper clips (only a movie
// whose sprites place themselves has them) are not brought to a frame.
inline constexpr uint32_t kMaxFrameNesting = 64;

}  // namespace kq::assets::flash
