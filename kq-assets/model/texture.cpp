/*
 * Turns the bytes of a texture container into a checked description plus borrowed pixel data, then
 * cuts, joins and converts its mips. Reading goes from the container tree to the INFO fields to
 * the BODY length, and each stage returns an error value instead of continuing with bad sizes. The
 * size functions are the shared base: the same arithmetic checks the header, BODY and the streamed
 * chunks, and later sets where each mip starts. Streamed tiers must be joined with the resident
 * data before the whole chain can be cut, while resident mips can be cut straight after reading.
 */
#include "kq-assets/model/texture.hpp"

#include <bit>

namespace kq::assets {

namespace {

// The last field is the fourth 16-bit tier mask at offset 26 + 2 * 3 = 32, so the header ends at
// 34.
constexpr std::uint32_t kInfoLength = 34;

using E = TextureError;

// An empty result means four plain bytes per pixel; size calculation and decoding both branch on
// it.
std::optional<DxtFormat> dxt_of(PixelFormat f) {
  switch (f) {
    case PixelFormat::Dxt1: return DxtFormat::Dxt1;
    case PixelFormat::Dxt3: return DxtFormat::Dxt3;
    case PixelFormat::Dxt5: return DxtFormat::Dxt5;
    case PixelFormat::A8R8G8B8: return std::nullopt;
  }
  return std::nullopt;
}

std::uint32_t mip_extent(std::uint32_t size, std::uint32_t mip) {
  // Shifting a 32-bit value by 32 or more is undefined, hence the guard. A side that shrinks to
  // nothing stays 1: for 256x64, mip 7 is 2x1.
  const std::uint32_t v = mip < 32 ? size >> mip : 0;
  return v == 0 ? 1 : v;
}

// Each non-zero mask, in tier order, must be one run of set bits starting at the first mip
// not yet covered; together they cover exactly the mip count.
bool tiers_split_chain(const std::array<std::uint16_t, 4>& masks, std::uint32_t mip_count) {
  // With 5 mips, masks 0x0003, 0, 0x000C and 0x0010 move next from 0 to 2, 4 and 5, and pass. An
  // empty tier is skipped and may stand anywhere.
  std::uint32_t next = 0;
  for (std::uint16_t m : masks) {
    if (m == 0) continue;
    const auto low = static_cast<std::uint32_t>(std::countr_zero(m));
    // Rejects a gap as well as an overlap with the tiers before it.
    if (low != next) return false;
    const std::uint32_t run = static_cast<std::uint32_t>(m) >> low;
    // Adding 1 to a solid run clears all its bits: 3 & 4 is 0, but 5 & 6 is 4, so 0b101 fails. The
    // 32-bit type keeps 0xFFFF + 1 from wrapping.
    if ((run & (run + 1)) != 0) return false;  // not one contiguous run
    next += static_cast<std::uint32_t>(std::popcount(run));
  }
  return next == mip_count;
}

// The checks run in dependency order: sizes need the extents, mip count, face count and format, so
// the tier and chain checks come last.
std::expected<TextureInfo, TextureError> read_info(Bytes info) {
  // The exact length is what lets the reads below use fixed offsets without their own bounds
  // checks.
  if (info.size() != kInfoLength) {
    return std::unexpected(E::InfoLength{static_cast<std::uint32_t>(info.size())});
  }
  TextureInfo t;
  t.width = u16_at(info, 0);
  t.height = u16_at(info, 2);
  t.depth = u16_at(info, 4);
  t.mip_count = u16_at(info, 6);
  t.value8 = u16_at(info, 8);
  const std::uint16_t kind = u16_at(info, 10);
  t.value12 = u16_at(info, 12);
  const std::uint32_t format = u32_at(info, 14);
  t.value18 = u32_at(info, 18);
  t.chain_size = u32_at(info, 22);
  for (int i = 0; i < 4; ++i) t.tiers[i] = u16_at(info, 26 + 2 * i);

  if (t.width == 0 || t.height == 0 || t.depth == 0) {
    return std::unexpected(E::Empty{t.width, t.height, t.depth});
  }
  // The longer side decides the chain length: 256x64 allows 9 mips, the last being 1x1.
  const auto full_chain =
      static_cast<std::uint32_t>(std::bit_width(std::max(t.width, t.height)));  // log2 + 1
  // Must come before any call to all_mips(), whose result has to fit 16 bits; 16 mips give exactly
  // 0xFFFF.
  if (t.mip_count < 1 || t.mip_count > kMaxMipCount || t.mip_count > full_chain) {
    return std::unexpected(E::MipCount{t.mip_count});
  }
  // The kind sets the face count, 1 or 6, which multiplies the byte sizes below.
  if (kind == 1) {
    t.cube = false;
  } else if (kind == 2) {
    t.cube = true;
  } else {
    return std::unexpected(E::UnsupportedKind{kind});
  }
  // The low three bytes spell DXT in little-endian order and the top byte is the digit, so
  // 0x31545844 is Dxt1.
  if ((format & 0x00FFFFFFu) == (0x44u | 0x58u << 8 | 0x54u << 16)) {
    switch (format >> 24) {
      case 0x31: t.format = PixelFormat::Dxt1; break;
      case 0x33: t.format = PixelFormat::Dxt3; break;
      case 0x35: t.format = PixelFormat::Dxt5; break;
      default: return std::unexpected(E::UnsupportedFormat{format});
    }
  } else if (format == kFormatA8R8G8B8) {
    t.format = PixelFormat::A8R8G8B8;
  } else {
    return std::unexpected(E::UnsupportedFormat{format});
  }
  // Replaced before the split check, which would otherwise count 16 mips. For 9 mips the mask
  // becomes 0x01FF, and since it starts at mip 0, tiers 0 to 2 must then be empty.
  if (t.tiers[3] == 0xFFFF) t.tiers[3] = t.all_mips();
  if (!tiers_split_chain(t.tiers, t.mip_count)) return std::unexpected(E::BadTiers{t.tiers});
  // An 8x8 Dxt1 texture with 4 mips needs 32 + 8 + 8 + 8 = 56 bytes, or 336 as a cube.
  const std::uint64_t computed = mask_byte_size(t, t.all_mips()) * t.faces();
  if (computed != t.chain_size) return std::unexpected(E::ChainLength{t.chain_size, computed});
  // Cubes must be fully resident. Tiers are joined one after another, whereas mips are cut face by
  // face, so a cube split over tiers would come out in the wrong order.
  if (t.cube && t.tiers[3] != t.all_mips()) return std::unexpected(E::StreamedFaces{6});
  return t;
}

// Cuts the mips of `mask` for every face out of `data`, stopping rather than reading past it.
std::vector<MipImage> cut_mips(const TextureInfo& info, std::uint16_t mask, Bytes data) {
  std::vector<MipImage> out;
  std::uint64_t at = 0;
  for (std::uint32_t face = 0; face < info.faces(); ++face) {
    for (std::uint32_t mip = 0; mip < info.mip_count; ++mip) {
      // An unselected mip does not advance the offset, because data holds just the selected mips,
      // packed together.
      if ((mask >> mip & 1u) == 0) continue;
      const std::uint64_t size = mip_byte_size(info, mip);
      // Short data yields a shorter list and no error, so callers rely on lengths checked
      // beforehand.
      if (at + size > data.size()) return out;
      out.push_back(MipImage{data.subspan(at, size), mip, face, mip_extent(info.width, mip),
                             mip_extent(info.height, mip)});
      at += size;
    }
  }
  return out;
}

const char* pixel_format_name(PixelFormat f) {
  switch (f) {
    case PixelFormat::Dxt1: return "Dxt1";
    case PixelFormat::Dxt3: return "Dxt3";
    case PixelFormat::Dxt5: return "Dxt5";
    case PixelFormat::A8R8G8B8: return "A8R8G8B8";
  }
  return "Unknown";
}

}  // namespace

void debug_fmt(DebugFormatter& f, PixelFormat v) { f.unit(pixel_format_name(v)); }

std::uint64_t mip_byte_size(const TextureInfo& info, std::uint32_t mip) {
  const std::uint64_t w = mip_extent(info.width, mip), h = mip_extent(info.height, mip);
  if (const auto dxt = dxt_of(info.format)) {
    // Sides round up to whole 4x4 blocks, so a 1x1 mip still counts as one block.
    return ((w + 3) / 4) * ((h + 3) / 4) * dxt_block_size(*dxt);
  }
  return w * h * 4;
}

std::uint64_t mask_byte_size(const TextureInfo& info, std::uint16_t mask) {
  std::uint64_t sum = 0;
  // Mask bits at or above the mip count add nothing to the sum.
  for (std::uint32_t mip = 0; mip < info.mip_count; ++mip) {
    if (mask >> mip & 1u) sum += mip_byte_size(info, mip);
  }
  return sum;
}

void display_fmt(std::string& out, const TextureError& e) {
  // The variant holds one alternative at a time, so at most one branch runs. A new alternative
  // needs a branch here and in debug_fmt, or it prints nothing.
  if (auto* v = e.as<E::InfoLength>()) {
    out += kq::format("INFO section is {:#x} bytes, expected {:#x}", v->len, kInfoLength);
  } else if (auto* v = e.as<E::MissingSection>()) {
    out += kq::format("texture has no {} section", utf8_lossy(Bytes(tag_bytes(v->tag))));
  } else if (auto* v = e.as<UcfxError>()) {
    out += kq::format("container: {}", *v);
  } else if (auto* v = e.as<E::Empty>()) {
    out += kq::format("{}x{}x{} texture is empty", v->width, v->height, v->depth);
  } else if (auto* v = e.as<E::MipCount>()) {
    out += kq::format("mip count {} is outside 1..={}", v->count, kMaxMipCount);
  } else if (auto* v = e.as<E::UnsupportedFormat>()) {
    out += kq::format("unsupported pixel format {:#010x}", v->format);
  } else if (auto* v = e.as<E::UnsupportedKind>()) {
    out += kq::format("unsupported texture kind {}", v->kind);
  } else if (auto* v = e.as<E::MipOutOfRange>()) {
    out += kq::format("mip {} is out of range", v->mip);
  } else if (auto* v = e.as<E::BadTiers>()) {
    out += kq::format(
        "tier masks [{:#06x}, {:#06x}, {:#06x}, {:#06x}] do not split the chain into whole runs "
        "of mips",
        v->masks[0], v->masks[1], v->masks[2], v->masks[3]);
  } else if (auto* v = e.as<E::ChainLength>()) {
    out += kq::format("chain size field says {:#x} bytes, the layout needs {:#x}", v->field,
                      v->computed);
  } else if (auto* v = e.as<E::TierLength>()) {
    out += kq::format("tier Q{} needs {:#x} bytes, got {:#x}", v->tier, v->needed, v->got);
  } else if (auto* v = e.as<E::MissingTier>()) {
    out += kq::format("tier Q{} is streamed but no chunk was given for it", v->tier);
  } else if (auto* v = e.as<E::UnexpectedTier>()) {
    out += kq::format("tier Q{} is empty but a chunk was given for it", v->tier);
  } else if (auto* v = e.as<E::StreamedFaces>()) {
    out += kq::format("streamed mips on a texture with {} faces", v->faces);
  } else if (auto* v = e.as<DxtError>()) {
    out += kq::display(*v);
  } else if (auto* v = e.as<E::PixelLength>()) {
    out += kq::format("A8R8G8B8 mip of {}x{} needs {:#x} bytes, got {:#x}", v->width, v->height,
                      v->needed, v->got);
  }
}

void error_chain(std::vector<std::string>& out, const TextureError& e) {
  out.push_back(kq::display(e));
  // The container error appears twice: first inside the prefixed message, then as its own entry.
  if (auto* v = e.as<UcfxError>()) out.push_back(kq::display(*v));
}

void debug_fmt(DebugFormatter& f, const TextureError& e) {
  if (auto* v = e.as<E::InfoLength>()) {
    f.tuple("InfoLength").field(v->len).finish();
  } else if (auto* v = e.as<E::MissingSection>()) {
    f.tuple("MissingSection").field(tag_bytes(v->tag)).finish();
  } else if (auto* v = e.as<UcfxError>()) {
    f.tuple("Ucfx").field(*v).finish();
  } else if (auto* v = e.as<E::Empty>()) {
    f.record("Empty").field("width", v->width).field("height", v->height).field("depth", v->depth).finish();
  } else if (auto* v = e.as<E::MipCount>()) {
    f.tuple("MipCount").field(v->count).finish();
  } else if (auto* v = e.as<E::UnsupportedFormat>()) {
    f.tuple("UnsupportedFormat").field(v->format).finish();
  } else if (auto* v = e.as<E::UnsupportedKind>()) {
    f.tuple("UnsupportedKind").field(v->kind).finish();
  } else if (auto* v = e.as<E::MipOutOfRange>()) {
    f.tuple("MipOutOfRange").field(v->mip).finish();
  } else if (auto* v = e.as<E::BadTiers>()) {
    f.tuple("BadTiers").field(v->masks).finish();
  } else if (auto* v = e.as<E::ChainLength>()) {
    f.record("ChainLength").field("field", v->field).field("computed", v->computed).finish();
  } else if (auto* v = e.as<E::TierLength>()) {
    f.record("TierLength").field("tier", v->tier).field("needed", v->needed).field("got", v->got).finish();
  } else if (auto* v = e.as<E::MissingTier>()) {
    f.tuple("MissingTier").field(v->tier).finish();
  } else if (auto* v = e.as<E::UnexpectedTier>()) {
    f.tuple("UnexpectedTier").field(v->tier).finish();
  } else if (auto* v = e.as<E::StreamedFaces>()) {
    f.tuple("StreamedFaces").field(v->faces).finish();
  } else if (auto* v = e.as<DxtError>()) {
    f.tuple("Dxt").field(*v).finish();
  } else if (auto* v = e.as<E::PixelLength>()) {
    f.record("PixelLength")
        .field("width", v->width)
        .field("height", v->height)
        .field("needed", v->needed)
        .field("got", v->got)
        .finish();
  }
}

std::expected<TextureFile, TextureError> read_texture(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return std::unexpected(tree.error());
  const auto info_bytes = find_section(*tree, make_tag("INFO"));
  if (!info_bytes) return std::unexpected(E::MissingSection{make_tag("INFO")});
  auto info = read_info(*info_bytes);
  if (!info) return std::unexpected(info.error());
  const auto body = find_section(*tree, make_tag("BODY"));
  if (!body) return std::unexpected(E::MissingSection{make_tag("BODY")});
  // BODY holds tier 3 for every face and must match exactly. If tier 3 is empty, BODY must still
  // be present, with zero bytes.
  const std::uint64_t needed = mask_byte_size(*info, info->tiers[3]) * info->faces();
  if (body->size() != needed) return std::unexpected(E::TierLength{3, needed, body->size()});
  return TextureFile{read_name_section(*tree), *body, *info};
}

std::expected<std::vector<std::uint8_t>, TextureError> assemble_texture_tiers(
    const TextureFile& texture, const std::array<std::optional<Bytes>, 3>& chunks) {
  const auto& info = texture.info;
  for (std::uint32_t tier = 0; tier < 3; ++tier) {
    const auto& chunk = chunks[tier];
    if (info.tiers[tier] == 0) {
      // A chunk that is given but has zero bytes still counts as given and is refused.
      if (chunk) return std::unexpected(E::UnexpectedTier{tier});
      continue;
    }
    if (!chunk) return std::unexpected(E::MissingTier{tier});
    const std::uint64_t needed = mask_byte_size(info, info.tiers[tier]) * info.faces();
    if (chunk->size() != needed) return std::unexpected(E::TierLength{tier, needed, chunk->size()});
  }
  // Checked before anything is copied, so a bad tier allocates nothing.
  std::vector<std::uint8_t> chain;
  // The masks cover each mip once, so for a texture from read_texture the accepted chunks and the
  // resident bytes add up to chain_size.
  chain.reserve(info.chain_size);
  // Plain appending gives mip order, because the tiers were checked to cover the chain from the
  // largest mip down, with tier 3 last.
  for (const auto& chunk : chunks) {
    if (chunk) chain.insert(chain.end(), chunk->begin(), chunk->end());
  }
  chain.insert(chain.end(), texture.resident.begin(), texture.resident.end());
  return chain;
}

std::expected<std::vector<MipImage>, TextureError> chain_mips(const TextureFile& texture,
                                                              Bytes chain) {
  // With the exact size confirmed, cut_mips reaches the last mip instead of stopping early.
  if (chain.size() != texture.info.chain_size) {
    return std::unexpected(E::ChainLength{texture.info.chain_size, chain.size()});
  }
  return cut_mips(texture.info, texture.info.all_mips(), chain);
}

std::vector<MipImage> resident_mips(const TextureFile& texture) {
  // Mip numbers and extents stay those of the full chain: with a tier 3 mask of 0x01F0 on a
  // 256-wide texture, the first image is mip 4, 16 wide.
  return cut_mips(texture.info, texture.info.tiers[3], texture.resident);
}

std::expected<std::vector<std::uint8_t>, TextureError> mip_to_rgba8(const MipImage& mip,
                                                                    PixelFormat format) {
  if (const auto dxt = dxt_of(format)) {
    auto rgba = decode_dxt(*dxt, mip.width, mip.height, mip.bytes);
    if (!rgba) return std::unexpected(rgba.error());
    return std::move(*rgba);
  }
  // Widened before multiplying, since 32768 x 32768 x 4 would wrap to 0 in 32 bits.
  const std::uint64_t needed = static_cast<std::uint64_t>(mip.width) * mip.height * 4;
  if (mip.bytes.size() != needed) {
    return std::unexpected(E::PixelLength{mip.width, mip.height, needed, mip.bytes.size()});
  }
  std::vector<std::uint8_t> out(mip.bytes.size());
  // The stored byte order is B, G, R, A, so the first and third bytes swap: 10 20 30 FF becomes 30
  // 20 10 FF. The length check guarantees whole groups of four.
  for (std::size_t i = 0; i < out.size(); i += 4) {
    out[i] = mip.bytes[i + 2];
    out[i + 1] = mip.bytes[i + 1];
    out[i + 2] = mip.bytes[i];
    out[i + 3] = mip.bytes[i + 3];
  }
  return out;
}

}  // namespace kq::assets
