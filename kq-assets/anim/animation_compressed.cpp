/*
 * Decodes delta-compressed and wavelet-compressed clips into full poses. Both decoders first call
 * open_clip, which checks the header and works out where each of a track's ten components comes
 * from. They then unpack the varying components into a table with one row per component and one
 * column per frame, and assemble merges that table with the fixed values, frame by frame. The
 * running number a varying component gets from the masks ties everything together: it selects the
 * quantiser, the table row and the place within each block.
 */
#include "kq-assets/anim/animation_compressed.hpp"

#include <bit>
#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::assets {

namespace {

using Err = AnimationError;

// Component order inside a track: tx, ty, tz, rx, ry, rz, rw, sx, sy, sz. The mask bit that
// marks each one as varying under a per-component group.
constexpr int kVaryBit[10] = {8, 7, 6, 12, 11, 10, 9, 15, 14, 13};
constexpr float kIdentity[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
// Translation, rotation and scale, numbered as their two-bit selectors are ordered in the track
// mask.
constexpr int kGroupOf[10] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2};

// Where one component of one track gets its value. With neither flag set, value holds the
// identity.
struct Source {
  bool dynamic = false;
  bool is_static = false;  // taken from the static values (not identity)
  // Row in the decoded table and position in quants; it means something only when dynamic is set.
  uint32_t index = 0;
  float value = 0;
};

// The object fields both encodings read, by their offsets in each.
struct Layout {
  uint32_t last_word;  // offset of the data buffer length
  uint32_t masks, statics, quantised, quantised_size, pointer, length;
};
// The last word bounds the header read: 17 words from offset 36 for delta, 15 for wavelet.
constexpr Layout kDelta{100, 72, 80, 64, 68, 96, 100};
constexpr Layout kWavelet{92, 64, 68, 80, 84, 88, 92};

// The fields from offsets to quantised, and block_table, are byte offsets into buffer, not into
// the section.
struct Header {
  uint32_t frames = 0, block_size = 0, preserved = 0, dynamic = 0;
  uint32_t offsets = 0, scales = 0, widths = 0, masks = 0, statics = 0;
  uint32_t quantised = 0, quantised_size = 0;
  uint32_t block_table = 0, block_table_size = 0;  // wavelet
  uint32_t full_block = 0, last_block = 0;          // delta
  Bytes buffer;
};


// Bits from the lowest bit of each byte upwards; a code's first bit is its least significant.
class BitReader {
 public:
  explicit BitReader(Bytes b) : bytes_(b) {}
  std::optional<uint32_t> read(unsigned width) {
    // The whole width is checked before anything moves, so a failed read leaves the position as it
    // was. A width of 0 succeeds and gives 0.
    if (pos_ + width > static_cast<uint64_t>(bytes_.size()) * 8) return std::nullopt;
    uint64_t v = 0;
    // Gathers at most one byte's worth per turn. From bytes 0xB4 0x01, read(3) gives 4; read(7)
    // then takes 22 from the rest of the first byte and 1 << 5 from the second, giving 54.
    for (unsigned got = 0; got < width;) {
      const uint64_t byte = pos_ / 8;
      const unsigned bit = static_cast<unsigned>(pos_ % 8);
      const unsigned take = std::min(8 - bit, width - got);
      const uint64_t bits = (bytes_[byte] >> bit) & ((1u << take) - 1);
      v |= bits << got;
      got += take;
      pos_ += take;
    }
    return static_cast<uint32_t>(v);
  }
  void align() { pos_ = (pos_ + 7) / 8 * 8; }
  // A partly read byte counts as used.
  uint64_t bytes_used() const { return (pos_ + 7) / 8; }

