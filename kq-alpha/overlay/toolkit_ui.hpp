#pragma once
// The overlay windows' widgets in the GUI toolkit's current window. Valid while the toolkit's
// frame runs.
#include <string>
#include <unordered_map>
#include <vector>

#include "kq-alpha/overlay/overlay_ui.hpp"

namespace kq::alpha {

class ToolkitUi final : public OverlayUi {
 public:
  bool button(std::string_view label, bool enabled) override;
  bool toggle_button(std::string_view label, bool selected) override;
  void label(std::string_view text) override;
  void label_with_hover(std::string_view text, std::string_view hover) override;
  void heading(std::string_view text) override;
  void separator() override;
  bool check_box(std::string_view label, bool& value) override;
  bool slider(std::string_view label, float& value, double min, double max,
              bool logarithmic) override;
  bool text_field(std::string_view id, std::string& text) override;
  void set_min_width(float points) override;
  void set_item_spacing(float points) override;
  void row(const std::function<void()>& body, bool wrap) override;
  void grid(std::string_view id, int columns, const std::function<void()>& body) override;
  void scroll_area(float max_height, const std::function<void()>& body) override;
  void collapsing(std::string_view title, const std::function<void()>& body) override;

  // Ends the window's settings (item spacing); call before the window ends.
  void finish();

 private:
  struct Container {
    enum class Kind { Row, Grid } kind;
    bool wrap = false;
    bool first = true;
  };
  // Puts the next item of `width` points in its place in the innermost container.
  void place(float width);
  float button_width(std::string_view label) const;

  std::vector<Container> stack_;
  int pushed_styles_ = 0;
  int scroll_areas_ = 0;
  float min_width_ = 0;
};

}  // namespace kq::alpha
