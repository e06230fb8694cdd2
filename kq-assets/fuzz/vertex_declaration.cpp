// Vertex declarations: the records, the layout of each stream checked against a stride taken
// from the input, and every element read over the bytes that follow.
#include "kq-assets/model/vertex.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t stride = data[0];
  const std::size_t decl_len = std::min<std::size_t>(size - 1, std::size_t{data[1]} * 8 + 8);
  const auto decl = kq::testing::fuzz_bytes(data + 1, decl_len);
  const auto elements = read_vertex_declaration(decl);
  const auto* e = kq::testing::value_or_texts(elements);
  if (!e) return 0;
  for (std::uint16_t s = 0; s < 4; ++s)
    (void)kq::testing::value_or_texts(stream_vertex_layout(*e, s, stride));
  VertexStream stream;
  stream.data = kq::testing::fuzz_bytes(data + 1 + decl_len, size - 1 - decl_len);
  stream.stride = stride;
  for (const auto& element : *e) (void)read_vertex_element(stream, element);
  const std::vector<std::uint16_t> strip = {0, 1, 2, 3};
  const ScatterBatchView batch{*e, stream, strip};
  (void)scatter_positions(batch);
  (void)scatter_indices(batch);
  return 0;
}
