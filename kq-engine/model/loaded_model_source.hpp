#pragma once
// A model as the loader thread hands it over, in the form model preparation takes: one drawn
// geometry per batch with its vertex layout, 16-bit indices and material ranges, the node
// masks of the switch states, the member ids and the bounds.
#include <cstdint>

#include "kq-engine/model/loaded_model.hpp"
#include "kq-engine/model/model_preparation.hpp"

namespace kq::engine {

// A batch whose vertex declaration gives no layout is left out with one "model " line.
DrawModelSource draw_model_source(const LoadedModel& model, std::uint32_t key);

}  // namespace kq::engine
