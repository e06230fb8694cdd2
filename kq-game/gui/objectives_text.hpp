#pragma once
// The objectives text of the program's own text HUD: string-table references in square brackets
// turned into plain lines, with readable stand-ins for keys the table lacks.
#include <string>
#include <string_view>

#include "kq-assets/table/strings.hpp"

namespace kq::game::gui {

// One line (no line feeds): the pieces joined with single blanks; empty when nothing remains.
std::string format_objectives_line(std::string_view line, const assets::StringTable& strings);
// Every line formatted, the empty ones left out, the others joined with "\n".
std::string format_text_lines(std::string_view text, const assets::StringTable& strings);

}  // namespace kq::game::gui
