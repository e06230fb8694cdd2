#pragma once
// A layer painter that keeps every shape it is given, in order, for the painting tests.
#include <memory>
#include <variant>
#include <vector>

#include "kq-alpha/gui/gui_shapes.hpp"

namespace kq::alpha::testing {

struct RecordedCallback {
  GuiRect rect;
  std::shared_ptr<const MultiplyBatch> batch;
};
struct RecordedFill {
  GuiRect rect;
  std::array<std::uint8_t, 4> rgba{};
};
using RecordedShape = std::variant<GuiMesh, RecordedCallback, RecordedFill>;

class RecordingPainter final : public LayerPainter {
 public:
  explicit RecordingPainter(GuiRect clip) : clip_(clip) {}
  GuiRect clip_rect() const override { return clip_; }
  void add_mesh(GuiMesh mesh) override { shapes.emplace_back(std::move(mesh)); }
  void add_callback(const GuiRect& rect, std::shared_ptr<const MultiplyBatch> batch) override {
    shapes.emplace_back(RecordedCallback{rect, std::move(batch)});
  }
  void fill_rect(const GuiRect& rect, const std::array<std::uint8_t, 4>& rgba) override {
    shapes.emplace_back(RecordedFill{rect, rgba});
  }

  // "m<texture>" for a mesh, "c<key>" for a callback, "f" for a fill, joined by blanks.
  std::string sequence() const {
    std::string out;
    for (const auto& s : shapes) {
      if (!out.empty()) out += ' ';
      if (const auto* m = std::get_if<GuiMesh>(&s)) out += "m" + std::to_string(m->texture);
      else if (const auto* c = std::get_if<RecordedCallback>(&s)) out += "c" + std::to_string(c->batch->key);
      else out += "f";
    }
    return out;
  }

  std::vector<RecordedShape> shapes;

 private:
  GuiRect clip_;
};

}  // namespace kq::alpha::testing
