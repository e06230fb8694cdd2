/*
 * Turns the bytes of an animation file into an AnimationClip, or into an AnimationError that names
 * the first check that failed. read_animation_file splits the container into sections, reads track
 * names and events, then follows the packfile's fixups from the container object to its single
 * animation. The type word in that object's header selects one of three decoders, of which the
 * interleaved one is here. The clip is returned only after all steps succeed, so callers never see
 * a partly filled one. The formatting functions give each error a readable message and a
 * structured debug form.
 */
#include "kq-assets/anim/animation.hpp"

#include <bit>

#include "kq-assets/anim/animation_compressed.hpp"

namespace kq::assets {

namespace {

using Err = AnimationError;

constexpr uint32_t kInfo = make_tag("info");
constexpr uint32_t kTrnm = make_tag("trnm");
constexpr uint32_t kEvnt = make_tag("evnt");
constexpr uint32_t kData = make_tag("data");
constexpr uint32_t kManm = make_tag("MANM");

constexpr std::string_view kContainerClass = "hkaAnimationContainer";
// Indexed by the header's type word minus 1, so the order must match the decoder choice and the
// ClipEncoding mapping in read_animation_file.
constexpr std::string_view kClipClasses[3] = {"hkaInterleavedSkeletalAnimation",
                                              "hkaDeltaCompressedSkeletalAnimation",
                                              "hkaWaveletSkeletalAnimation"};

std::string optional_name(const std::optional<std::string>& n) {
  return n ? quote_string(*n) : std::string("None");
}

// The decoded trnm section. An index of 0xFFFF means none, and word is carried through to the clip
// unchanged.
struct TrackNames {
  std::vector<uint32_t> names;
  uint16_t count = 0;
  uint16_t index = 0;
  uint32_t word = 0;
};

// Layout: u16 count, u16 index, u32 word, then count u32 names. The cursor's read errors are
// rewrapped with the section name.
std::expected<TrackNames, Err> read_trnm(Bytes b) {
  ByteCursor c(b);
  TrackNames t;
  auto n = c.u16();
  if (!n) return std::unexpected(Err::Truncated{"trnm", n.error().offset, n.error().len});
  auto idx = c.u16();
  if (!idx) return std::unexpected(Err::Truncated{"trnm", idx.error().offset, idx.error().len});
  auto word = c.u32();
  if (!word) return std::unexpected(Err::Truncated{"trnm", word.error().offset, word.error().len});
  // The length must match exactly, neither short nor long: 3 names need 8 + 12 = 20 bytes.
  const uint64_t expected = 8 + 4ull * *n;
  if (b.size() != expected) {
    return std::unexpected(Err::SectionLength{tag_bytes(kTrnm), c.size(), expected});
  }
  t.count = *n;
  t.index = *idx;
  t.word = *word;
  t.names.reserve(*n);
  // These reads cannot fail, because the length check has already accounted for every name.
  for (uint32_t i = 0; i < *n; ++i) t.names.push_back(*c.u32());
  return t;
}

// Each event is a u32 value followed by two NUL-terminated strings, so event sizes vary and the
// section length can only be checked once all have been read.
std::expected<std::vector<ClipEvent>, Err> read_evnt(Bytes b) {
  ByteCursor c(b);
  auto fail = [](const Truncated& t) { return Err::Truncated{"evnt", t.offset, t.len}; };
  auto count = c.u32();
  if (!count) return std::unexpected(fail(count.error()));
  std::vector<ClipEvent> events;
  // A count larger than the data ends at the first read that runs out, so the vector holds no more
  // events than the section really contains.
  for (uint32_t i = 0; i < *count; ++i) {
    ClipEvent e;
    auto value = c.u32();
    if (!value) return std::unexpected(fail(value.error()));
    auto first = c.take_nul_terminated();
    if (!first) return std::unexpected(fail(first.error()));
    auto second = c.take_nul_terminated();
    if (!second) return std::unexpected(fail(second.error()));
    e.value = *value;
    // Bytes that are not valid UTF-8 do not fail the file; the conversion is lossy.
    e.first = utf8_lossy(*first);
    e.second = utf8_lossy(*second);
    events.push_back(std::move(e));
  }
  // Bytes after the last counted event mean that the count and the contents disagree, which is
  // rejected rather than ignored.
  if (c.remaining() != 0) return std::unexpected(Err::EventLeftover{c.remaining()});
  return events;
}

}  // namespace

void debug_fmt(DebugFormatter& f, const TrackTransform& v) {
  f.record("TrackTransform")
      .field("rotation", v.rotation)
      .field("translation", v.translation)
      .field("scale", v.scale)
      .finish();
}

void debug_fmt(DebugFormatter& f, const ClipEvent& v) {
  f.record("ClipEvent").field("first", v.first).field("second", v.second).field("value", v.value)
      .finish();
}

void debug_fmt(DebugFormatter& f, ClipEncoding v) {
  switch (v) {
    case ClipEncoding::Interleaved: f.unit("Interleaved"); break;
    case ClipEncoding::DeltaCompressed: f.unit("DeltaCompressed"); break;
    case ClipEncoding::Wavelet: f.unit("Wavelet"); break;
  }
}

// The branches are chosen at compile time for each alternative of e.kind. The static_assert in the
// last one stops the build when a new error kind is added without a message here.
void display_fmt(std::string& out, const AnimationError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Err::Ucfx>) {
          out += "container: " + kq::display(v.error);
        } else if constexpr (std::is_same_v<T, Err::Packfile>) {
          out += "packfile: " + kq::display(v.error);
        } else if constexpr (std::is_same_v<T, Err::MaterialAnimation>) {
          out += "material animation, not a skeletal clip";
        } else if constexpr (std::is_same_v<T, Err::MissingSection>) {
          out += kq::format("animation has no {} section", four_bytes_text(v.tag));
        } else if constexpr (std::is_same_v<T, Err::UnexpectedSection>) {
          out += kq::format("unexpected {} section", four_bytes_text(v.tag));
        } else if constexpr (std::is_same_v<T, Err::UnsupportedVersion>) {
          out += kq::format("unsupported animation version {}", v.version);
        } else if constexpr (std::is_same_v<T, Err::SectionLength>) {
          out += kq::format("{} section is {:#x} bytes, expected {:#x}", four_bytes_text(v.tag),
                            v.len, v.expected);
        } else if constexpr (std::is_same_v<T, Err::Truncated>) {
          out += kq::format("{} truncated: needed {} bytes at offset {:#x}", v.what, v.len,
                            v.offset);
        } else if constexpr (std::is_same_v<T, Err::NotAContainer>) {
          // A missing class name prints as None and a present one in quotes, so the two cannot be
          // confused.
          out += kq::format("contents object is {}, expected an animation container",
                            optional_name(v.class_name));
        } else if constexpr (std::is_same_v<T, Err::AnimationCount>) {
          out += kq::format("animation container holds {} animations, expected 1", v.count);
        } else if constexpr (std::is_same_v<T, Err::NoFixup>) {
          out += kq::format("pointer field at {:#x} has no fixup", v.offset);
        } else if constexpr (std::is_same_v<T, Err::ClassMismatch>) {
          out += kq::format("clip class {} does not match encoding {}",
                            optional_name(v.class_name), v.encoding);
        } else if constexpr (std::is_same_v<T, Err::TrackNameCount>) {
          out += kq::format("trnm names {} tracks, the clip has {}", v.names, v.tracks);
        } else if constexpr (std::is_same_v<T, Err::TooManyTransforms>) {
          out += kq::format("{} frames of {} tracks is more than {} transforms", v.frames,
                            v.tracks, kMaxClipTransforms);
        } else if constexpr (std::is_same_v<T, Err::TransformsNotDivisible>) {
          out += kq::format("{} transforms do not divide into {} tracks", v.transforms,
                            v.tracks);
        } else if constexpr (std::is_same_v<T, Err::BadStaticMask>) {
          out += kq::format("track {} has static mask 0x{:04x} with an unknown group type",
                            v.track, v.mask);
        } else if constexpr (std::is_same_v<T, Err::DynamicCount>) {
          out += kq::format("static masks select {} dynamic values, the clip says {}",
                            v.selected, v.declared);
        } else if constexpr (std::is_same_v<T, Err::BitWidth>) {
          // The cast makes the width print as a number even if its type is a character-sized
          // integer; the debug form does the same.
          out += kq::format("bit width {} is over 32", static_cast<unsigned>(v.width));
        } else if constexpr (std::is_same_v<T, Err::BlockLength>) {
          out += kq::format("block length {} frames is not supported", v.frames);
        } else if constexpr (std::is_same_v<T, Err::BlockCount>) {
          out += kq::format("clip has {} blocks, expected {}", v.found, v.expected);
        } else if constexpr (std::is_same_v<T, Err::BlockSize>) {
          out += kq::format("block {} is {:#x} bytes, but its values need {:#x}", v.block, v.size,
                            v.needed);
        } else if constexpr (std::is_same_v<T, Err::WaveletPreserved>) {
          out += kq::format("wavelet clip preserves {} values per block, expected 0", v.count);
        } else {
          static_assert(std::is_same_v<T, Err::EventLeftover>);
          out += kq::format("event section has {} bytes left over", v.count);
        }
      },
      e.kind);
}

