/*
 * Implements OverlayUi without a toolkit, so window code can be run and its widgets compared as
 * text. Containers run their body between an opening line and a closing brace, which makes nesting
 * visible in the order of `drawn`. The answers come from the maps and sets, which must be filled
 * before the window is drawn. Lines and click counts build up over the object's life, so a second
 * drawing with the same object continues both.
 */
#pragma once
// Overlay widgets for the window tests: every widget drawn is kept as one line of text, and the
// test says beforehand which buttons are clicked, which boxes toggled and what is typed.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kq-alpha/overlay/overlay_ui.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testing {

class ScriptedUi final : public OverlayUi {
 public:
  // A button is clicked when its label is in `clicks`, at its `occurrence`-th drawing (from 0).
  std::map<std::string, int> clicks;
  // A label here flips its box at every drawing, not just once, so two drawings bring the value
  // back.
  std::set<std::string> toggles;
  // Keyed by the field's id; the text replaces the whole content each time the field is drawn.
  std::map<std::string, std::string> typed;
  std::set<std::string> open_sections;

  std::vector<std::string> drawn;

  bool button(std::string_view label, bool enabled) override {
    drawn.push_back(std::string(enabled ? "button " : "disabled ") + std::string(label));
    // The test of `enabled` comes first, so a disabled drawing is neither clicked nor counted as
    // an occurrence.
    return enabled && clicked(label);
  }
  bool toggle_button(std::string_view label, bool selected) override {
    drawn.push_back(std::string(selected ? "selected " : "button ") + std::string(label));
    return clicked(label);
  }
  void label(std::string_view text) override { drawn.push_back("label " + std::string(text)); }
  void label_with_hover(std::string_view text, std::string_view hover) override {
    drawn.push_back("label " + std::string(text) + " [" + std::string(hover) + "]");
  }
  void heading(std::string_view text) override { drawn.push_back("heading " + std::string(text)); }
  void separator() override { drawn.push_back("---"); }
  bool check_box(std::string_view label, bool& value) override {
    drawn.push_back(kq::format("check {}={}", label, value));
    if (!toggles.count(std::string(label))) return false;
    value = !value;
    return true;
  }
  // Records the range but leaves the value alone, even when it lies outside the limits.
  bool slider(std::string_view label, float& value, double min, double max,
              bool logarithmic) override {
    drawn.push_back(
        kq::format("slider {} {:?}..{:?}{}", label, min, max, logarithmic ? " log" : ""));
    (void)value;
    return false;
  }
  bool text_field(std::string_view id, std::string& text) override {
    drawn.push_back(kq::format("field {}={:?}", id, text));
    auto it = typed.find(std::string(id));
    if (it == typed.end()) return false;
    text = it->second;
    return true;
  }
  void set_min_width(float points) override { drawn.push_back(kq::format("width {}", points)); }
  void set_item_spacing(float points) override {
    drawn.push_back(kq::format("spacing {}", points));
  }
  void row(const std::function<void()>& body, bool wrap) override {
    drawn.push_back(wrap ? "row wrapped {" : "row {");
    body();
    drawn.push_back("}");
  }
  void grid(std::string_view id, int columns, const std::function<void()>& body) override {
    drawn.push_back(kq::format("grid {} {}", id, columns) + " {");
    body();
    drawn.push_back("}");
  }
  void scroll_area(float max_height, const std::function<void()>& body) override {
    drawn.push_back(kq::format("scroll {}", max_height) + " {");
    body();
    drawn.push_back("}");
  }
  void collapsing(std::string_view title, const std::function<void()>& body) override {
    const bool open = open_sections.count(std::string(title)) > 0;
    drawn.push_back(kq::format("section {}{}", title, open ? " {" : ""));
    // A closed section leaves a single line without a brace, and its body does not run, so widgets
    // inside it neither appear nor react.
    if (!open) return;
    body();
    drawn.push_back("}");
  }

  bool has(std::string_view line) const {
    for (const auto& d : drawn)
      if (d == line) return true;
    return false;
  }

 private:
  bool clicked(std::string_view label) {
    auto it = clicks.find(std::string(label));
    if (it == clicks.end()) return false;
    // With {"Buy", 1} the first drawing compares 0 and fails, the second compares 1 and clicks,
    // and later ones fail again. Plain and toggle buttons with the same label share this count.
    return seen_[std::string(label)]++ == it->second;
  }
  std::map<std::string, int> seen_;
};

}  // namespace kq::alpha::testing
