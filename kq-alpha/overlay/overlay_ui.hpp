#pragma once
// The widgets the program's overlay windows are made of, as one small interface: the toolkit
// draws them in a real frame, and tests script them (which buttons are clicked, what is typed)
// and read back what was drawn.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kq::alpha {

class OverlayUi {
 public:
  virtual ~OverlayUi() = default;

  // Each returns true when the user acted on it this frame.
  virtual bool button(std::string_view label, bool enabled = true) = 0;
  // A button drawn selected or not.
  virtual bool toggle_button(std::string_view label, bool selected) = 0;
  virtual void label(std::string_view text) = 0;
  // A label that shows `hover` while the pointer is over it.
  virtual void label_with_hover(std::string_view text, std::string_view hover) = 0;
  virtual void heading(std::string_view text) = 0;
  virtual void separator() = 0;
  // `value` is written only when the user changed it.
  virtual bool check_box(std::string_view label, bool& value) = 0;
  // Values outside the range are clamped into it; the value is shown beside the slider.
  virtual bool slider(std::string_view label, float& value, double min, double max,
                      bool logarithmic) = 0;
  // A one-line text field keyed by `id`.
  virtual bool text_field(std::string_view id, std::string& text) = 0;

  // The contents' least width and the vertical gap between items, for the window being drawn.
  virtual void set_min_width(float points) = 0;
  virtual void set_item_spacing(float points) = 0;

  // Containers: their items are placed inside while `body` runs.
  // One horizontal row; `wrap` moves an item that does not fit onto a further line.
  virtual void row(const std::function<void()>& body, bool wrap = false) = 0;
  // A striped grid of `columns` columns; its items fill it cell by cell, row by row.
  virtual void grid(std::string_view id, int columns, const std::function<void()>& body) = 0;
  // A vertical scroll area at most `max_height` points high.
  virtual void scroll_area(float max_height, const std::function<void()>& body) = 0;
  // A collapsing section, closed at first; `body` runs only while it is open.
  virtual void collapsing(std::string_view title, const std::function<void()>& body) = 0;
};

}  // namespace kq::alpha
