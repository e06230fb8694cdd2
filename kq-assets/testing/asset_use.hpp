#pragma once
// Reads that use all they read: every query over a read model, texture or terrain group, so
// that whatever a reader let through is used where the sanitizers see it. The robustness
// tests and the fuzz targets share them.
#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/model/model.hpp"
#include "kq-assets/model/terrain.hpp"

namespace kq::assets::testing {

// Runs every query of a read model.
void use_model(const Model& m);
// Reads a texture file, converts its resident mips, and assembles and converts its whole chain
// with `q0` as the streamed tier 0 (when the file has one).
void use_texture(Bytes file, Bytes q0);
// The positions, every run's ranges and the further ranges' indices of a terrain group.
void use_terrain_group(const TerrainGroup& g);

}  // namespace kq::assets::testing
