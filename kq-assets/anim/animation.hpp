/*
 * Declares the decoded clip, the error type and the entry points that produce them. A reader or
 * decoder returns either a complete result or one AnimationError. Decoders take a packfile
 * section, the offset of the animation object in it and its track count, and hand back
 * DecodedFrames in the same frame-major order that AnimationClip uses.
 */
#pragma once
// Skeletal animation files: a UCFX file with a version record, the clip's track names, its
// events and a Havok packfile holding one skeletal animation (interleaved, delta-compressed
// or wavelet-compressed). Every frame is decoded when the file is read.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/anim/havok.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

// One track's pose at one frame, as every decoder gives it and sampling blends it.
struct TrackTransform {
  // The defaults are the identity pose: no rotation, no shift, unit scale.
  std::array<float, 4> rotation{0, 0, 0, 1};  // quaternion x, y, z, w
  std::array<float, 3> translation{0, 0, 0};
  std::array<float, 3> scale{1, 1, 1};
  // Compares floats exactly, so a pose holding NaN differs from itself, and q and -q differ
  // although they turn a point the same way.
  friend bool operator==(const TrackTransform&, const TrackTransform&) = default;
};
// Ten floats of four bytes each, with no padding between the arrays.
static_assert(sizeof(TrackTransform) == 40);
void debug_fmt(DebugFormatter& f, const TrackTransform& v);

struct ClipEvent {
  std::string first;
  std::string second;
  uint32_t value = 0;
  friend bool operator==(const ClipEvent&, const ClipEvent&) = default;
};
void debug_fmt(DebugFormatter& f, const ClipEvent& v);

enum class ClipEncoding { Interleaved, DeltaCompressed, Wavelet };
void debug_fmt(DebugFormatter& f, ClipEncoding v);

struct AnimationClip {
  std::vector<uint32_t> track_names;
  std::vector<ClipEvent> events;
  // Frame-major: track k at frame f is element f x track count + k.
  std::vector<TrackTransform> transforms;
  std::optional<uint16_t> trnm_index;
  float duration = 0;
  // The stride of transforms: with 20 tracks, track 3 of frame 2 is element 43. Changing it
  // without rebuilding transforms misplaces the poses.
  uint32_t track_count = 0;
  uint32_t float_track_count = 0;
  uint32_t pointer_word1 = 0;
  uint32_t pointer_word2 = 0;
  uint32_t annotation_count = 0;
  ClipEncoding encoding = ClipEncoding::Interleaved;
  uint32_t frame_count = 0;
  uint32_t trnm_word = 0;
};

// Frames x tracks above this is refused: it bounds the memory of a decoded clip.
inline constexpr uint32_t kMaxClipTransforms = 4194304;

