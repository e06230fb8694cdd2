/*
 * Checks resource descriptions and writes, and prepares the bytes and metadata that go with them,
 * without touching a device. Failures come back as RenderError values. Vertex buffers keep only
 * metadata here, while index buffers have an exact-length CPU copy that partial writes update
 * first and then cut their upload from. Bounds are tested against the unpadded sizes, so padding
 * bytes are never a valid write target.
 */
#include "kq-render/resources.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "kq-render/texture.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {

// Splits the bits into sign, 5-bit exponent and 10-bit mantissa. For 0x3E00 the exponent is 15 and
// the mantissa 512, giving (1 + 512/1024) * 2^0 = 1.5.
float half_to_float(std::uint16_t h) {
  int sign = (h >> 15) & 1;
  int exponent = (h >> 10) & 0x1f;
  int mantissa = h & 0x3ff;
  float v;
  // Exponent 0 has no implied leading 1, so the mantissa counts steps of 2^-24; this also covers
  // zero, which keeps its sign.
  if (exponent == 0)
    v = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31)
    v = std::numeric_limits<float>::infinity();
  else
    v = std::ldexp(1.0f + static_cast<float>(mantissa) / 1024.0f, exponent - 15);
  return sign ? -v : v;
}

// Builds an axis-aligned box over the positions, then takes its centre and half its diagonal. The
// result encloses each counted position but need not be the smallest such sphere.
std::optional<BoundingSphere> vertex_bounding_sphere(const VertexLayout& layout,
                                                     std::span<const std::uint8_t> data) {
  const LayoutElement* pos = find_layout_element(layout, Semantic::position());
  if (!pos) return std::nullopt;
  std::size_t need;
  bool half;
  if (pos->format == VertexFormat::Float3 || pos->format == VertexFormat::Float4) {
    need = 12;
    half = false;
  } else if (pos->format == VertexFormat::Float16x4) {
    need = 6;
    half = true;
  } else {
    return std::nullopt;
  }
  // Avoids dividing by zero; with a stride of 1 no position fits, so the check in the loop then
  // returns none.
  std::size_t stride = layout.stride == 0 ? 1 : layout.stride;
  std::size_t vertices = data.size() / stride;
  float lo[3], hi[3];
  bool any = false;
  for (std::size_t v = 0; v < vertices; ++v) {
    std::size_t at = v * stride + pos->offset;
    // A position that would run past its own vertex makes the whole result none, rather than
    // reading into the next vertex.
    if (pos->offset + need > stride || at + need > data.size()) return std::nullopt;
    float p[3];
    for (int k = 0; k < 3; ++k) {
      if (half) {
        std::uint16_t bits;
        std::memcpy(&bits, data.data() + at + 2 * k, 2);
        p[k] = half_to_float(bits);
      } else {
        // Copied bytewise because neither the span nor the element offset promises float
        // alignment.
        std::memcpy(&p[k], data.data() + at + 4 * k, 4);
      }
    }
    // One non-finite coordinate drops the whole vertex, since it would spoil the box for all the
    // others.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
    for (int k = 0; k < 3; ++k) {
      lo[k] = any ? std::min(lo[k], p[k]) : p[k];
      hi[k] = any ? std::max(hi[k], p[k]) : p[k];
    }
    // Until this is set, lo and hi are uninitialised; the first finite position fills them without
    // a comparison.
    any = true;
  }
  if (!any) return std::nullopt;
  BoundingSphere s;
  float d2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    s.center[k] = (lo[k] + hi[k]) * 0.5f;
    float e = hi[k] - lo[k];
    d2 += e * e;
  }
  // For a box of 2 x 2 x 1, d2 is 9 and the radius 1.5.
  s.radius = std::sqrt(d2) * 0.5f;
  return s;
}