 private:
  Bytes bytes_;
  uint64_t pos_ = 0;
};

struct Quant {
  uint8_t width;
  float offset;
  float scale;
};

// Splits the range from offset to offset + scale into 2^width steps and returns the middle of the
// chosen one. With width 2, offset -1 and scale 4, code 0 gives -0.5 and code 3 gives 2.5.
float dequantise(const Quant& q, uint32_t code) {
  const float step = std::ldexp(1.0f, -static_cast<int>(q.width));
  return (step * q.scale) * (static_cast<float>(code) + 0.5f) + q.offset;
}

// The value a set mask bit stands for: the code nearest to zero.
float zero_coefficient(const Quant& q) {
  if (!std::isfinite(q.offset) || !std::isfinite(q.scale)) return 0;
  // Where zero falls, counted in codes. For width 2, offset -1 and scale 4 that is 1, which
  // dequantises to 0.5: the result is a step's midpoint, so it need not be exactly zero. A zero
  // scale gives infinity or NaN here, which a plain integer cast could not take.
  const float h = (-q.offset / q.scale) * std::ldexp(1.0f, q.width);
  int64_t m = sat_cast<int64_t>(h);
  // An offset of exactly -scale puts zero one past the last code. At width 8 that is 256, which
  // the mask below would wrap to 0, the far end of the range; stepping back gives 255.
  if (m == (int64_t{1} << q.width)) m -= 1;
  const uint64_t mask = q.width >= 32 ? 0xFFFFFFFFull : (uint64_t{1} << q.width) - 1;
  const auto code = static_cast<uint32_t>(static_cast<uint64_t>(m) & mask);
  return dequantise(q, code);
}

struct Prepared {
  Header h;
  std::vector<Source> sources;  // ten per track
  std::vector<Quant> quants;
};

// Reads and checks what both encodings share. On success there are ten sources per track, one
// quantiser per varying component with a width of at most 32, and a quantised range that lies
// inside the buffer; the decoders index and slice on the strength of that.
std::expected<Prepared, Err> open_clip(const PackfileSection& section, uint32_t object,
                                       uint32_t tracks, bool wavelet) {
  const Layout& l = wavelet ? kWavelet : kDelta;
  Bytes data = section.data;
  std::vector<uint32_t> w;  // words at offsets 36 ... last_word
  for (uint32_t off = 36; off <= l.last_word; off += 4) {
    auto v = u32_within(data, static_cast<uint64_t>(object) + off);
    if (!v) return std::unexpected(Err::Truncated{"clip header", clamp_u32(uint64_t{object} + off), 4});
    w.push_back(*v);
  }
  // Accepts only multiples of 4 from 36 up to last_word, as the vector starts at offset 36.
  auto field = [&](uint32_t off) { return w[(off - 36) / 4]; };
  Prepared p;
  Header& h = p.h;
  h.frames = field(36);
  h.block_size = field(40);
  // The count sits in the second lowest byte: a word of 0x00000200 gives 2.
  h.preserved = (field(44) >> 8) & 0xFF;
  h.dynamic = field(48);
  h.offsets = field(52);
  h.scales = field(56);
  h.widths = field(60);
  h.masks = field(l.masks);
  h.statics = field(l.statics);
  h.quantised = field(l.quantised);
  h.quantised_size = field(l.quantised_size);
  if (wavelet) {
    h.block_table = field(72);
    h.block_table_size = field(76);
  } else {
    h.full_block = field(88);
    h.last_block = field(92);
  }

  if (!wavelet) {
    // The delta decoder divides by the block length.
    if (h.block_size == 0) return std::unexpected(Err::BlockLength{0});
  } else {
    // inverse_wavelet works on exactly eight coefficients.
    if (h.block_size != 8) return std::unexpected(Err::BlockLength{h.block_size});
    if (h.preserved != 0) return std::unexpected(Err::WaveletPreserved{h.preserved});
  }
  // Checked in 64 bits before anything is sized from the frame count. Zero tracks count as one, so
  // the frame count stays bounded even then.
  if (static_cast<uint64_t>(h.frames) * std::max<uint32_t>(tracks, 1) > kMaxClipTransforms) {
    return std::unexpected(Err::TooManyTransforms{h.frames, tracks});
  }
  if (wavelet) {
    // Rounds up without the overflow that frames + 7 could have: 17 frames need 3 blocks.
    const uint32_t blocks = h.frames / 8 + (h.frames % 8 != 0);
    if (h.block_table_size != blocks) {
      return std::unexpected(Err::BlockCount{h.block_table_size, blocks});
    }
  }
  const uint32_t pointer = object + l.pointer;
  // The target is looked up by the position of the pointer field, not by the word stored there.
  auto b = section.local_target(pointer);
  if (!b) return std::unexpected(Err::NoFixup{pointer});
  const uint32_t length = field(l.length);
  if (static_cast<uint64_t>(*b) + length > data.size()) {
    return std::unexpected(Err::Truncated{"clip data", *b, length});
  }
  h.buffer = data.subspan(*b, length);
  Bytes buf = h.buffer;

  uint32_t handed = 0;
  // Static values lie back to back across all tracks, so one misread mask would shift every value
  // after it.
  uint64_t next_static = h.statics;
  for (uint32_t t = 0; t < tracks; ++t) {
    const uint64_t at = uint64_t{h.masks} + 2ull * t;
    if (at + 2 > buf.size()) {
      return std::unexpected(Err::Truncated{"static masks", clamp_u32(at), 2});
    }
    const auto mask = u16_at(buf, at);
    const unsigned groups[3] = {mask & 3u, (mask >> 2) & 3u, (mask >> 4) & 3u};
    for (unsigned g : groups) {
      if (g == 3) return std::unexpected(Err::BadStaticMask{t, mask});
    }
    for (int c = 0; c < 10; ++c) {
      // Selector 2 means identity, 1 means all static, and 0 lets each component's own bit decide.
      // Mask 0x0128 has selectors 0, 2, 2 and bit 8 set: tx varies, ty and tz come from the static
      // values, rotation and scale are identity.
      const unsigned g = groups[kGroupOf[c]];
      Source s;
      if (g == 2) {
        s.value = kIdentity[c];
      } else if (g == 0 && (mask >> kVaryBit[c]) & 1) {
        s.dynamic = true;
        s.index = handed++;
      } else {
        auto v = u32_within(buf, next_static);
        if (!v) return std::unexpected(Err::Truncated{"static values", clamp_u32(next_static), 4});
        s.is_static = true;
        s.value = std::bit_cast<float>(*v);
        next_static += 4;
      }
      p.sources.push_back(s);
    }
  }
  // Besides catching a bad mask, this caps the declared count at ten per track before quants and
  // the tables are sized from it.
  if (handed != h.dynamic) return std::unexpected(Err::DynamicCount{handed, h.dynamic});

  if (uint64_t{h.widths} + h.dynamic > buf.size()) {
    return std::unexpected(Err::Truncated{"bit widths", h.widths, h.dynamic});
  }
  p.quants.reserve(h.dynamic);
  for (uint32_t k = 0; k < h.dynamic; ++k) {
    const uint8_t width = buf[uint64_t{h.widths} + k];
    if (width > 32) return std::unexpected(Err::BitWidth{width});
    const uint64_t oat = uint64_t{h.offsets} + 4ull * k;
    auto o = u32_within(buf, oat);
    if (!o) return std::unexpected(Err::Truncated{"offsets", clamp_u32(oat), 4});
    const uint64_t sat = uint64_t{h.scales} + 4ull * k;
    auto s = u32_within(buf, sat);
    if (!s) return std::unexpected(Err::Truncated{"scales", clamp_u32(sat), 4});
    p.quants.push_back({width, std::bit_cast<float>(*o), std::bit_cast<float>(*s)});
  }
  if (uint64_t{h.quantised} + h.quantised_size > buf.size()) {
    return std::unexpected(
        Err::Truncated{"quantized blocks", h.quantised, h.quantised_size});
  }
  return p;
}

// Static and dynamic components into frames x tracks transforms, with the rotation repair.
DecodedFrames assemble(const Prepared& p, uint32_t tracks, const std::vector<float>& table) {
  const uint32_t frames = p.h.frames;
  DecodedFrames out;
  out.frames = frames;
  out.transforms.reserve(static_cast<size_t>(frames) * tracks);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t t = 0; t < tracks; ++t) {
      float v[10];
      const Source* src = &p.sources[static_cast<size_t>(t) * 10];
      for (int c = 0; c < 10; ++c) {
        if (src[c].dynamic) {
          const uint64_t at = uint64_t{src[c].index} * frames + f;
          v[c] = at < table.size() ? table[at] : 0.0f;
        } else {
          v[c] = src[c].value;
        }
      }
      // A static rotation component of magnitude 2 marks the one to rebuild from the others.
      for (int c = 3; c < 7; ++c) {
        // No component of a unit quaternion reaches 2, so the value can serve as a marker. The
        // other three may vary, which is why the rebuild runs for every frame.
        if (!src[c].is_static || std::fabs(v[c]) != 2.0f) continue;
        float sum = 0;
        bool first = true;
        for (int o = 3; o < 7; ++o) {
          if (o == c) continue;
          sum = first ? v[o] * v[o] : sum + v[o] * v[o];
          first = false;
        }
        float r = 1.0f - sum;
        // Rounding can push the sum of squares just above 1, and the root of a negative number
        // would be NaN.
        r = r < 0.0f ? 0.0f : r;  // NaN stays NaN
        // The marker's sign becomes the sign of the result: -2 beside 0.6, 0 and 0 leaves 0.64 and
        // gives -0.8.
        v[c] = std::copysign(std::sqrt(r), v[c]);
        break;
      }
      TrackTransform tt;
      tt.rotation = {v[3], v[4], v[5], v[6]};
      tt.translation = {v[0], v[1], v[2]};
      tt.scale = {v[7], v[8], v[9]};
      out.transforms.push_back(tt);
    }
  }
  return out;
}

}  // namespace

