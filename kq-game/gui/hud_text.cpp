/*
 * Turns marked-up HUD text into runs of text and pictures. The scan tries each bracketed tag as a
 * line break, colour, button, key label, icon and last as a string-table reference, whose text
 * goes through the same scan one level deeper. The last run in the list is the one being written,
 * so colour and picture tags work by adding runs. A byte budget shared by the whole expansion
 * bounds the output, and a depth limit ends the references. Key labels must be in the runtime
 * before the text that uses them is expanded.
 */
#include "kq-game/gui/hud_text.hpp"

#include <algorithm>

#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/utf8.hpp"

namespace kq::game::gui {

namespace {

// Components run from 0 to 255 here; expand_tag divides them by 255, so 51 becomes 0.2.
struct NamedColour {
  std::string_view name;
  float r, g, b;
};
constexpr NamedColour kColours[] = {
    {"red", 216, 32, 32},    {"blue", 64, 144, 255},  {"grey", 160, 160, 160}, {"gray", 160, 160, 160},
    {"objt", 255, 200, 0},   {"white", 255, 255, 255}, {"green", 96, 208, 64},  {"black", 0, 0, 0},
    {"yellow", 255, 208, 64}, {"orange", 255, 144, 32}, {"2ndobjt", 51, 204, 153},
};

struct Icon {
  std::string_view name, picture;
};
constexpr Icon kIcons[] = {
    {"objaction", "HUD_objective_action"},     {"objoutpost", "HUD_objective_outpost"},
    {"objdeliver", "HUD_objective_deliverable"}, {"objdestroy", "HUD_objective_destroy"},
    {"objdefend", "HUD_objective_defend"},     {"objverify", "HUD_objective_verify"},
};

struct Button {
  std::string_view name, picture;
  char32_t glyph;  // 0: none
};
constexpr Button kButtons[] = {
    {"jump", "button_a", 0xE000},
    {"bash", "button_b", 0xE001},
    {"honk", "button_b", 0xE001},
    {"cancel", "button_b", 0xE001},
    {"reload", "button_x", 0xE002},
    {"action", "button_y", 0xE003},
    {"crouch", "button_trigger_l", 0xE004},
    {"pfire", "button_trigger_r", 0xE005},
    {"confirm", "button_a", 0xE005},
    {"sfire", "button_bumper_l", 0xE006},
    {"pswitch", "button_bumper_r", 0xE007},
    {"move", "button_joystick_l", 0xE008},
    {"left stick", "button_joystick_l", 0xE008},
    {"aim", "button_joystick_r", 0xE009},
    {"sprint", "button_joystick_l_press", 0xE00A},
    {"zoom", "button_joystick_r_press", 0xE00B},
    {"pda", "button_select", 0xE00D},
    {"pause", "button_start", 0xE00E},
    {"sswitch", "button_dpad_left", 0xE010},
    {"dpad left", "button_dpad_left", 0xE010},
    {"dpad right", "button_dpad_right", 0xE011},
    {"dpad up", "button_dpad_up", 0xE012},
    {"dpad down", "button_dpad_down", 0xE013},
    {"support", "button_dpad_up", 0xE01C},
    {"l-stick up", "button_joystick_l_up", 0},
    {"left stick up", "button_joystick_l_up", 0},
    {"l-stick down", "button_joystick_l_down", 0},
    {"left stick down", "button_joystick_l_down", 0},
    {"r-stick up", "button_joystick_r_up", 0},
    {"right stick up", "button_joystick_r_up", 0},
    {"r-stick down", "button_joystick_r_down", 0},
    {"right stick down", "button_joystick_r_down", 0},
};

// The match is exact, so a caller with mixed-case text must lower it first.
const Button* find_button(std::string_view lower) {
  for (const auto& b : kButtons)
    if (b.name == lower) return &b;
  return nullptr;
}

// Splits the tag's content at the ":" that are not inside a nested bracket pair.
std::vector<std::string_view> split_tag(std::string_view content) {
  // Even empty content gives one part, so parts[0] can be read without a check. "a:b:[c:d]" gives
  // "a", "b" and "[c:d]": the last colon is at level 1 and is left for the argument's own
  // expansion.
  std::vector<std::string_view> parts;
  int level = 0;
  size_t start = 0;
  for (size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    if (c == '[') ++level;
    else if (c == ']') --level;
    else if (c == ':' && level == 0) {
      parts.push_back(content.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(content.substr(start));
  return parts;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "0x" then an optional "+" and hex digits that fit 32 bits.
std::optional<std::uint32_t> key_hash(std::string_view key) {
  if (!key.starts_with("0x")) return std::nullopt;
  std::string_view digits = key.substr(2);
  if (digits.starts_with("+")) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_hex_digit)) return std::nullopt;
  return kq::parse_hex_u32(digits);
}

// What one expansion may still write. References multiply (an entry naming itself k times
// grows k to the power of the depth), so the whole expansion has one bound.
struct Budget {
  size_t left = kMaxExpandedText;
  bool cut = false;
  // Appends what still fits, never splitting a character.
  void append(std::string& out, std::string_view text) {
    if (text.size() > left) {
      // Steps back over continuation bytes to the start of a character. With 4 bytes left, "ab"
      // and a three-byte character have continuation bytes at 4 and 3 and a first byte at 2, so
      // "ab" is kept.
      size_t n = left;
      while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
      text = text.substr(0, n);
      cut = true;
      // The bytes given up by stepping back are dropped too, or a later, shorter text could slip
      // in behind the cut.
      left = 0;
    } else {
      left -= text.size();
    }
    out += text;
  }
  void append(std::string& out, char c) { append(out, std::string_view(&c, 1)); }
};

void expand_runs(const GuiRuntime& rt, std::string_view text, std::vector<TextRun>& runs, int depth,
                 Budget& budget);

// A key that reads as a hash but is not in the table is tried again as a name. The key keeps its
// case, unlike colour and button names.
std::optional<std::string_view> lookup(const GuiRuntime& rt, std::string_view key) {
  if (!rt.strings) return std::nullopt;
  if (auto h = key_hash(key)) {
    if (auto s = assets::lookup_string(*rt.strings, *h)) return s;
  }
  return assets::lookup_string_by_name(*rt.strings, key);
}

// Fills "%d", "%f", "%i", "%s", "%u" (either case) with the arguments in order; "%%" is "%".
std::string fill_placeholders(std::string_view text, const std::vector<std::string>& args,
                              size_t limit) {
  std::string out;
  size_t next = 0;
  // The length test ends the copying once the limit is passed. The result may run over by the last
  // argument; the budget makes the exact cut when the text is written.
  for (size_t i = 0; i < text.size() && out.size() <= limit; ++i) {
    char c = text[i];
    if (c != '%' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    char d = text[i + 1];
    char lower = static_cast<char>(d >= 'A' && d <= 'Z' ? d + 32 : d);
    if (d == '%') {
      out += '%';
    } else if (std::string_view("dfisu").find(lower) != std::string_view::npos) {
      // A placeholder without an argument writes nothing: "%d of %d" with just "3" gives "3 of ".
      // The letter does no formatting, since the arguments are already text.
      if (next < args.size()) out += args[next];
      ++next;
    } else {
      out += '%';
      out += d;
    }
    ++i;
  }
  return out;
}

// An argument keeps its words but loses its colours and pictures, because a placeholder takes a
// plain string.
std::string joined_texts(const std::vector<TextRun>& runs) {
  std::string out;
  for (const auto& r : runs) out += r.text;
  return out;
}

// Needs a non-empty list. The empty run after the picture takes the text that follows and carries
// the colour on past the icon.
void push_picture(std::vector<TextRun>& runs, std::string_view picture) {
  auto colour = runs.back().colour;
  runs.push_back({colour, "", std::string(picture)});
  runs.push_back({colour, "", std::nullopt});
}

// Handles one tag; gives false when nothing knows it.
bool expand_tag(const GuiRuntime& rt, std::string_view content, std::vector<TextRun>& runs, int depth,
                Budget& budget) {
  auto parts = split_tag(content);
  std::string_view key = parts[0];
  const bool plain = parts.size() == 1;
  // Case matters for this tag: "[N]" is no line break and goes on to the lookups below.
  if (key == "n" && plain) {
    budget.append(runs.back().text, '\n');
    return true;
  }
  const std::string lower = kq::ascii_lower(key);
  if (plain) {
    for (const auto& c : kColours) {
      if (c.name == lower) {
        // The colour lasts until the next colour tag, even past the end of a string-table text,
        // since nested text is written to the same list.
        runs.push_back({std::array<float, 3>{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f}, "", std::nullopt});
        return true;
      }
    }
    if (const Button* b = find_button(lower)) {
      if (rt.xbox_controller) {
        auto pic = rt.alternate_jump ? prompt_picture_alternate(lower) : prompt_picture(lower);
        if (pic) {
          push_picture(runs, *pic);
          return true;
        }
      }
      // Reached without an Xbox controller: the button becomes one character in the text. A name
      // with no glyph goes on to the key labels.
      if (b->glyph != 0) {
        std::string glyph;
        kq::append_utf8(glyph, b->glyph);
        budget.append(runs.back().text, glyph);
        return true;
      }
    }
  }
  if (auto it = rt.key_labels.find(lower); it != rt.key_labels.end() && plain) {
    budget.append(runs.back().text, "[" + it->second + "]");
    return true;
  }
  if (plain) {
    std::string_view icon = lower;
    // One trailing "2" is ignored, so "objaction2" shows the same icon as "objaction".
    if (icon.ends_with("2")) icon.remove_suffix(1);
    for (const auto& i : kIcons) {
      if (i.name == icon) {
        push_picture(runs, i.picture);
        return true;
      }
    }
  }
  // On false the caller writes the tag as it stands, so a string that names itself ends in its own
  // visible tag. Colours, buttons and icons still work at this depth.
  if (depth >= kMaxTextDepth) return false;
  auto found = lookup(rt, key);
  if (!found) return false;
  std::vector<std::string> args;
  for (size_t i = 1; i < parts.size(); ++i) {
    std::vector<TextRun> arg_runs{TextRun{}};
    // The argument's bytes count against the shared budget here and again when the filled text is
    // written, which bounds the work as well as the output.
    expand_runs(rt, parts[i], arg_runs, depth + 1, budget);
    args.push_back(joined_texts(arg_runs));
  }
  // Copied before the recursion: the table's text stays where it is.
  std::string filled = fill_placeholders(*found, args, budget.left);
  expand_runs(rt, filled, runs, depth + 1, budget);
  return true;
}

void expand_runs(const GuiRuntime& rt, std::string_view text, std::vector<TextRun>& runs, int depth,
                 Budget& budget) {
  if (runs.empty()) runs.emplace_back();
  while (!text.empty() && budget.left > 0) {
    size_t open = text.find('[');
    if (open == std::string_view::npos) {
      budget.append(runs.back().text, text);
      return;
    }
    budget.append(runs.back().text, text.substr(0, open));
    int level = 0;
    size_t close = std::string_view::npos;
    // Finds the partner of the first bracket. In "[a:[b]] c" the first "]" brings the level from 2
    // to 1 and the second ends the search.
    for (size_t i = open; i < text.size(); ++i) {
      if (text[i] == '[') ++level;
      else if (text[i] == ']' && --level == 0) {
        close = i;
        break;
      }
    }
    // Without a partner the whole rest is plain text, even complete tags in it: "[a [red]" stays
    // as written.
    if (close == std::string_view::npos) {
      budget.append(runs.back().text, text.substr(open));
      return;
    }
    std::string_view content = text.substr(open + 1, close - open - 1);
    if (!expand_tag(rt, content, runs, depth, budget))
      budget.append(runs.back().text, text.substr(open, close - open + 1));
    text.remove_prefix(close + 1);
  }
  // The budget can run out exactly at the end of a piece, where append sees no cut; text still
  // waiting counts as one.
  if (!text.empty()) budget.cut = true;
}

void expand_within_budget(const GuiRuntime& rt, std::string_view text, std::vector<TextRun>& runs,
                          int depth) {
  Budget budget;
  expand_runs(rt, text, runs, depth, budget);
  if (budget.cut && !rt.text_cut_logged) {
    rt.text_cut_logged = true;
    kq::log_line(kq::format("hud: a text expands past {} bytes and is cut there", kMaxExpandedText));
  }
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const TextRun& r) {
  std::optional<std::vector<float>> colour;
  if (r.colour) colour = std::vector<float>(r.colour->begin(), r.colour->end());
  f.record("TextRun").field("colour", colour).field("text", r.text).field("picture", r.picture).finish();
}

std::optional<std::string_view> prompt_picture(std::string_view name) {
  if (const Button* b = find_button(name)) return b->picture;
  return std::nullopt;
}

std::optional<std::string_view> prompt_picture_alternate(std::string_view name) {
  if (name == "jump") return std::string_view("button_trigger_l");
  return prompt_picture(name);
}

// A known button without a glyph gives the same empty result as an unknown name.
std::optional<char32_t> prompt_glyph(std::string_view name) {
  if (const Button* b = find_button(name); b && b->glyph != 0) return b->glyph;
  return std::nullopt;
}

void expand_text_runs(const GuiRuntime& rt, std::string_view text, std::vector<TextRun>& runs, int depth) {
  expand_within_budget(rt, text, runs, depth);
}

void expand_text_producers(const GuiRuntime& rt, std::span<const TextProducer> producers,
                           std::vector<TextRun>& runs, int depth) {
  for (const auto& produce : producers) {
    // A separate list keeps the text out of the caller's last run and starts it in the widget's
    // own colour. Each producer also gets a full budget, so the bound is per producer, not for
    // their sum.
    std::vector<TextRun> own{TextRun{}};
    expand_text_runs(rt, produce(), own, depth + 1);
    for (auto& r : own) {
      if (!r.text.empty() || r.picture) runs.push_back(std::move(r));
    }
  }
}

std::vector<TextRun> expanded_runs(const GuiRuntime& rt, std::string_view text) {
  std::vector<TextRun> runs{TextRun{}};
  expand_within_budget(rt, text, runs, 0);
  // Empty runs are needed as a place to write during the expansion, so they are removed at the
  // end.
  std::erase_if(runs, [](const TextRun& r) { return r.text.empty() && !r.picture; });
  return runs;
}

std::vector<std::string> expand_hud_text(const GuiRuntime& rt, std::string_view text) {
  std::vector<std::string> out;
  for (auto& r : expanded_runs(rt, text)) out.push_back(std::move(r.text));
  return out;
}

}  // namespace kq::game::gui

namespace kq::game::gui {

void replace_key_labels(GuiRuntime& rt, const std::vector<std::pair<std::string, std::string>>& labels) {
  // Clearing first drops names missing from the new list. Names that differ only in case share a
  // key and the last pair wins.
  rt.key_labels.clear();
  for (const auto& [name, label] : labels) rt.key_labels.insert_or_assign(kq::ascii_lower(name), label);
}

}  // namespace kq::game::gui