// One failure, held as a variant with a struct for each cause, so a caller can test the kind with
// as<T>() and read the numbers that led to it.
struct AnimationError {
  struct Ucfx {
    UcfxError error;
    friend bool operator==(const Ucfx&, const Ucfx&) = default;
  };
  struct Packfile {
    PackfileError error;
    friend bool operator==(const Packfile&, const Packfile&) = default;
  };
  struct MaterialAnimation {
    friend bool operator==(const MaterialAnimation&, const MaterialAnimation&) = default;
  };
  struct MissingSection {
    FourBytes tag;
    friend bool operator==(const MissingSection&, const MissingSection&) = default;
  };
  struct UnexpectedSection {
    FourBytes tag;
    friend bool operator==(const UnexpectedSection&, const UnexpectedSection&) = default;
  };
  struct UnsupportedVersion {
    uint16_t version;
    friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
  };
  struct SectionLength {
    FourBytes tag;
    uint32_t len;
    uint64_t expected;
    friend bool operator==(const SectionLength&, const SectionLength&) = default;
  };
  // `what` names the stream or record that did not fit ("trnm", "clip header", ...).
  struct Truncated {
    // A view that owns nothing: give it a string literal or other text that outlives the error.
    std::string_view what;
    // The base depends on `what`: "clip header" counts from the start of the section data, "static
    // masks" from the clip's own buffer and "delta block" from the quantised data.
    uint32_t offset;
    uint32_t len;
    friend bool operator==(const Truncated&, const Truncated&) = default;
  };
  struct NotAContainer {
    std::optional<std::string> class_name;
    friend bool operator==(const NotAContainer&, const NotAContainer&) = default;
  };
  struct AnimationCount {
    uint32_t count;
    friend bool operator==(const AnimationCount&, const AnimationCount&) = default;
  };
  struct NoFixup {
    uint32_t offset;
    friend bool operator==(const NoFixup&, const NoFixup&) = default;
  };
  struct ClassMismatch {
    std::optional<std::string> class_name;
    uint32_t encoding;
    friend bool operator==(const ClassMismatch&, const ClassMismatch&) = default;
  };
  struct TrackNameCount {
    uint16_t names;
    uint32_t tracks;
    friend bool operator==(const TrackNameCount&, const TrackNameCount&) = default;
  };
  // At 40 bytes a transform, the limit of 4194304 comes to 160 MiB.
  struct TooManyTransforms {
    uint32_t frames;
    uint32_t tracks;
    friend bool operator==(const TooManyTransforms&, const TooManyTransforms&) = default;
  };
  struct TransformsNotDivisible {
    uint32_t transforms;
    uint32_t tracks;
    friend bool operator==(const TransformsNotDivisible&,
                           const TransformsNotDivisible&) = default;
  };
  // A mask carries three two-bit group selectors in its low six bits, and the value 3 is refused.
  // Mask 0x000C fails this way, through its second group.
  struct BadStaticMask {
    uint32_t track;
    uint16_t mask;
    friend bool operator==(const BadStaticMask&, const BadStaticMask&) = default;
  };
  // `selected` counts the components the track masks mark as varying, `declared` is the count in
  // the clip header.
  struct DynamicCount {
    uint32_t selected;
    uint32_t declared;
    friend bool operator==(const DynamicCount&, const DynamicCount&) = default;
  };
  struct BitWidth {
    uint8_t width;
    friend bool operator==(const BitWidth&, const BitWidth&) = default;
  };
  // A delta clip is refused for a block length of 0, a wavelet clip for anything but 8.
  struct BlockLength {
    uint32_t frames;
    friend bool operator==(const BlockLength&, const BlockLength&) = default;
  };
  struct BlockCount {
    uint32_t found;
    uint32_t expected;
    friend bool operator==(const BlockCount&, const BlockCount&) = default;
  };
  // When a block runs out of bits, `needed` is just size + 1, a lower bound. When bytes are left
  // over, it is the exact number used.
  struct BlockSize {
    uint32_t block;
    uint32_t size;
    uint32_t needed;
    friend bool operator==(const BlockSize&, const BlockSize&) = default;
  };
  struct WaveletPreserved {
    uint32_t count;
    friend bool operator==(const WaveletPreserved&, const WaveletPreserved&) = default;
  };
  struct EventLeftover {
    uint32_t count;
    friend bool operator==(const EventLeftover&, const EventLeftover&) = default;
  };
  using Kind =
      std::variant<Ucfx, Packfile, MaterialAnimation, MissingSection, UnexpectedSection,
                   UnsupportedVersion, SectionLength, Truncated, NotAContainer, AnimationCount,
                   NoFixup, ClassMismatch, TrackNameCount, TooManyTransforms,
                   TransformsNotDivisible, BadStaticMask, DynamicCount, BitWidth, BlockLength,
                   BlockCount, BlockSize, WaveletPreserved, EventLeftover>;

  Kind kind;

  // Left implicit so that std::unexpected(Err::Truncated{...}) converts straight into the return
  // type of a decoder.
  template <class T>
  AnimationError(T v) : kind(std::move(v)) {}
  // Gives null when the error is of another kind. The pointer leads into this object and dies with
  // it.
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  friend bool operator==(const AnimationError&, const AnimationError&) = default;
};
void display_fmt(std::string& out, const AnimationError& e);
void debug_fmt(DebugFormatter& f, const AnimationError& e);

// What a decoder gives: the frame count and frames x tracks transforms, frame-major.
struct DecodedFrames {
  // Stored separately because a clip with zero tracks has no transforms to work the frame count
  // out from.
  uint32_t frames = 0;
  std::vector<TrackTransform> transforms;
};

std::expected<AnimationClip, AnimationError> read_animation_file(Bytes bytes);

// The interleaved encoding: stored transforms, frame-major.
std::expected<DecodedFrames, AnimationError> decode_interleaved_clip(
    const PackfileSection& section, uint32_t object, uint32_t tracks);

}  // namespace kq::assets
