/*
 * Resolves bracketed string-table keys inside HUD text. Text is first split at line feeds, then
 * each line is walked from left to right and cut into literal runs and keys. A key is looked up in
 * the table first and goes to stand_in when the table has no entry; a key that neither can resolve
 * adds nothing. The pieces are then joined with blanks, and nothing is kept between calls.
 */
#include "kq-game/gui/objectives_text.hpp"

#include <vector>

#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-core/ascii.hpp"

namespace kq::game::gui {

namespace {

using assets::flash::avm1::trim_white_space;

// Matches are taken from left to right and the inserted text is not searched again. `from` must
// not be empty, since an empty match would never move `start` forward.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t at; (at = s.find(from, start)) != std::string_view::npos; start = at + from.size()) {
    out += s.substr(start, at - start);
    out += to;
  }
  out += s.substr(start);
  return out;
}

// The piece a key stands for when the table lacks it, or none.
std::optional<std::string> stand_in(std::string_view key) {
  auto parts = kq::split_at(key, '.');
  if (parts.size() == 3 && parts[1] == "Objectives") {
    // Leading zeros go, but a number made only of zeros still reads as "0": "Act.Objectives.007"
    // gives "Act objective 7" and "Act.Objectives.000" gives "Act objective 0".
    std::string_view number = parts[2];
    while (number.starts_with("0")) number.remove_prefix(1);
    return std::string(parts[0]) + " objective " + std::string(number.empty() ? "0" : number);
  }
  // Any other dotted key is reduced to its last part, so "Menu.Main.Start_Game" gives "Start
  // Game".
  if (parts.size() >= 2) return replace_all(parts.back(), "_", " ");
  // A key without a dot has no readable form, so the caller drops the reference.
  return std::nullopt;
}

}  // namespace

std::string format_objectives_line(std::string_view line, const assets::StringTable& strings) {
  std::vector<std::string> pieces;
  auto add = [&](std::string_view s) {
    if (!s.empty()) pieces.emplace_back(s);
  };
  std::string_view rest = line;
  for (;;) {
    size_t open = rest.find('[');
    if (open == std::string_view::npos) {
      add(trim_white_space(rest));
      break;
    }
    add(trim_white_space(rest.substr(0, open)));
    size_t close = rest.find(']', open);
    if (close == std::string_view::npos) {
      // An opening bracket that is never closed is ordinary text: it is kept, bracket included, up
      // to the end of the line.
      add(trim_white_space(rest.substr(open)));
      break;
    }
    std::string_view key = rest.substr(open + 1, close - open - 1);
    if (auto found = assets::lookup_string_by_name(strings, key)) {
      std::string_view text = trim_white_space(*found);
      // Trimming comes before the replacement, so line feeds made from a leading or trailing "[n]"
      // survive. The result can therefore hold line feeds although the input line had none.
      if (!text.empty()) pieces.push_back(replace_all(text, "[n]", "\n"));
    } else if (auto s = stand_in(key)) {
      pieces.push_back(std::move(*s));
    }
    rest = rest.substr(close + 1);
  }
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The blank goes between pieces even where the source had none: "[key], now" becomes the key's
    // text, a blank and ", now".
    if (i) out += ' ';
    out += pieces[i];
  }
  return out;
}

std::string format_text_lines(std::string_view text, const assets::StringTable& strings) {
  std::string out;
  for (auto line : kq::split_at(text, '\n')) {
    std::string formatted = format_objectives_line(line, strings);
    // Skipping here keeps a line of unresolvable keys from leaving a gap in the output.
    if (formatted.empty()) continue;
    if (!out.empty()) out += '\n';
    out += formatted;
  }
  return out;
}

}  // namespace kq::game::gui
