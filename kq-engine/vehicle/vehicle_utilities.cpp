/*
 * Stateless helpers for other parts of the engine: the real work is a least-squares plane through
 * height samples, and the rest forward to other code or filter a single id.
 */
#include "kq-engine/vehicle/vehicle_utilities.hpp"

#include <cmath>

#include "kq-engine/world/builtin_templates.hpp"

namespace kq::engine {

std::vector<std::uint32_t> linked_entity_chain(const EntityLinks& links, std::uint32_t entity) {
  return linked_entity_chain(links.chains, links.links, entity);
}

std::expected<std::vector<std::uint8_t>, assets::WadError> wad_entry(assets::WadArchive& archive,
                                                                     std::uint32_t index) {
  // The asset readers' block read is the one rule for this; the engine reads through its own
  // buffered file, which the archive owns.
  return assets::read_wad_block(archive, index);
}

std::optional<std::array<float, 3>> fit_ground_plane(
    std::span<const std::array<float, 4>> samples) {
  if (samples.size() < 3) return std::nullopt;
  float sxx = 0, sxz = 0, szz = 0, sx = 0, sz = 0, sxh = 0, szh = 0, sh = 0;
  for (const auto& s : samples) {
    const float x = s[0], z = s[2], h = s[3];
    sxx += x * x;
    sxz += x * z;
    szz += z * z;
    sx += x;
    sz += z;
    sxh += x * h;
    szh += z * h;
    sh += h;
  }
  const float n = static_cast<float>(samples.size());
  // The normal equations [sxx sxz sx; sxz szz sz; sx sz n] (a b c) = (sxh szh sh).
  const auto det3 = [](float a, float b, float c, float d, float e, float f, float g, float h,
                       float i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  };
  const float det = det3(sxx, sxz, sx, sxz, szz, sz, sx, sz, n);
  // The matrix entries are sums over the samples, so the determinant grows with n cubed, and the
  // limit tests how far the points spread rather than how many there are. Four samples at x, z =
  // ±1 give 4 * 4 * 4 = 64 against a limit of 0.064; points on one line give about 0. NaN compares
  // false with the limit, hence its own test.
  if (std::isnan(det) || det < 0.001f * n * n * n) return std::nullopt;
  // Cramer's rule: the right-hand side replaces the column of the coefficient being solved.
  const float a = det3(sxh, sxz, sx, szh, szz, sz, sh, sz, n) / det;
  const float b = det3(sxx, sxh, sx, sxz, szh, sz, sx, sh, n) / det;
  const float c = det3(sxx, sxz, sxh, sxz, szz, szh, sx, sz, sh) / det;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return std::nullopt;
  return std::array<float, 3>{a, b, c};
}

void keep_non_intersection_id(const std::unordered_set<std::uint32_t>& junction_ids,
                              std::vector<std::uint32_t>& output, std::string_view class_name,
                              std::uint32_t id) {
  // Both tests must hold to drop an id; another class with a listed id is kept.
  if (class_name == kRoadIntersectionClass && junction_ids.contains(id)) return;
  output.push_back(id);
}

std::optional<GameInstall> search_install_folders(std::filesystem::path folder) {
  auto found = resolve_data_dir(folder);
  if (!found) return std::nullopt;
  return std::move(*found);
}

}  // namespace kq::engine