// Mirrors display_fmt branch by branch. The last else carries no assertion of its own, so a new
// error kind needs its branch added above it here as well.
void debug_fmt(DebugFormatter& f, const AnimationError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Err::Ucfx>) {
          f.tuple("Ucfx").field(v.error).finish();
        } else if constexpr (std::is_same_v<T, Err::Packfile>) {
          f.tuple("Packfile").field(v.error).finish();
        } else if constexpr (std::is_same_v<T, Err::MaterialAnimation>) {
          f.unit("MaterialAnimation");
        } else if constexpr (std::is_same_v<T, Err::MissingSection>) {
          f.record("MissingSection").field("tag", v.tag).finish();
        } else if constexpr (std::is_same_v<T, Err::UnexpectedSection>) {
          f.record("UnexpectedSection").field("tag", v.tag).finish();
        } else if constexpr (std::is_same_v<T, Err::UnsupportedVersion>) {
          f.tuple("UnsupportedVersion").field(v.version).finish();
        } else if constexpr (std::is_same_v<T, Err::SectionLength>) {
          f.record("SectionLength").field("tag", v.tag).field("len", v.len)
              .field("expected", v.expected).finish();
        } else if constexpr (std::is_same_v<T, Err::Truncated>) {
          f.record("Truncated").field("what", v.what).field("offset", v.offset)
              .field("len", v.len).finish();
        } else if constexpr (std::is_same_v<T, Err::NotAContainer>) {
          f.tuple("NotAContainer").field(v.class_name).finish();
        } else if constexpr (std::is_same_v<T, Err::AnimationCount>) {
          f.tuple("AnimationCount").field(v.count).finish();
        } else if constexpr (std::is_same_v<T, Err::NoFixup>) {
          f.record("NoFixup").field("offset", v.offset).finish();
        } else if constexpr (std::is_same_v<T, Err::ClassMismatch>) {
          f.record("ClassMismatch").field("class_name", v.class_name)
              .field("encoding", v.encoding).finish();
        } else if constexpr (std::is_same_v<T, Err::TrackNameCount>) {
          f.record("TrackNameCount").field("names", v.names).field("tracks", v.tracks).finish();
        } else if constexpr (std::is_same_v<T, Err::TooManyTransforms>) {
          f.record("TooManyTransforms").field("frames", v.frames).field("tracks", v.tracks)
              .finish();
        } else if constexpr (std::is_same_v<T, Err::TransformsNotDivisible>) {
          f.record("TransformsNotDivisible").field("transforms", v.transforms)
              .field("tracks", v.tracks).finish();
        } else if constexpr (std::is_same_v<T, Err::BadStaticMask>) {
          f.record("BadStaticMask").field("track", v.track).field("mask", v.mask).finish();
        } else if constexpr (std::is_same_v<T, Err::DynamicCount>) {
          f.record("DynamicCount").field("selected", v.selected).field("declared", v.declared)
              .finish();
        } else if constexpr (std::is_same_v<T, Err::BitWidth>) {
          f.tuple("BitWidth").field(static_cast<unsigned>(v.width)).finish();
        } else if constexpr (std::is_same_v<T, Err::BlockLength>) {
          f.tuple("BlockLength").field(v.frames).finish();
        } else if constexpr (std::is_same_v<T, Err::BlockCount>) {
          f.record("BlockCount").field("found", v.found).field("expected", v.expected).finish();
        } else if constexpr (std::is_same_v<T, Err::BlockSize>) {
          f.record("BlockSize").field("block", v.block).field("size", v.size)
              .field("needed", v.needed).finish();
        } else if constexpr (std::is_same_v<T, Err::WaveletPreserved>) {
          f.tuple("WaveletPreserved").field(v.count).finish();
        } else {
          f.tuple("EventLeftover").field(v.count).finish();
        }
      },
      e.kind);
}

