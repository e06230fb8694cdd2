/*
 * Implements the OverlayUi widgets as Dear ImGui calls in the window being drawn. ImGui puts each
 * item on a new line by default, so the widgets call place first, which looks at the innermost
 * entry of stack_ to stay on the line, wrap or move to the next grid cell. row and grid push an
 * entry around their body, while scroll_area and collapsing set the whole stack aside so their
 * contents start as a plain column. finish has to run before the window ends.
 */
#include "kq-alpha/overlay/toolkit_ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>
#include <utility>

namespace kq::alpha {
namespace {

// The toolkit takes zero-terminated labels.
std::string z(std::string_view s) { return std::string(s); }

}  // namespace

float ToolkitUi::button_width(std::string_view label) const {
  // The last argument leaves out any part of the label after "##", which ImGui does not show
  // either.
  const ImVec2 text = ImGui::CalcTextSize(label.data(), label.data() + label.size(), true);
  return text.x + ImGui::GetStyle().FramePadding.x * 2;
}

void ToolkitUi::place(float width) {
  if (stack_.empty()) return;
  Container& c = stack_.back();
  if (c.kind == Container::Kind::Grid) {
    ImGui::TableNextColumn();
    return;
  }
  // The first item stays where the row begins; only those after it are pulled up onto the same
  // line.
  if (c.first) {
    c.first = false;
    return;
  }
  if (c.wrap) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // Leaving without SameLine is what wraps. If the last item ends at 280, with spacing 8 and a
    // width of 60, the next would reach 348, so with a right edge of 300 it starts a new line.
    if (ImGui::GetItemRectMax().x + spacing + width > right) return;
  }
  ImGui::SameLine();
}

bool ToolkitUi::button(std::string_view label, bool enabled) {
  place(button_width(label));
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::Button(z(label).c_str());
  if (!enabled) ImGui::EndDisabled();
  return clicked && enabled;
}

bool ToolkitUi::toggle_button(std::string_view label, bool selected) {
  place(button_width(label));
  if (selected)
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  const bool clicked = ImGui::Button(z(label).c_str());
  if (selected) ImGui::PopStyleColor();
  return clicked;
}

void ToolkitUi::label(std::string_view text) {
  place(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void ToolkitUi::label_with_hover(std::string_view text, std::string_view hover) {
  label(text);
  // Asks about the last item drawn, so nothing may come between the label and this test.
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(hover.data(), hover.data() + hover.size());
    ImGui::EndTooltip();
  }
}

void ToolkitUi::heading(std::string_view text) {
  // The toolkit's heading style: the text a size larger.
  ImGui::SetWindowFontScale(1.3f);
  // Called with the scale in force, so that place measures the enlarged text too.
  label(text);
  ImGui::SetWindowFontScale(1.0f);
}

void ToolkitUi::separator() {
  place(0);
  ImGui::Separator();
}

bool ToolkitUi::check_box(std::string_view label, bool& value) {
  place(button_width(label) + ImGui::GetFrameHeight());
  return ImGui::Checkbox(z(label).c_str(), &value);
}

bool ToolkitUi::slider(std::string_view label, float& value, double min, double max,
                       bool logarithmic) {
  place(ImGui::CalcItemWidth());
  const float lo = static_cast<float>(min), hi = static_cast<float>(max);
  bool changed = false;
  // A value outside the range is shown, and kept, at the nearer end.
  if (value < lo || value > hi || value != value) {
    // NaN fails both range comparisons, hence its own test, and goes to the low end. A field of
    // view of 120 in a range of 40 to 100 becomes 100 and is reported as changed without any drag.
    value = value != value ? lo : std::clamp(value, lo, hi);
    changed = true;
  }
  ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp;
  if (logarithmic) flags |= ImGuiSliderFlags_Logarithmic;
  const char* format = logarithmic ? "%.5f" : "%.1f";
  changed |= ImGui::SliderFloat(z(label).c_str(), &value, lo, hi, format, flags);
  return changed;
}

bool ToolkitUi::text_field(std::string_view id, std::string& text) {
  place(ImGui::CalcItemWidth());
  // The "##" prefix makes the text an ID only, so no label is shown beside the field.
  return ImGui::InputText(("##" + z(id)).c_str(), &text);
}

void ToolkitUi::set_min_width(float points) {
  min_width_ = points;
  // An item without height but this wide keeps an automatically sized window from getting
  // narrower.
  ImGui::Dummy(ImVec2(points, 0));
}

void ToolkitUi::set_item_spacing(float points) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, points));
  // Counted so that finish pops exactly what was pushed.
  ++pushed_styles_;
}

void ToolkitUi::finish() {
  ImGui::PopStyleVar(pushed_styles_);
  pushed_styles_ = 0;
}

void ToolkitUi::row(const std::function<void()>& body, bool wrap) {
  place(0);
  stack_.push_back({Container::Kind::Row, wrap, true});
  if (body) body();
  stack_.pop_back();
}

void ToolkitUi::grid(std::string_view id, int columns, const std::function<void()>& body) {
  place(0);
  // EndTable may only follow a BeginTable that returned true, so a table that is not drawn skips
  // its body as well.
  if (!ImGui::BeginTable(z(id).c_str(), std::max(columns, 1), ImGuiTableFlags_RowBg)) return;
  stack_.push_back({Container::Kind::Grid});
  if (body) body();
  stack_.pop_back();
  ImGui::EndTable();
}

void ToolkitUi::scroll_area(float max_height, const std::function<void()>& body) {
  place(0);
  // The area is as high as its contents were last frame, up to the most.
  const ImGuiID id = ImGui::GetID(("##scroll " + std::to_string(scroll_areas_++)).c_str());
  // Taken before BeginChild, so it is the outer window's storage, where the next frame looks
  // again.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const float last = storage->GetFloat(id, max_height);
  // With a limit of 200, the first frame uses 200; contents 80 high make it 80 in the next. At
  // least 1 is kept because ImGui reads a height of 0 as all the remaining space.
  const float height = std::min(max_height, std::max(last, 1.0f));
  ImGui::BeginChild(id, ImVec2(0, height), false);
  std::vector<Container> outer = std::exchange(stack_, {});
  if (body) body();
  stack_ = std::move(outer);
  // Must be read inside the child. The cursor stands one spacing below the last item, which is
  // taken off again.
  const float content = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
  ImGui::EndChild();
  storage->SetFloat(id, content);
}

void ToolkitUi::collapsing(std::string_view title, const std::function<void()>& body) {
  place(0);
  if (ImGui::CollapsingHeader(z(title).c_str()) && body) {
    std::vector<Container> outer = std::exchange(stack_, {});
    body();
    stack_ = std::move(outer);
  }
}

}  // namespace kq::alpha