// Rebuilds eight samples from coarse to fine: c[0] is the overall level, c[1] to c[3] are broad
// details and c[4] to c[7] the finest. With c[0] = 4, c[1] = 2 and the rest 0, the samples are 3,
// 3.5, 4, 4.5, 5, 5, 5, 5.
std::array<float, 8> inverse_wavelet(const std::array<float, 8>& c) {
  std::array<float, 8> s{};
  const float a = c[0] - 0.5f * c[1];
  const float b = a - 0.5f * c[2];
  s[0] = b - 0.5f * c[4];
  const float a1 = a + c[1] - 0.25f * (c[2] + c[3]);
  // Uses b as it was before the c[4] correction; putting s[0] in its place would apply that detail
  // twice.
  const float b1 = 0.5f * (a1 + b) + c[2] - 0.25f * (c[4] + c[5]);
  // Odd samples are the mean of their two even neighbours plus a detail, so the even ones must be
  // finished first.
  s[1] = 0.5f * (s[0] + b1) + c[4];
  s[2] = b1;
  const float d = a1 - 0.25f * (c[5] + c[6]);
  s[3] = 0.5f * (b1 + d) + c[5];
  s[4] = d;
  const float a2 = a1 + c[3] - 0.25f * (c[6] + c[7]);
  s[5] = 0.5f * (d + a2) + c[6];
  s[6] = a2;
  // The last sample has no right neighbour and builds on s[6] alone.
  s[7] = a2 + c[7];
  return s;
}

