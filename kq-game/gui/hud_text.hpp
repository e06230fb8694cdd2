#pragma once
// The game's text markup: square-bracket tags for line breaks, colours, controller buttons,
// key labels, objective icons and string-table references with arguments, expanded into runs.
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-core/text.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::game::gui {

struct TextRun {
  std::optional<std::array<float, 3>> colour;  // 0..1; none is the widget's own colour
  std::string text;
  std::optional<std::string> picture;  // a button or objective icon drawn in place of text
  friend bool operator==(const TextRun&, const TextRun&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const TextRun& r);

// String references stop resolving at this depth, so a string that names itself ends.
inline constexpr int kMaxTextDepth = 8;
// One expansion writes at most this many bytes; past it the text is cut (and logged once).
inline constexpr size_t kMaxExpandedText = 64 * 1024;

std::optional<std::string_view> prompt_picture(std::string_view name);
std::optional<std::string_view> prompt_picture_alternate(std::string_view name);
std::optional<char32_t> prompt_glyph(std::string_view name);

// Appends the text's runs; `runs` holds at least one run and plain text goes to the last one.
void expand_text_runs(const GuiRuntime& rt, std::string_view text, std::vector<TextRun>& runs, int depth);
// A text made when it is expanded, by a function over its own context.
using TextProducer = std::function<std::string()>;
// Each producer's text expanded one level deeper than `depth` into runs of its own, which are
// appended in order; a text that gives no runs adds nothing.
void expand_text_producers(const GuiRuntime& rt, std::span<const TextProducer> producers,
                           std::vector<TextRun>& runs, int depth);
// The runs' texts (a picture run gives ""), runs with no text and no picture left out.
std::vector<std::string> expand_hud_text(const GuiRuntime& rt, std::string_view text);
// The runs with no text and no picture left out.
std::vector<TextRun> expanded_runs(const GuiRuntime& rt, std::string_view text);

}  // namespace kq::game::gui

namespace kq::game::gui {

// Replaces the key labels with (name, label) pairs, names lower-cased: the game side hands in
// the labels of its bindings each turn (the labels of `action_tag_labels` fit as they are).
void replace_key_labels(GuiRuntime& rt, const std::vector<std::pair<std::string, std::string>>& labels);

}  // namespace kq::game::gui