std::vector<std::uint8_t> padded_to_4(std::span<const std::uint8_t> bytes) {
  // Rounds up to a multiple of 4: 6 bytes become 8, and 8 stay 8.
  std::size_t n = (bytes.size() + 3) / 4 * 4;
  if (n < 4) n = 4;
  std::vector<std::uint8_t> out(n, 0);
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

RenderResult<std::vector<std::uint8_t>> vertex_buffer_contents(
    const VertexBufferDesc& desc, std::optional<std::span<const std::uint8_t>> data) {
  // Widened before multiplying so that a large stride and count cannot wrap in 32 bits and slip
  // past the limit below.
  std::uint64_t expected = static_cast<std::uint64_t>(desc.layout.stride) * desc.vertex_count;
  if (data) {
    if (data->size() != expected || expected > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(RenderError::InitialDataSize{expected, data->size()});
    std::vector<std::uint8_t> out((data->size() + 3) / 4 * 4, 0);
    std::copy(data->begin(), data->end(), out.begin());
    return out;
  }
  if (expected > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(RenderError::InitialDataSize{expected, 0});
  std::size_t n = (expected + 3) / 4 * 4;
  return std::vector<std::uint8_t>(n < 4 ? 4 : n, 0);
}

VertexBufferInfo new_vertex_buffer_info(const VertexBufferDesc& desc,
                                        std::optional<std::span<const std::uint8_t>> data) {
  VertexBufferInfo info;
  info.layout = desc.layout;
  info.vertex_count = desc.vertex_count;
  info.kind = desc.kind;
  if (data) info.sphere = vertex_bounding_sphere(desc.layout, *data);
  return info;
}

RenderResult<void> check_vertex_write(const VertexBufferInfo& info, std::uint64_t offset,
                                      std::uint64_t len) {
  std::uint64_t size = info.size();
  // The sum can wrap for a huge offset, which `end < offset` catches. Bounds come before
  // alignment, so a write that breaks both rules reports WriteOutOfBounds.
  std::uint64_t end = offset + len;
  if (end < offset || end > size)
    return std::unexpected(RenderError::WriteOutOfBounds{offset, len, size});
  if (offset % 4 != 0 || len % 4 != 0)
    return std::unexpected(RenderError::Unsupported{"vertex writes not aligned to 4 bytes"});
  return {};
}

RenderResult<std::vector<std::uint8_t>> index_buffer_cpu_copy(
    std::uint32_t count, IndexFormat format, std::optional<std::span<const std::uint8_t>> data) {
  std::uint64_t expected = static_cast<std::uint64_t>(count) * index_size(format);
  if (data) {
    // The copy keeps the exact length because apply_index_write uses its size as the write limit;
    // padding is left to padded_to_4.
    if (data->size() != expected)
      return std::unexpected(RenderError::InitialDataSize{expected, data->size()});
    return std::vector<std::uint8_t>(data->begin(), data->end());
  }
  return std::vector<std::uint8_t>(expected, 0);
}

RenderResult<IndexUpload> apply_index_write(std::vector<std::uint8_t>& cpu, std::uint64_t offset,
                                            std::span<const std::uint8_t> bytes) {
  std::uint64_t size = cpu.size();
  std::uint64_t end = offset + bytes.size();
  if (end < offset || end > size)
    return std::unexpected(RenderError::WriteOutOfBounds{offset, bytes.size(), size});
  // The copy must be updated before the block is cut from it, so that the block holds the new
  // bytes together with their current neighbours. A rejected write has returned by now and leaves
  // the copy unchanged.
  std::copy(bytes.begin(), bytes.end(), cpu.begin() + static_cast<std::ptrdiff_t>(offset));
  IndexUpload up;
  up.start = offset / 4 * 4;
  std::uint64_t wide_end = (end + 3) / 4 * 4;
  // The widened end can pass the end of the copy, so the rest is filled with zeros. With a 6-byte
  // copy and 2 bytes written at offset 4, start is 4, wide_end 8 and copy_end 6: two real bytes
  // and two zeros.
  std::uint64_t copy_end = std::min(wide_end, size);
  up.block.assign(cpu.begin() + static_cast<std::ptrdiff_t>(up.start),
                  cpu.begin() + static_cast<std::ptrdiff_t>(copy_end));
  up.block.resize(wide_end - up.start, 0);
  return up;
}

RenderResult<void> check_texture(const TextureDesc& desc,
                                 std::span<const std::span<const std::uint8_t>> mips,
                                 std::uint32_t max_dimension) {
  if (desc.width == 0 || desc.height == 0)
    return std::unexpected(
        RenderError::Texture{kq::format("{}x{} texture", desc.width, desc.height)});
  std::uint32_t chain = full_mip_count(desc.width, desc.height);
  if (mips.empty() || mips.size() > chain)
    return std::unexpected(RenderError::Texture{
        kq::format("{} mips for a {}x{} texture", mips.size(), desc.width, desc.height)});
  for (std::size_t i = 0; i < mips.size(); ++i) {
    // Each level halves both sides, but not below 1, at 4 bytes per texel. Level 2 of an 8x2
    // texture is 2x1, so 8 bytes.
    std::uint64_t w = std::max(desc.width >> i, 1u), h = std::max(desc.height >> i, 1u);
    std::uint64_t expected = w * h * 4;
    if (mips[i].size() != expected)
      return std::unexpected(RenderError::InitialDataSize{expected, mips[i].size()});
  }
  // Tested last, so a texture that is too large and also has wrong mips reports the mip error.
  if (desc.width > max_dimension || desc.height > max_dimension)
    return std::unexpected(RenderError::Texture{kq::format(
        "{}x{} exceeds the device limit of {}", desc.width, desc.height, max_dimension)});
  return {};
}

}  // namespace kq::render