// Blocks are stored one after another with no table: each takes full_block bytes except the last,
// which takes last_block. Inside a block, all frames of one component come before the next
// component.
std::expected<DecodedFrames, AnimationError> decode_delta_clip(const PackfileSection& section,
                                                               uint32_t object,
                                                               uint32_t tracks) {
  auto p = open_clip(section, object, tracks, false);
  if (!p) return std::unexpected(p.error());
  const Header& h = p->h;
  const uint32_t frames = h.frames;
  const uint32_t bsize = h.block_size;
  const uint32_t blocks = frames / bsize + (frames % bsize != 0);
  Bytes quantised = h.buffer.subspan(h.quantised, h.quantised_size);

  std::vector<std::pair<uint32_t, uint32_t>> ranges;  // start within the quantised data, size
  ranges.reserve(blocks);
  uint64_t start = 0;
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint32_t size = i + 1 == blocks ? h.last_block : h.full_block;
    if (start + size > quantised.size()) {
      return std::unexpected(
          Err::Truncated{"delta block", clamp_u32(start), size});
    }
    ranges.emplace_back(static_cast<uint32_t>(start), size);
    start += size;
  }
  std::vector<float> table(static_cast<size_t>(h.dynamic) * frames, 0.0f);
  for (uint32_t i = 0; i < blocks; ++i) {
    const auto [bstart, size] = ranges[i];
    if (h.dynamic == 0) {
      if (size != 0) return std::unexpected(Err::BlockSize{i, size, 0});
      continue;
    }
    const uint32_t first = i * bsize;
    // The last block may be short: with 20 frames in blocks of 8, it starts at frame 16 and holds
    // 4.
    const uint32_t n = std::max<uint32_t>(1, std::min(bsize, frames - first));
    BitReader bits(quantised.subspan(bstart, size));
    for (uint32_t k = 0; k < h.dynamic; ++k) {
      // Each component's stream starts on a whole byte; without this the padding bits would be
      // read as codes.
      bits.align();
      const Quant& q = p->quants[k];
      float sum = 0;
      for (uint32_t j = 0; j < n; ++j) {
        float v;
        // The first `preserved` frames of a block are raw 32-bit floats, the rest are quantised
        // codes.
        if (j < h.preserved) {
          auto raw = bits.read(32);
          if (!raw) return std::unexpected(Err::BlockSize{i, size, size + 1});
          v = std::bit_cast<float>(*raw);
        } else {
          auto code = bits.read(q.width);
          if (!code) return std::unexpected(Err::BlockSize{i, size, size + 1});
          v = dequantise(q, *code);
        }
        // The first value of a block stands by itself and later ones are added to it: 5, 1, -2
        // become 5, 6, 4. Restarting in each block keeps rounding errors from building up over the
        // clip.
        sum = j == 0 ? v : sum + v;
        const uint64_t at = uint64_t{k} * frames + first + j;
        if (at < table.size()) table[at] = sum;
      }
    }
    bits.align();
    // A block must be used up to its last byte, so a wrong width or frame count shows up here
    // instead of as odd motion.
    if (bits.bytes_used() != size) {
      return std::unexpected(Err::BlockSize{i, size, static_cast<uint32_t>(bits.bytes_used())});
    }
  }
  return assemble(*p, tracks, table);
}

