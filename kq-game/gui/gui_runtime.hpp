#pragma once
// The widget runtime behind the GUI scripts' `_GuiInternal` natives: the widget store, the
// registry of Lua callbacks, the Flash calls waiting for the HUD thread, and the per-frame tick.
// The natives only record into it; the HUD thread reads the widgets, drains the Flash calls and
// ticks it. It never holds a reference into a widget while it calls into Lua, so a native called
// from inside a callback always finds a consistent store.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <lua5.1/lua.hpp>

#include "kq-assets/table/font.hpp"
#include "kq-assets/table/strings.hpp"
#include "kq-core/text.hpp"
#include "kq-game/gui/hud_value.hpp"

namespace kq::game::gui {

enum class WidgetKind : std::uint8_t { Widget = 0, Image = 1, Text = 2, Sprite = 3, Flash = 4, Minimap = 5, Movie = 6 };
// The bare name: "Widget", "Image", ...
std::string_view widget_kind_name(WidgetKind k);
void debug_fmt(kq::DebugFormatter& f, WidgetKind k);

struct FlashUndefined {
  friend bool operator==(FlashUndefined, FlashUndefined) = default;
};
// An argument of a Flash method call. Equality compares numbers as f64, so a NaN never equals.
using FlashArg = std::variant<FlashUndefined, bool, double, std::string>;
void debug_fmt(kq::DebugFormatter& f, const FlashArg& a);

struct FlashCall {
  std::string method;
  std::vector<FlashArg> args;
  friend bool operator==(const FlashCall&, const FlashCall&) = default;
};

// A drained call: method, widget id, arguments.
struct DrainedFlashCall {
  std::string method;
  std::uint32_t widget = 0;
  std::vector<FlashArg> args;
  friend bool operator==(const DrainedFlashCall&, const DrainedFlashCall&) = default;
};

using Rect = std::array<float, 4>;    // left, top, right, bottom
using Colour = std::array<float, 4>;  // red, green, blue, alpha on 0..255

struct Interpolation {
  std::array<std::optional<float>, 4> uv_target;
  bool colour_present = false;
  Colour colour_target{};
  bool rotation_present = false;
  float rotation_target = 0;
  std::optional<std::uint32_t> completion;
  float duration = 0;
  float elapsed = 0;
  Rect start_rect{};
  Rect target_rect{};
  Colour start_colour{};
  std::array<float, 4> start_uv{};
  float start_rotation = 0;
};

struct SpriteAnimation {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  float duration = 0;
  float elapsed = 0;
  bool looping = false;
};

struct GuiWidget {
  std::optional<std::uint32_t> parent;
  std::optional<std::uint32_t> movie_end_callback;
  std::optional<Rect> parent_origin;
  std::optional<std::array<float, 2>> resolution_anchor;
  std::optional<std::array<float, 2>> tiling;
  std::optional<std::uint32_t> update_callback;
  std::optional<Interpolation> interpolation;
  std::string name;
  std::vector<std::uint32_t> children;
  std::string text;
  std::string font;
  std::vector<FlashCall> flash_calls;
  std::optional<std::string> texture;
  std::optional<std::vector<float>> pie_slice;
  std::optional<std::string> swf_file;
  std::uint32_t swf_load_count = 0;
  std::optional<std::string> movie_file;
  std::optional<std::vector<std::string>> minimap_list;
  std::optional<SpriteAnimation> sprite_animation;
  Rect rect{0, 0, 0, 0};
  Colour colour{255, 255, 255, 255};
  std::array<float, 4> uv{0, 0, 1, 1};
  float rotation = 0;
  std::array<float, 2> sprite_texture_size{0, 0};
  std::array<float, 2> sprite_frame_size{0, 0};
  std::uint32_t sprite_frame = 0;
  float text_scale = 1.0f;
  std::map<std::string, std::uint32_t> fscommand_callbacks;
  std::map<std::string, std::vector<FlashArg>> pda_blips;
  std::map<std::string, std::vector<std::string>> pending_movie_methods;
  std::uint8_t h_anchor = 0;  // 0 left, 1 centre, 2 right
  std::uint8_t v_anchor = 0;  // 0 top, 1 middle, 2 bottom
  bool visible = true;
  bool sleeping = false;
  bool inactive = false;
  bool wrapping = false;
  bool flash_paused = false;
  bool movie_playing = false;
  bool fullscreen = false;
  std::uint8_t justification = 0;  // 0 left, 1 centre, 2 right
  WidgetKind kind = WidgetKind::Widget;
};

struct PendingInvocation {
  std::uint32_t callback = 0;
  std::vector<double> args;
};

struct GuiRuntime {
  std::shared_ptr<const assets::StringTable> strings;
  std::array<float, 2> reticle{0, 0};
  std::map<std::uint32_t, GuiWidget> widgets;
  std::uint32_t last_widget_id = 0;
  std::uint32_t last_callback = 0;
  std::set<std::string> missing_natives;
  std::map<std::string, std::shared_ptr<const assets::Font>> fonts;
  float camera_xz_heading = 0;
  std::map<std::string, std::string> key_labels;  // lower-cased name to label
  std::vector<std::uint32_t> draw_order;
  std::vector<PendingInvocation> pending;
  std::vector<std::string> errors;
  bool xbox_controller = false;
  bool alternate_jump = false;
  mutable bool text_cut_logged = false;  // a text's expansion went past its bound once
};

// The registry table of the callbacks: number -> {function, owner table or nil}.
inline constexpr const char* kGuiCallbacksKey = "kq_gui_callbacks";

std::uint32_t create_widget(GuiRuntime& rt, WidgetKind kind, std::string name);
GuiWidget* find_widget(GuiRuntime& rt, std::uint32_t id);
const GuiWidget* find_widget(const GuiRuntime& rt, std::uint32_t id);
// The widget's rectangle on the 640 x 480 canvas, through its parents; zeros for an unknown id.
Rect widget_screen_rect(const GuiRuntime& rt, std::uint32_t id);
// The widget and its descendants, breadth first through the children lists (unknown ids are
// skipped, each widget taken once).
std::vector<std::uint32_t> widget_descendants(const GuiRuntime& rt, std::uint32_t id);
// The rectangle that SetWidgetLocation writes, from its arguments on the stack (1 the id).
Rect location_from_args(const GuiRuntime& rt, lua_State* L);
// Writes the rectangle as canvas coordinates, the parent origin following the parent.
void place_widget(GuiRuntime& rt, std::uint32_t id, const Rect& canvas_rect);
void attach_widget(GuiRuntime& rt, std::uint32_t parent, std::uint32_t child);
// Takes the child out of the parent's list; when it was the child's parent the child stands on
// the canvas where it was.
void detach_widget(GuiRuntime& rt, std::uint32_t parent, std::uint32_t child);
void delete_widget(GuiRuntime& rt, std::uint32_t id);
void set_colour_components(GuiRuntime& rt, std::uint32_t id,
                           const std::array<std::optional<float>, 4>& components, bool recursive);

// Stores {function, owner} under a new number; none when the value at `fn_index` is not a
// function. A Lua failure while storing comes back as its text.
std::expected<std::optional<std::uint32_t>, std::string> register_callback(GuiRuntime& rt, lua_State* L,
                                                                           int fn_index, int owner_index);
// Calls the callback with the owner first when it has one; a missing entry gives no values.
std::expected<std::vector<HudValue>, std::string> invoke_callback(lua_State* L, std::uint32_t number,
                                                                  const std::vector<double>& args);
std::expected<void, std::string> remove_callback(lua_State* L, std::uint32_t number);
// An FSCommand raised by a Flash widget: calls the callback bound to the command (exact name)
// with the argument text; nothing for an unknown widget or command.
std::expected<std::vector<HudValue>, std::string> dispatch_flash_callback(GuiRuntime& rt, lua_State* L,
                                                                          std::uint32_t id,
                                                                          std::string_view command,
                                                                          std::string_view argument);

FlashArg flash_arg_from_lua(lua_State* L, int index);
std::string flash_text_from_lua(lua_State* L, int index);
// Stores the call's arguments after the id (stack index 1) as text under the method name.
void call_movie_method(GuiRuntime& rt, lua_State* L, std::string_view method);
// Appends a call with arguments 2 and 3 (those given).
void queue_flash_call(GuiRuntime& rt, lua_State* L, std::string_view method);
std::vector<DrainedFlashCall> drain_flash_calls(GuiRuntime& rt);
void replay_pda_blips(GuiRuntime& rt, std::uint32_t id);
// Widget names from the scripts' `ZuvGuiBase.WidgetIdIndex` (id -> BasicData.name).
std::map<std::uint32_t, std::string> widget_names_by_id(lua_State* L);

// The runtime kept in the Lua state's application data, or null.
std::shared_ptr<GuiRuntime> gui_runtime_of(lua_State* L);
// Replaces the runtime kept in the application data.
void set_gui_runtime(lua_State* L, std::shared_ptr<GuiRuntime> rt);
void register_font(GuiRuntime& rt, std::string_view name, std::shared_ptr<const assets::Font> font);
const assets::Font* find_font(const GuiRuntime& rt, std::string_view name);

// The per-frame tick: sprite animations, interpolations, update callbacks, the pending
// invocations, then `ZuvGuiBase.Run`. Failures are collected into the runtime's errors.
void tick_gui_runtime(lua_State* L, double dt);

// The argument as text: numbers in their shortest form without exponent, strings as they are.
std::optional<std::string> text_arg(lua_State* L, int index);
// 0, 1 or 2 from a number's sign or a word ("centre", "middle" -> 1; "right", "bottom" -> 2).
std::uint8_t parse_alignment(lua_State* L, int index);

}  // namespace kq::game::gui

namespace kq::game::gui {

// The natives' argument forms. An id is a number clamped to 0..4294967295 and truncated (NaN
// and anything else give 0, which names no widget).
std::uint32_t id_arg(lua_State* L, int index);
// A number as f32, or none for a missing or non-number argument.
std::optional<float> number_arg(lua_State* L, int index);
// Lua truth: false for a missing argument, nil and false.
bool flag_arg(lua_State* L, int index);
// The text of a number: the shortest decimal that reads back, without exponent or fraction
// when whole ("1", "0.5", "-7", "NaN", "inf").
std::string number_text(double v);

}  // namespace kq::game::gui
