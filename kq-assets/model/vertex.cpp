/*
 * Turns the game's 8-byte declaration records into elements, then uses those elements in two ways:
 * decoding the bytes of a vertex stream into four-float values, or building a layout the renderer
 * accepts. Reading comes first, since the later steps take its element list as already validated
 * for type and usage codes. The scatter helpers chain lookup, stream decoding and index conversion
 * for one batch. Failures of reading and layout mapping travel as `VertexDeclError` values, which
 * the text functions here render; the decoding path reports a misfit with an empty result instead.
 * Nothing is kept between calls.
 */
#include "kq-assets/model/vertex.hpp"

#include <algorithm>
#include <bit>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/half_float.hpp"
#include "kq-assets/model/strip.hpp"

namespace kq::assets {

namespace {

// Indexed by the numeric `DeclType` code, as is the size table below, so both must keep the enum's
// order: code 8 is `UByte4N`, 4 bytes. An entry inserted in only one of them would shift every
// later type.
constexpr const char* kTypeNames[kDeclTypeCount] = {
    "Float1",  "Float2",  "Float3",   "Float4",   "D3dColor", "UByte4",
    "Short2",  "Short4",  "UByte4N",  "Short2N",  "Short4N",  "UShort2N",
    "UShort4N", "UDec3",  "Dec3N",    "Float16x2", "Float16x4", "Unused"};
constexpr std::uint32_t kTypeSizes[kDeclTypeCount] = {4, 8, 12, 16, 4, 4, 4, 8, 4,
                                                      4, 8, 4,  8,  4, 4, 4, 8, 0};
constexpr const char* kUsageNames[kDeclUsageCount] = {
    "Position", "BlendWeight", "BlendIndices", "Normal",  "PSize", "TexCoord", "Tangent",
    "Binormal", "TessFactor",  "PositionT",    "Color",   "Fog",   "Depth",    "Sample"};

// The cast to a signed 16-bit type has to come before the one to float: bytes FF FF then give -1,
// not 65535.
float i16_at(const std::uint8_t* p) {
  return static_cast<float>(static_cast<std::int16_t>(load_le16(p)));
}
// The signed range has one more negative step than positive ones. -32768 / 32767 falls just below
// -1, so the clamp makes -32768 and -32767 both decode to -1.
float snorm16_at(const std::uint8_t* p) { return std::max(i16_at(p) / 32767.0f, -1.0f); }
float unorm16_at(const std::uint8_t* p) { return static_cast<float>(load_le16(p)) / 65535.0f; }
float half_at(const std::uint8_t* p) { return half_to_f32(load_le16(p)); }

// The renderer's meaning of a usage; none for the usages it cannot express.
std::optional<Semantic> usage_semantic(DeclUsage usage, std::uint8_t usage_index) {
  // Works in two passes. This switch settles the cases where the usage index does not decide:
  // `TexCoord` takes any index as its set, and the listed usages have no semantic whatever their
  // index.
  switch (usage) {
    case DeclUsage::TexCoord: return Semantic::tex_coord(usage_index);
    case DeclUsage::PSize:
    case DeclUsage::TessFactor:
    case DeclUsage::PositionT:
    case DeclUsage::Fog:
    case DeclUsage::Depth:
    case DeclUsage::Sample: return std::nullopt;
    default: break;
  }
  // The remaining semantics carry no set number, so a second one could not be told from the first.
  // `Color` 0 maps to a semantic, `Color` 1 to none, while `TexCoord` 3 has already returned set
  // 3.
  if (usage_index != 0) return std::nullopt;
  switch (usage) {
    case DeclUsage::Position: return Semantic::position();
    case DeclUsage::BlendWeight: return Semantic::blend_weight();
    case DeclUsage::BlendIndices: return Semantic::blend_indices();
    case DeclUsage::Normal: return Semantic::normal();
    case DeclUsage::Tangent: return Semantic::tangent();
    case DeclUsage::Binormal: return Semantic::binormal();
    case DeclUsage::Color: return Semantic::color();
    default: return std::nullopt;
  }
}

// An explicit mapping is needed because the two enums number their formats differently: `UByte4N`
// is 8 as a `DeclType` but 4 as a `VertexFormat`. The integer pairs and quads other than bytes,
// and the packed 10-bit types, give none here although `decode_vertex_value` can still read them.
std::optional<VertexFormat> type_format(DeclType type) {
  switch (type) {
    case DeclType::Float1: return VertexFormat::Float1;
    case DeclType::Float2: return VertexFormat::Float2;
    case DeclType::Float3: return VertexFormat::Float3;
    case DeclType::Float4: return VertexFormat::Float4;
    case DeclType::UByte4N: return VertexFormat::UByte4N;
    case DeclType::D3dColor: return VertexFormat::D3dColor;
    case DeclType::UByte4: return VertexFormat::UByte4;
    case DeclType::Float16x2: return VertexFormat::Float16x2;
    case DeclType::Float16x4: return VertexFormat::Float16x4;
    default: return std::nullopt;
  }
}

}  // namespace

const char* decl_type_name(DeclType t) {
  auto code = static_cast<std::uint8_t>(t);
  // The enum has a fixed underlying byte, so a cast can produce a code beyond the table; the bound
  // keeps such a value from indexing past the end.
  return code < kDeclTypeCount ? kTypeNames[code] : "Unknown";
}
const char* decl_usage_name(DeclUsage u) {
  auto code = static_cast<std::uint8_t>(u);
  return code < kDeclUsageCount ? kUsageNames[code] : "Unknown";
}
std::uint32_t decl_type_size(DeclType t) {
  auto code = static_cast<std::uint8_t>(t);
  return code < kDeclTypeCount ? kTypeSizes[code] : 0;
}
void debug_fmt(DebugFormatter& f, DeclType v) { f.unit(decl_type_name(v)); }
void debug_fmt(DebugFormatter& f, DeclUsage v) { f.unit(decl_usage_name(v)); }

void debug_fmt(DebugFormatter& f, const VertexElement& e) {
  f.record("VertexElement")
      .field("stream", e.stream)
      .field("offset", e.offset)
      .field("usage_index", e.usage_index)
      .field("type", e.type)
      .field("usage", e.usage)
      .finish();
}

// `as` gives a pointer to the held alternative or null, so exactly one branch runs and their order
// does not matter. A new alternative needs a branch here and in `debug_fmt`; without one it adds
// no text, and the compiler does not have to object.
void display_fmt(std::string& out, const VertexDeclError& e) {
  using E = VertexDeclError;
  if (auto* v = e.as<E::DeclLength>()) {
    out += kq::format("declaration is {:#x} bytes, not a whole number of records", v->len);
  } else if (e.as<E::TooManyElements>()) {
    out += kq::format("declaration has more than {} records", kMaxDeclRecords);
  } else if (e.as<E::MissingEnd>()) {
    out += "declaration has no end record";
  } else if (e.as<E::TrailingElements>()) {
    out += "declaration has records after its end record";
  } else if (auto* v = e.as<E::UnknownType>()) {
    out += kq::format("element {} has unknown type {}", v->index, v->value);
  } else if (auto* v = e.as<E::UnknownUsage>()) {
    out += kq::format("element {} has unknown usage {}", v->index, v->value);
  } else if (auto* v = e.as<E::UnsupportedMethod>()) {
    out += kq::format("element {} uses tessellation method {}", v->index, v->value);
  } else if (auto* v = e.as<E::UnsupportedType>()) {
    out += kq::format("element {} ({}) has no renderer equivalent for {}", v->index,
                      decl_usage_name(v->usage), decl_type_name(v->ty));
  } else if (auto* v = e.as<E::UnsupportedUsage>()) {
    out += kq::format("element {} has usage {}{}, which the renderer cannot express", v->index,
                      decl_usage_name(v->usage), v->usage_index);
  } else if (auto* v = e.as<E::Layout>()) {
    out += kq::format("stream {} layout: {}", v->stream, v->source);
  } else if (auto* v = e.as<E::NoSuchStream>()) {
    out += kq::format("stream {} has no elements", v->stream);
  } else if (auto* v = e.as<E::StreamLength>()) {
    out += kq::format("{} vertices of {} bytes need {:#x} bytes, got {:#x}", v->vertices, v->stride,
                      v->needed, v->got);
  }
}

// Pushes the outer message first and its cause after it. `Layout` is the one alternative that
// wraps another error, so the other kinds give a chain of one entry.
void error_chain(std::vector<std::string>& out, const VertexDeclError& e) {
  out.push_back(kq::display(e));
  if (auto* v = e.as<VertexDeclError::Layout>()) out.push_back(kq::display(v->source));
}

void debug_fmt(DebugFormatter& f, const VertexDeclError& e) {
  using E = VertexDeclError;
  if (auto* v = e.as<E::DeclLength>()) {
    f.tuple("DeclLength").field(v->len).finish();
  } else if (e.as<E::TooManyElements>()) {
    f.unit("TooManyElements");
  } else if (e.as<E::MissingEnd>()) {
    f.unit("MissingEnd");
  } else if (e.as<E::TrailingElements>()) {
    f.unit("TrailingElements");
  } else if (auto* v = e.as<E::UnknownType>()) {
    f.record("UnknownType").field("index", v->index).field("value", v->value).finish();
  } else if (auto* v = e.as<E::UnknownUsage>()) {
    f.record("UnknownUsage").field("index", v->index).field("value", v->value).finish();
  } else if (auto* v = e.as<E::UnsupportedMethod>()) {
    f.record("UnsupportedMethod").field("index", v->index).field("value", v->value).finish();
  } else if (auto* v = e.as<E::UnsupportedType>()) {
    f.record("UnsupportedType")
        .field("index", v->index)
        .field("usage", v->usage)
        .field("ty", v->ty)
        .finish();
  } else if (auto* v = e.as<E::UnsupportedUsage>()) {
    f.record("UnsupportedUsage")
        .field("index", v->index)
        .field("usage", v->usage)
        .field("usage_index", v->usage_index)
        .finish();
  } else if (auto* v = e.as<E::Layout>()) {
    f.record("Layout").field("stream", v->stream).field("source", v->source).finish();
  } else if (auto* v = e.as<E::NoSuchStream>()) {
    f.tuple("NoSuchStream").field(v->stream).finish();
  } else if (auto* v = e.as<E::StreamLength>()) {
    f.record("StreamLength")
        .field("vertices", v->vertices)
        .field("stride", v->stride)
        .field("needed", v->needed)
        .field("got", v->got)
        .finish();
  }
}

std::expected<std::vector<VertexElement>, VertexDeclError> read_vertex_declaration(
    std::span<const std::uint8_t> decl) {
  using E = VertexDeclError;
  // Tested before the record limit, so 521 bytes report a bad length, while 528 bytes, 66 whole
  // records, report too many elements. The limit itself is 520 bytes.
  if (decl.size() % 8 != 0) return std::unexpected(E::DeclLength{decl.size()});
  if (decl.size() > kMaxDeclRecords * 8) return std::unexpected(E::TooManyElements{});
  const std::size_t records = decl.size() / 8;
  std::vector<VertexElement> out;
  out.reserve(records);
  for (std::size_t i = 0; i < records; ++i) {
    // Record layout: stream in bytes 0-1 and offset in bytes 2-3, both little-endian, then one
    // byte each for type, method, usage and usage index.
    const std::uint8_t* r = decl.data() + i * 8;
    const auto index = static_cast<std::uint32_t>(i);
    const std::uint16_t stream = load_le16(r);
    // Stream number 0x00FF marks the end record, and its other six bytes are not examined. It has
    // to be the last record of the span, so a caller must cut the input to exactly the
    // declaration.
    if (stream == 0x00FF) {
      if (i + 1 != records) return std::unexpected(E::TrailingElements{});
      return out;
    }
    const std::uint8_t type = r[4], method = r[5], usage = r[6], usage_index = r[7];
    // The type and usage bounds must hold before the casts below, which is what lets later code
    // treat the codes as named enumerators. A record with several bad fields reports the type
    // first, then the method, then the usage. `Unused` is a known type and passes.
    if (type >= kDeclTypeCount) return std::unexpected(E::UnknownType{index, type});
    if (method != 0) return std::unexpected(E::UnsupportedMethod{index, method});
    if (usage >= kDeclUsageCount) return std::unexpected(E::UnknownUsage{index, usage});
    out.push_back(VertexElement{stream, load_le16(r + 2), usage_index, static_cast<DeclType>(type),
                                static_cast<DeclUsage>(usage)});
  }
  // Reached when no record carried the end mark. An empty span ends here too: its size is a
  // multiple of 8 and the loop does not run.
  return std::unexpected(E::MissingEnd{});
}

std::optional<VertexElement> find_vertex_element(std::span<const VertexElement> elements,
                                                 DeclUsage usage, std::uint8_t usage_index) {
  // Declaration order decides between duplicates. The match is returned as a copy, so it stays
  // valid after the list is gone.
  for (const auto& e : elements) {
    if (e.usage == usage && e.usage_index == usage_index) return e;
  }
  return std::nullopt;
}

VertexValue decode_vertex_value(DeclType type, std::span<const std::uint8_t> bytes) {
  VertexValue v = {0.0f, 0.0f, 0.0f, 1.0f};
  // Guards every load below. Too few bytes give the default value rather than an error, and extra
  // bytes are ignored. A code outside the enum has size 0, passes this test, matches no case and
  // also yields the defaults.
  if (bytes.size() < decl_type_size(type)) return v;
  const std::uint8_t* p = bytes.data();
  switch (type) {
    case DeclType::Float1: v[0] = load_le_f32(p); break;
    case DeclType::Float2:
      v[0] = load_le_f32(p);
      v[1] = load_le_f32(p + 4);
      break;
    case DeclType::Float3:
      for (int i = 0; i < 3; ++i) v[i] = load_le_f32(p + 4 * i);
      break;
    case DeclType::Float4:
      for (int i = 0; i < 4; ++i) v[i] = load_le_f32(p + 4 * i);
      break;
    // Components come out as R, G, B, A: stored bytes 00 33 FF FF decode to {1.0, 0.2, 0.0, 1.0}.
    case DeclType::D3dColor:
      // 0xAARRGGBB read little-endian: bytes B, G, R, A.
      v = {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
      break;
    // Not normalised, unlike `UByte4N`: a byte of 255 becomes 255.0, which keeps integer data such
    // as blend indices intact.
    case DeclType::UByte4:
      for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(p[i]);
      break;
    case DeclType::Short2:
      v[0] = i16_at(p);
      v[1] = i16_at(p + 2);
      break;
    case DeclType::Short4:
      for (int i = 0; i < 4; ++i) v[i] = i16_at(p + 2 * i);
      break;
    case DeclType::UByte4N:
      for (int i = 0; i < 4; ++i) v[i] = p[i] / 255.0f;
      break;
    case DeclType::Short2N:
      v[0] = snorm16_at(p);
      v[1] = snorm16_at(p + 2);
      break;
    case DeclType::Short4N:
      for (int i = 0; i < 4; ++i) v[i] = snorm16_at(p + 2 * i);
      break;
    case DeclType::UShort2N:
      v[0] = unorm16_at(p);
      v[1] = unorm16_at(p + 2);
      break;
    case DeclType::UShort4N:
      for (int i = 0; i < 4; ++i) v[i] = unorm16_at(p + 2 * i);
      break;
    case DeclType::UDec3: {
      // Three unsigned 10-bit fields from the low bits up, left unnormalised at 0 to 1023. The
      // word 0xC05 gives x = 5, y = 3, z = 0. The top two bits are dropped and w stays 1.
      const std::uint32_t w = load_le32(p);
      for (int i = 0; i < 3; ++i) v[i] = static_cast<float>((w >> (10 * i)) & 0x3FF);
      break;
    }
    case DeclType::Dec3N: {
      const std::uint32_t w = load_le32(p);
      for (int i = 0; i < 3; ++i) {
        // Same packing as `UDec3`, but signed and normalised: 511 gives 1.0 and 513 becomes -511,
        // giving -1.0. The field 512 becomes -512, slightly below -1 after the division, hence the
        // clamp.
        const std::uint32_t field = (w >> (10 * i)) & 0x3FF;
        // Two's complement of 10 bits.
        const std::int32_t s = field >= 512 ? static_cast<std::int32_t>(field) - 1024
                                            : static_cast<std::int32_t>(field);
        v[i] = std::max(static_cast<float>(s) / 511.0f, -1.0f);
      }
      break;
    }
    case DeclType::Float16x2:
      v[0] = half_at(p);
      v[1] = half_at(p + 2);
      break;
    case DeclType::Float16x4:
      for (int i = 0; i < 4; ++i) v[i] = half_at(p + 2 * i);
      break;
    case DeclType::Unused: break;
  }
  return v;
}

std::optional<std::vector<VertexValue>> read_vertex_element(const VertexStream& stream,
                                                            const VertexElement& element) {
  const std::uint32_t size = decl_type_size(element.type);
  // An element may end exactly at the stride: offset 12 with 12 bytes fits a stride of 24, offset
  // 16 does not.
  if (static_cast<std::uint64_t>(element.offset) + size > stream.stride) return std::nullopt;
  // Not covered by the test above: an `Unused` element at offset 0 has size 0 and fits a stride of
  // 0. This return keeps the division below from dividing by zero.
  if (stream.stride == 0) return std::nullopt;
  // Rounds down, so a trailing partial vertex is skipped: 100 bytes at stride 24 give 4 values,
  // and the last 4 bytes are not read.
  const std::size_t count = stream.data.size() / stream.stride;
  std::vector<VertexValue> out;
  out.reserve(count);
  for (std::size_t v = 0; v < count; ++v) {
    // The fit test and the whole-vertex count together keep each subspan inside the data. With
    // stride 24 and offset 12, vertex 2 is read from byte 60.
    out.push_back(decode_vertex_value(
        element.type, stream.data.subspan(v * stream.stride + element.offset, size)));
  }
  return out;
}

std::expected<VertexLayout, VertexDeclError> stream_vertex_layout(
    std::span<const VertexElement> elements, std::uint16_t stream, std::uint32_t stride) {
  using E = VertexDeclError;
  std::vector<LayoutElement> layout;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto& e = elements[i];
    // Skipped before any mapping, so an element the renderer cannot express fails only the stream
    // it belongs to.
    if (e.stream != stream) continue;
    // Counts positions in the whole declaration, not within the stream, so the two errors below
    // point at the original record.
    const auto index = static_cast<std::uint32_t>(i);
    const auto semantic = usage_semantic(e.usage, e.usage_index);
    if (!semantic) return std::unexpected(E::UnsupportedUsage{index, e.usage, e.usage_index});
    const auto format = type_format(e.type);
    if (!format) return std::unexpected(E::UnsupportedType{index, e.usage, e.type});
    layout.push_back(LayoutElement{e.offset, *format, *semantic});
  }
  // Caught here so that the error names the stream; the layout check would otherwise report only
  // an empty layout.
  if (layout.empty()) return std::unexpected(E::NoSuchStream{stream});
  // The check sees just this stream's elements, so an index inside a wrapped `Layout` error counts
  // within the stream. If stream 1 starts at declaration element 3, that element is index 0 there.
  auto checked = check_vertex_layout(std::move(layout), stride);
  if (!checked) return std::unexpected(E::Layout{stream, checked.error()});
  return std::move(*checked);
}

// The lookup does not compare stream numbers, so the batch's declaration must describe the one
// stream it carries. A missing element, a misfit and a stream shorter than one vertex all come
// back as an empty list.
std::vector<VertexValue> scatter_vertex_element(const ScatterBatchView& batch, DeclUsage usage) {
  const auto element = find_vertex_element(batch.elements, usage, 0);
  if (!element) return {};
  auto values = read_vertex_element(batch.stream, *element);
  if (!values) return {};
  return std::move(*values);
}

// Drops w and keeps one entry per whole vertex, in stream order, so entry n belongs to vertex n. A
// two-component position gets z = 0 from the decoder's defaults.
std::vector<std::array<float, 3>> scatter_positions(const ScatterBatchView& batch) {
  const auto values = scatter_vertex_element(batch, DeclUsage::Position);
  std::vector<std::array<float, 3>> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back({v[0], v[1], v[2]});
  return out;
}

// Works from the index span alone. The strip rule lives in `strip_to_triangles`, so a change there
// changes these triangles too.
std::vector<std::array<std::uint16_t, 3>> scatter_indices(const ScatterBatchView& batch) {
  return strip_to_triangles(batch.indices, 0);
}

}  // namespace kq::assets