std::expected<DecodedFrames, AnimationError> decode_wavelet_clip(const PackfileSection& section,
                                                                 uint32_t object,
                                                                 uint32_t tracks) {
  auto p = open_clip(section, object, tracks, true);
  if (!p) return std::unexpected(p.error());
  const Header& h = p->h;
  const uint32_t frames = h.frames;
  const uint32_t blocks = h.block_table_size;
  Bytes buf = h.buffer;
  if (uint64_t{h.block_table} + 4ull * blocks > buf.size()) {
    return std::unexpected(Err::Truncated{"block table", h.block_table, clamp_u32(4ull * blocks)});
  }
  std::vector<uint32_t> starts(blocks);
  // The range check above covers every entry, so the result can be dereferenced directly.
  for (uint32_t i = 0; i < blocks; ++i) starts[i] = *u32_within(buf, uint64_t{h.block_table} + 4ull * i);
  Bytes quantised = buf.subspan(h.quantised, h.quantised_size);
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint32_t s = starts[i];
    // A block ends where the next begins: starts 0, 40, 72 in 100 bytes give sizes 40, 32 and 28.
    const uint32_t e = i + 1 == blocks ? h.quantised_size : starts[i + 1];
    // Requiring each end to be in order and within the data also bounds the starts, so the slices
    // taken later fit.
    if (e < s || e > h.quantised_size) {
      return std::unexpected(Err::Truncated{"wavelet block", s, e < s ? 0 : e - s});
    }
  }
  std::vector<float> table(static_cast<size_t>(h.dynamic) * frames, 0.0f);
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint32_t s = starts[i];
    const uint32_t size = (i + 1 == blocks ? h.quantised_size : starts[i + 1]) - s;
    if (h.dynamic == 0) {
      if (size != 0) return std::unexpected(Err::BlockSize{i, size, 0});
      continue;
    }
    BitReader bits(quantised.subspan(s, size));
    for (uint32_t k = 0; k < h.dynamic; ++k) {
      bits.align();
      const Quant& q = p->quants[k];
      // One mask byte precedes the codes, and a set bit means that no code is stored for that
      // coefficient. Mask 0xF0 at width 6 leaves four codes, so the component takes 1 + 3 bytes.
      auto mask = bits.read(8);
      if (!mask) return std::unexpected(Err::BlockSize{i, size, size + 1});
      std::array<float, 8> c{};
      for (unsigned j = 0; j < 8; ++j) {
        if ((*mask >> j) & 1) {
          c[j] = zero_coefficient(q);
        } else {
          auto code = bits.read(q.width);
          if (!code) return std::unexpected(Err::BlockSize{i, size, size + 1});
          c[j] = dequantise(q, *code);
        }
      }
      const auto samples = inverse_wavelet(c);
      for (uint32_t j = 0; j < 8; ++j) {
        const uint64_t f = uint64_t{i} * 8 + j;
        // Even the last block carries eight samples. With 20 frames it covers 16 to 23, and
        // dropping the last four keeps them out of the next component's row.
        if (f < frames) table[uint64_t{k} * frames + f] = samples[j];
      }
    }
    bits.align();
    if (bits.bytes_used() != size) {
      return std::unexpected(Err::BlockSize{i, size, static_cast<uint32_t>(bits.bytes_used())});
    }
  }
  return assemble(*p, tracks, table);
}

}  // namespace kq::assets