// Reads transforms that are stored uncompressed, keeping their order in the file. The object holds
// a pointer field at +36 and the transform count at +40; the caller passes the track count from
// the common header.
std::expected<DecodedFrames, AnimationError> decode_interleaved_clip(
    const PackfileSection& section, uint32_t object, uint32_t tracks) {
  Bytes data = section.data;
  const uint64_t a = object;
  // The pointer's stored value is not used, only its presence is checked. Where it leads comes
  // from the section's fixups further down.
  auto pointer_word = u32_within(data, a + 36);
  auto count = u32_within(data, a + 40);
  if (!pointer_word || !count) {
    return std::unexpected(
        Err::Truncated{"clip header", clamp_u32(a + 40), 4});
  }
  const uint32_t n = *count;
  DecodedFrames out;
  // An empty clip succeeds with no transforms, whatever the track count, and needs no fixup for
  // its pointer.
  if (n == 0) return out;
  // Zero tracks must be tested first, since the remainder would otherwise divide by zero. 600
  // transforms on 20 tracks pass and make 30 frames; 610 are rejected.
  if (tracks == 0 || n % tracks != 0) {
    return std::unexpected(Err::TransformsNotDivisible{n, tracks});
  }
  const uint32_t frames = n / tracks;
  // Because the division was exact, this product equals n, so the cap applies to the count read
  // from the file and runs before any memory is reserved.
  if (static_cast<uint64_t>(frames) * tracks > kMaxClipTransforms) {
    return std::unexpected(Err::TooManyTransforms{frames, tracks});
  }
  const auto at = static_cast<uint32_t>(a + 36);
  auto d = section.local_target(at);
  if (!d) return std::unexpected(Err::NoFixup{at});
  // A stored transform is 12 floats, or 48 bytes, so 600 of them take 28800. The product is 32-bit
  // and relies on the cap above: it would wrap beyond 89478485 transforms.
  const uint32_t bytes = 48 * n;
  // Widened to 64 bits so that a large offset plus the length cannot wrap and pass the test.
  if (static_cast<uint64_t>(*d) + bytes > data.size()) {
    return std::unexpected(Err::Truncated{"clip data", *d, bytes});
  }
  out.frames = frames;
  out.transforms.reserve(n);
  ByteCursor c(data, *d);
  for (uint32_t i = 0; i < n; ++i) {
    float v[12];
    // These reads cannot fail, as the whole range was checked above.
    for (float& x : v) x = *c.f32();
    TrackTransform t;
    // Each of the three parts takes four floats; the fourth of translation and of scale, v[3] and
    // v[11], is read to keep the position but dropped.
    t.translation = {v[0], v[1], v[2]};
    t.rotation = {v[4], v[5], v[6], v[7]};
    t.scale = {v[8], v[9], v[10]};
    out.transforms.push_back(t);
  }
  return out;
}

