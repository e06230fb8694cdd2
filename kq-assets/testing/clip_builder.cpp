/*
 * Builds animation clips as bytes: bit-packed blocks, the clip objects that hold them, and the
 * packfile and UCFX sections around those. The encoders only return blocks, which the caller
 * stores in the clip's block list before add_compressed_clip lays them out. The add functions
 * append to a section and return the object's offset, so a clip has to be added before the
 * container that points to it. Optional arguments and fields replace computed counts, sizes and
 * offsets, which lets a test write a header that disagrees with its data.
 */
#include "kq-assets/testing/clip_builder.hpp"

#include <bit>

namespace kq::assets::testing {

// Bits go in lowest first, both within the code and within each byte: put(5, 3) and then put(1, 2)
// give the byte 0x0D. Bits of the code above the width are dropped, and the width may be at most
// 32, the size of the shifted type.
void BitWriter::put(uint32_t code, unsigned width) {
  for (unsigned i = 0; i < width; ++i) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if ((code >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1u << (bits_ % 8));
    ++bits_;
  }
}

void BitWriter::put_f32(float v) { put(std::bit_cast<uint32_t>(v), 32); }

// Only the bit count moves, say from 13 to 16. The unused bits are already 0, and the next put
// sees a multiple of 8 and starts a new byte.
void BitWriter::align() { bits_ = (bits_ + 7) / 8 * 8; }

// Codes are indexed by value, then by frame over the whole clip. Ten frames in blocks of 4 give
// blocks starting at frames 0, 4 and 8, the last with 2 frames. The block size must be above 0 for
// the loop to advance, and a code list that is too short throws from at().
std::vector<std::vector<uint8_t>> encode_delta_blocks(
    const CompressedClip& clip, const std::vector<std::vector<uint32_t>>& codes) {
  std::vector<std::vector<uint8_t>> blocks;
  const uint32_t b = clip.block_size;
  for (uint32_t first = 0; first < clip.frames; first += b) {
    BitWriter w;
    const uint32_t n = std::min(b, clip.frames - first);
    for (size_t k = 0; k < clip.values.size(); ++k) {
      w.align();
      for (uint32_t j = 0; j < n; ++j) {
        // The first preserved frames of each block take a full 32 bits, the rest the value's own
        // width. With 1 preserved frame, width 6 and 4 frames, a value takes 32 + 18 = 50 bits,
        // padded to 7 bytes.
        w.put(codes.at(k).at(first + j), j < clip.preserved ? 32 : clip.values[k].width);
      }
    }
    w.align();
    blocks.push_back(w.bytes());
  }
  return blocks;
}

// The blocks come straight from the codes given, not from the clip's frame count. Each value
// starts on a byte boundary with its 8-bit mask, and the number of codes after it is not checked
// against that mask.
std::vector<std::vector<uint8_t>> encode_wavelet_blocks(
    const CompressedClip& clip, const std::vector<std::vector<WaveletValueCodes>>& codes) {
  std::vector<std::vector<uint8_t>> blocks;
  for (const auto& block : codes) {
    BitWriter w;
    for (size_t k = 0; k < block.size(); ++k) {
      w.align();
      w.put(block[k].mask, 8);
      for (uint32_t c : block[k].codes) w.put(c, clip.values.at(k).width);
    }
    w.align();
    blocks.push_back(w.bytes());
  }
  return blocks;
}

namespace {

const char* class_for(uint32_t type) {
  switch (type) {
    case 1: return "hkaInterleavedSkeletalAnimation";
    case 2: return "hkaDeltaCompressedSkeletalAnimation";
    case 3: return "hkaWaveletSkeletalAnimation";
    default: return "hkaAnimation";
  }
}

// Writes the fields both clip kinds share and leaves the section right behind them, where the
// caller must continue with its own fields. Without a class name one is chosen from the type; an
// empty name leaves the class unset.
uint32_t write_header(PackfileBuilder& b, uint32_t s, const ClipHeader& h,
                      const std::optional<std::string>& class_name) {
  LeWriter& d = b.data(s);
  d.align(16);
  const uint32_t at = d.zeros(8);
  d.u32(h.type);
  d.f32(h.duration);
  d.u32(h.tracks);
  d.u32(h.float_tracks);
  d.u32(h.pointer_word1);
  d.u32(h.pointer_word2);
  d.u32(h.annotations);
  std::string name = class_name.value_or(class_for(h.type));
  if (!name.empty()) b.set_class(s, at, name);
  return at;
}

}  // namespace

uint32_t add_compressed_clip(PackfileBuilder& b, uint32_t s, const ClipHeader& header,
                             const CompressedClip& clip,
                             std::optional<std::string> class_name) {
  const uint32_t at = write_header(b, s, header, class_name);
  const uint32_t dynamic = clip.dynamic_count.value_or(static_cast<uint32_t>(clip.values.size()));

  // The data buffer: masks, static values, bit widths, offsets, scales, block table, blocks.
  LeWriter buf;
  const uint32_t masks = buf.size();
  for (uint16_t m : clip.masks) buf.u16(m);
  // Three 16-bit masks take 6 bytes, so the static values then start at 8. The byte-sized widths
  // are padded for the same reason.
  buf.align(4);
  const uint32_t statics = buf.size();
  for (float v : clip.static_values) buf.f32(v);
  const uint32_t widths = buf.size();
  for (const auto& v : clip.values) buf.u8(v.width);
  buf.align(4);
  const uint32_t offsets = buf.size();
  for (const auto& v : clip.values) buf.f32(v.offset);
  const uint32_t scales = buf.size();
  for (const auto& v : clip.values) buf.f32(v.scale);
  const uint32_t table = buf.size();
  // Block starts count from the first block, not from the buffer: sizes 10, 12 and 7 give 0, 10
  // and 22. Only the wavelet form writes them.
  std::vector<uint32_t> starts;
  uint32_t running = 0;
  for (const auto& blk : clip.blocks) {
    starts.push_back(running);
    running += static_cast<uint32_t>(blk.size());
  }
  if (clip.wavelet) {
    for (uint32_t v : clip.block_table.value_or(starts)) buf.u32(v);
  }
  const uint32_t quantised = buf.size();
  for (const auto& blk : clip.blocks) buf.raw(blk);
  const uint32_t qsize = buf.size() - quantised;

  LeWriter& d = b.data(s);
  d.u32(clip.frames);
  d.u32(clip.block_size);
  d.u8(0);
  d.u8(clip.preserved);
  d.u16(0);
  d.u32(dynamic);
  d.u32(offsets);
  d.u32(scales);
  d.u32(widths);
  uint32_t pointer = 0;
  // The two forms order their fields differently, and the wavelet form has a block table where the
  // delta form has two block sizes.
  if (!clip.wavelet) {
    d.u32(quantised);
    d.u32(qsize);
    d.u32(masks);
    d.u32(0);
    d.u32(statics);
    d.u32(0);
    const uint32_t last = clip.blocks.empty() ? 0 : static_cast<uint32_t>(clip.blocks.back().size());
    // The first block stands for every full one: sizes 20, 20 and 8 give 20 and 8. A single block
    // supplies both numbers.
    const uint32_t full = clip.blocks.empty() ? 0 : static_cast<uint32_t>(clip.blocks.front().size());
    d.u32(clip.full_block_size.value_or(full));
    d.u32(clip.last_block_size.value_or(last));
  } else {
    d.u32(masks);
    d.u32(statics);
    d.u32(clip.block_table_index.value_or(table));
    d.u32(clip.block_table_size.value_or(static_cast<uint32_t>(clip.blocks.size())));
    d.u32(quantised);
    d.u32(qsize);
  }
  // Written as 0, with its position kept so that the fixup can link it to the buffer once that is
  // placed. When clip.pointer is false the buffer is still written, but nothing links to it.
  pointer = d.u32(0);
  d.u32(clip.buffer_length.value_or(buf.size()));
  d.align(16);
  const uint32_t data = d.raw(buf.bytes);
  if (clip.pointer) b.local_fixup(s, pointer, data);
  return at;
}

uint32_t add_interleaved_clip(PackfileBuilder& b, uint32_t s, const ClipHeader& header,
                              const std::vector<StoredTransform>& transforms,
                              std::optional<uint32_t> count,
                              std::optional<std::string> class_name) {
  const uint32_t at = write_header(b, s, header, class_name);
  LeWriter& d = b.data(s);
  const uint32_t pointer = d.u32(0);
  d.u32(count.value_or(static_cast<uint32_t>(transforms.size())));
  d.align(16);
  const uint32_t data = d.size();
  for (const auto& t : transforms) {
    for (float v : t.translation) d.f32(v);
    // A zero float pads the translation here, and another pads the scale below.
    d.f32(0);
    for (float v : t.rotation) d.f32(v);
    for (float v : t.scale) d.f32(v);
    d.f32(0);
  }
  // With no transforms there is nothing to point to, so the pointer stays 0 without a fixup.
  if (!transforms.empty()) b.local_fixup(s, pointer, data);
  return at;
}

// The array always holds one pointer, whatever count says. A local fixup links the array field to
// it within this section, and a global one links the pointer to the clip in its own section.
uint32_t add_animation_container(PackfileBuilder& b, uint32_t s, uint32_t anim_section,
                                 uint32_t anim_offset, uint32_t count, std::string class_name) {
  LeWriter& d = b.data(s);
  d.align(16);
  const uint32_t at = d.zeros(8);
  const uint32_t array_field = d.u32(0);
  d.u32(count);
  d.u32(count);
  d.align(16);
  const uint32_t array = d.u32(0);
  b.local_fixup(s, array_field, array);
  b.global_fixup(s, array, anim_section, anim_offset);
  if (!class_name.empty()) b.set_class(s, at, class_name);
  b.set_contents(s, at);
  return at;
}

std::vector<uint8_t> clip_packfile(const ClipHeader& header, const CompressedClip& clip) {
  PackfileBuilder b;
  const uint32_t cs = b.add_section("__data__");
  const uint32_t as = b.add_section("__anim__");
  // The container's section is created first but filled last, since it needs the clip's offset.
  const uint32_t anim = add_compressed_clip(b, as, header, clip);
  add_animation_container(b, cs, as, anim);
  return b.build();
}

std::vector<uint8_t> interleaved_packfile(const ClipHeader& header,
                                          const std::vector<StoredTransform>& transforms) {
  PackfileBuilder b;
  const uint32_t cs = b.add_section("__data__");
  const uint32_t as = b.add_section("__anim__");
  const uint32_t anim = add_interleaved_clip(b, as, header, transforms);
  add_animation_container(b, cs, as, anim);
  return b.build();
}

std::vector<uint8_t> trnm_bytes(const std::vector<uint32_t>& names, uint16_t index,
                                uint32_t word) {
  LeWriter w;
  // The count has 16 bits, so at most 65535 names can be stated.
  w.u16(static_cast<uint16_t>(names.size()));
  w.u16(index);
  w.u32(word);
  for (uint32_t n : names) w.u32(n);
  return w.bytes;
}

std::vector<uint8_t> evnt_bytes(const std::vector<ClipEventSpec>& events) {
  LeWriter w;
  w.u32(static_cast<uint32_t>(events.size()));
  for (const auto& e : events) {
    w.u32(e.value);
    w.text(e.first);
    w.text(e.second);
  }
  return w.bytes;
}

std::vector<UcfxNode> animation_file_sections(const std::vector<uint32_t>& track_names,
                                              const std::vector<uint8_t>& packfile,
                                              const std::vector<ClipEventSpec>& events,
                                              uint16_t trnm_index, uint32_t trnm_word) {
  std::vector<UcfxNode> out;
  out.push_back(ucfx_leaf("info", {1, 0}));
  out.push_back(ucfx_leaf("trnm", trnm_bytes(track_names, trnm_index, trnm_word)));
  // Without events the section is left out entirely instead of being written with a count of 0.
  if (!events.empty()) out.push_back(ucfx_leaf("evnt", evnt_bytes(events)));
  out.push_back(ucfx_leaf("data", packfile));
  return out;
}

}  // namespace kq::assets::testing
