#pragma once
// Builds skeletal animation clips for tests: an LSB-first bit writer for the quantised
// streams, the delta-compressed, wavelet and interleaved animation objects inside a packfile,
// the animation container, and the animation file around them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-assets/testing/packfile_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

// Bits from the lowest bit of each byte upwards; a code's first bit is its least significant.
class BitWriter {
 public:
  void put(uint32_t code, unsigned width);
  void put_f32(float v);
  void align();
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bits_ = 0;
};

// A compressed clip's object fields and data buffer. Unset sizes and indices are computed
// from the lists; set ones are written as given (for faults).
struct CompressedClip {
  bool wavelet = false;
  uint32_t frames = 0;
  uint32_t block_size = 0;  // in frames; 8 for wavelet clips
  uint8_t preserved = 0;
  std::vector<uint16_t> masks;  // one per track
  std::vector<float> static_values;
  struct Value {
    uint8_t width = 0;
    float offset = 0;
    float scale = 1;
  };
  std::vector<Value> values;             // the dynamic values
  std::optional<uint32_t> dynamic_count;  // declared; values.size() when unset
  std::vector<std::vector<uint8_t>> blocks;  // quantised bytes, one list per block
  std::optional<uint32_t> full_block_size, last_block_size;  // delta
  std::optional<uint32_t> block_table_size;                  // wavelet
  std::optional<std::vector<uint32_t>> block_table;          // wavelet block starts
  std::optional<uint32_t> block_table_index;                 // wavelet
  std::optional<uint32_t> buffer_length;                     // data buffer length
  bool pointer = true;  // whether the data buffer pointer has its fixup
};

// Delta blocks from codes: codes[k][f] is value k's code at frame f (its raw f32 bits within
// the first `preserved` frames of a block).
std::vector<std::vector<uint8_t>> encode_delta_blocks(
    const CompressedClip& clip, const std::vector<std::vector<uint32_t>>& codes);
// One wavelet block's coefficient codes of one value: the 8-bit mask, then the codes of the
// coefficients whose mask bit is clear.
struct WaveletValueCodes {
  uint8_t mask = 0;
  std::vector<uint32_t> codes;
};
// Wavelet blocks: codes[i][k] is block i's codes of value k.
std::vector<std::vector<uint8_t>> encode_wavelet_blocks(
    const CompressedClip& clip, const std::vector<std::vector<WaveletValueCodes>>& codes);

// The common animation header (+0 ... +35).
struct ClipHeader {
  uint32_t type = 1;
  float duration = 1;
  uint32_t tracks = 0;
  uint32_t float_tracks = 0;
  uint32_t pointer_word1 = 0;
  uint32_t pointer_word2 = 0;
  uint32_t annotations = 0;
};

// A stored 48-byte transform: translation, rotation, scale (w of translation and scale 0).
struct StoredTransform {
  std::array<float, 3> translation{0, 0, 0};
  std::array<float, 4> rotation{0, 0, 0, 1};
  std::array<float, 3> scale{1, 1, 1};
};

// Writes the animation object into section `s` and returns its offset. The class name is
// named from the header's type unless `class_name` is given ("" for none).
uint32_t add_compressed_clip(PackfileBuilder& b, uint32_t s, const ClipHeader& header,
                             const CompressedClip& clip,
                             std::optional<std::string> class_name = std::nullopt);
uint32_t add_interleaved_clip(PackfileBuilder& b, uint32_t s, const ClipHeader& header,
                              const std::vector<StoredTransform>& transforms,
                              std::optional<uint32_t> count = std::nullopt,
                              std::optional<std::string> class_name = std::nullopt);
// The container in section `s`, pointing at the animation through a global fixup, made the
// packfile's contents.
uint32_t add_animation_container(PackfileBuilder& b, uint32_t s, uint32_t anim_section,
                                 uint32_t anim_offset, uint32_t count = 1,
                                 std::string class_name = "hkaAnimationContainer");

// A packfile holding one clip: the container in section 0, the animation in section 1.
std::vector<uint8_t> clip_packfile(const ClipHeader& header, const CompressedClip& clip);
std::vector<uint8_t> interleaved_packfile(const ClipHeader& header,
                                          const std::vector<StoredTransform>& transforms);

struct ClipEventSpec {
  uint32_t value = 0;
  std::string first, second;
};
// The sections of an animation file: info (version 1), trnm, evnt when there are events,
// and data. Tests add, drop or replace sections from this list.
std::vector<UcfxNode> animation_file_sections(const std::vector<uint32_t>& track_names,
                                              const std::vector<uint8_t>& packfile,
                                              const std::vector<ClipEventSpec>& events = {},
                                              uint16_t trnm_index = 0xFFFF,
                                              uint32_t trnm_word = 0);
std::vector<uint8_t> trnm_bytes(const std::vector<uint32_t>& names, uint16_t index = 0xFFFF,
                                uint32_t word = 0);
std::vector<uint8_t> evnt_bytes(const std::vector<ClipEventSpec>& events);

}  // namespace kq::assets::testing