// The order of the checks decides which error a file with several faults reports: container and
// section tags first, then info, trnm, evnt and finally the packfile in data.
std::expected<AnimationClip, AnimationError> read_animation_file(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return std::unexpected(Err::Ucfx{tree.error()});

  // Left empty until the section is met. The sections may come in any order, and if a tag repeats
  // the last one is used.
  std::optional<Bytes> info, trnm, evnt, data;
  for (const UcfxSection& s : tree->sections) {
    // Only top-level sections with a payload are accepted. This runs before the tag is looked at,
    // so even a known tag is refused when nested or without a payload.
    if (s.depth != 0 || !s.payload) {
      return std::unexpected(Err::UnexpectedSection{tag_bytes(s.tag)});
    }
    switch (s.tag) {
      case kInfo: info = s.payload; break;
      case kTrnm: trnm = s.payload; break;
      case kEvnt: evnt = s.payload; break;
      case kData: data = s.payload; break;
      // A material animation gets its own error, so a caller can tell it from a damaged skeletal
      // clip.
      case kManm: return std::unexpected(Err::MaterialAnimation{});
      default: return std::unexpected(Err::UnexpectedSection{tag_bytes(s.tag)});
    }
  }

  if (!info) return std::unexpected(Err::MissingSection{tag_bytes(kInfo)});
  // The section is a single 16-bit version. Checking the size first is what allows the read at
  // offset 0 below.
  if (info->size() != 2) {
    return std::unexpected(
        Err::SectionLength{tag_bytes(kInfo), static_cast<uint32_t>(info->size()), 2});
  }
  const auto version = u16_at(*info, 0);
  if (version != 1) return std::unexpected(Err::UnsupportedVersion{version});

  if (!trnm) return std::unexpected(Err::MissingSection{tag_bytes(kTrnm)});
  auto names = read_trnm(*trnm);
  if (!names) return std::unexpected(names.error());

  AnimationClip clip;
  // Events are optional, unlike the other three sections; a clip without them keeps an empty list.
  // An evnt section that is present but malformed still fails the file.
  if (evnt) {
    auto events = read_evnt(*evnt);
    if (!events) return std::unexpected(events.error());
    clip.events = std::move(*events);
  }

  if (!data) return std::unexpected(Err::MissingSection{tag_bytes(kData)});
  auto pack = read_packfile(*data);
  if (!pack) return std::unexpected(Err::Packfile{pack.error()});

  // The container and its single animation.
  const uint32_t cs = pack->contents_section;
  const uint32_t co = pack->contents_offset;
  auto cname = class_name_at(*pack, cs, co);
  if (!cname) return std::unexpected(Err::Packfile{cname.error()});
  // Compared as optionals, so an object with no class name fails here too.
  if (*cname != std::optional<std::string_view>(kContainerClass)) {
    std::optional<std::string> owned;
    // The error gets its own copy of the name, so it does not depend on the view after this
    // function returns.
    if (*cname) owned = std::string(**cname);
    return std::unexpected(Err::NotAContainer{owned});
  }
  const PackfileSection& contents = pack->sections[cs];
  // The count is at +12, behind the array pointer at +8. It is checked first, so a container with
  // no animation reports its count and not a missing fixup.
  auto count = u32_within(contents.data, uint64_t{co} + 12);
  if (!count) {
    return std::unexpected(Err::Truncated{"animation container", co + 12, 4});
  }
  if (*count != 1) return std::unexpected(Err::AnimationCount{*count});
  // Two hops lead to the animation. The local fixup at +8 gives the pointer array within this
  // section, and the global fixup on the array's first entry gives the section and offset of the
  // object, which may lie in another section.
  auto array = contents.local_target(co + 8);
  if (!array) return std::unexpected(Err::NoFixup{co + 8});
  auto anim = contents.global_target(*array);
  if (!anim) return std::unexpected(Err::NoFixup{*array});
  const auto [as, ao] = *anim;
  // The index comes from the file's fixup data, so it is checked before it selects a section.
  if (as >= pack->sections.size()) {
    return std::unexpected(Err::Packfile{PackfileError::NoSection{as}});
  }
  const PackfileSection& section = pack->sections[as];

  // The common header at +8 ... +32.
  if (uint64_t{ao} + 8 > section.data.size()) {
    return std::unexpected(Err::Truncated{"clip header", ao, 8});
  }
  uint32_t header[7];
  // Seven words from +8 to +32: type, duration bits, track count, float track count, two pointer
  // words and annotation count.
  for (uint32_t k = 0; k < 7; ++k) {
    auto w = u32_within(section.data, uint64_t{ao} + 8 + 4 * k);
    if (!w) return std::unexpected(Err::Truncated{"clip header", ao + 8 + 4 * k, 4});
    header[k] = *w;
  }
  const uint32_t type = header[0];
  auto kname = class_name_at(*pack, as, ao);
  if (!kname) return std::unexpected(Err::Packfile{kname.error()});
  // The range test has to come first, because type - 1 indexes the class table. The class name and
  // the type word must then agree: type 2 needs hkaDeltaCompressedSkeletalAnimation.
  if (type < 1 || type > 3 || !*kname || **kname != kClipClasses[type - 1]) {
    std::optional<std::string> owned;
    if (*kname) owned = std::string(**kname);
    return std::unexpected(Err::ClassMismatch{owned, type});
  }
  const uint32_t tracks = header[2];
  // Each track needs exactly one name. As the name count is 16-bit, the decoders below are never
  // called with more than 65535 tracks.
  if (tracks != names->count) {
    return std::unexpected(Err::TrackNameCount{names->count, tracks});
  }

  // Every decoder gets the section holding the object and the object's offset in it, and returns
  // the same DecodedFrames, so the code below need not know the encoding.
  std::expected<DecodedFrames, AnimationError> frames =
      type == 1   ? decode_interleaved_clip(section, ao, tracks)
      : type == 2 ? decode_delta_clip(section, ao, tracks)
                  : decode_wavelet_clip(section, ao, tracks);
  if (!frames) return std::unexpected(frames.error());

  // The names and transforms are moved out, so names->names and frames->transforms must not be
  // read after this; the plain numbers in both remain usable.
  clip.track_names = std::move(names->names);
  clip.transforms = std::move(frames->transforms);
  // 0xFFFF stands for no index and leaves trnm_index as AnimationClip initialised it.
  if (names->index != 0xFFFF) clip.trnm_index = names->index;
  // The header was read as integers, so the duration's bits are reinterpreted as a float; a
  // numeric conversion would give a wrong value.
  clip.duration = std::bit_cast<float>(header[1]);
  clip.track_count = tracks;
  clip.float_track_count = header[3];
  clip.pointer_word1 = header[4];
  clip.pointer_word2 = header[5];
  clip.annotation_count = header[6];
  // Type was limited to 1 to 3 above, so the last branch can only be 3.
  clip.encoding = type == 1   ? ClipEncoding::Interleaved
                  : type == 2 ? ClipEncoding::DeltaCompressed
                              : ClipEncoding::Wavelet;
  clip.frame_count = frames->frames;
  clip.trnm_word = names->word;
  return clip;
}

}  // namespace kq::assets
