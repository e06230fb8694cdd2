/*
 * Reads resident and streamed sound banks, decodes Xbox IMA ADPCM and computes the length of a
 * streamed sound. Both readers start with read_header, then walk a table of 36-byte entries
 * through read_entry and stop at the first entry they cannot accept. The upper half of the
 * header's entries word tells the kinds apart: 1 means streamed. A resident bank holds its samples
 * right after the table, while a streamed bank holds a file name before the table and no samples.
 * Decoding is separate and takes bytes the caller supplies.
 */
#include "kq-assets/sound/sound.hpp"

#include <algorithm>
#include <array>

namespace kq::assets {

namespace {

constexpr std::array<int32_t, 89> kStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int32_t, 16> kIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                 -1, -1, -1, -1, 2, 4, 6, 8};

struct ChannelState {
  int32_t predictor = 0;
  int32_t index = 0;

  // Works on one 4-bit code, and the order matters: the step comes from the index as the previous
  // code left it. From predictor 0 and index 0, code 15 subtracts 0 + 7 + 3 + 1, giving -11, and
  // raises the index to 8.
  int16_t expand(uint32_t code) {
    const int32_t step = kStepTable[static_cast<size_t>(index)];
    int32_t diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    predictor = (code & 8) ? predictor - diff : predictor + diff;
    predictor = std::clamp(predictor, -32768, 32767);
    index = std::clamp(index + kIndexTable[code], 0, 88);
    return static_cast<int16_t>(predictor);
  }
};


// Returning std::unexpected lets the same helper serve functions whose expected types hold
// different values.
std::unexpected<SoundBankError> fail(SoundBankError::Kind k) {
  return std::unexpected(SoundBankError{std::move(k)});
}
std::unexpected<SoundBankError> unsupported(const char* message) {
  return fail(SoundBankError::Unsupported{message});
}

constexpr std::uint32_t kEntrySize = 36;
constexpr std::uint32_t kCodecPcm16 = 2;
constexpr std::uint32_t kCodecXboxAdpcm = 4;

// The entries word stays raw here because the bank kinds split it differently: a 32-bit count for
// resident banks, a marker and a 16-bit count for streamed ones.
struct Header {
  Bytes data;
  std::uint32_t value = 0;  // offset 4
  std::uint32_t entries = 0;
};

// The data section and its first three words, as both bank kinds begin.
std::expected<Header, SoundBankError> read_header(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return fail(tree.error());
  auto data = find_section(*tree, make_tag("data"));
  if (!data) return fail(SoundBankError::MissingData{});
  ByteCursor c(*data);
  auto version = c.u32();
  if (!version) return fail(version.error());
  auto value = c.u32();
  if (!value) return fail(value.error());
  auto entries = c.u32();
  if (!entries) return fail(entries.error());
  // Checked after all three words are read, so a section too short for them reports the failed
  // read and not a bad version.
  if (*version != kSoundFormatNumber) return fail(SoundBankError::BadVersion{*version});
  return Header{*data, *value, *entries};
}

// The format word packs the channel count in bits 8 to 15 and the codec in bits 16 to 23:
// 0x00040200 means codec 4 with two channels. The fifth word counts frames in a resident bank and
// decoded bytes in a streamed one.
struct Entry {
  std::uint32_t id, format, rate, length, count_or_decoded, extra;
  std::uint32_t channels() const { return (format >> 8) & 0xFF; }
  std::uint32_t codec() const { return (format >> 16) & 0xFF; }
};

std::expected<Entry, SoundBankError> read_entry(Bytes data, std::uint32_t at) {
  ByteCursor c(data, at);
  // An entry is nine words; words 5 to 7 are read to reach word 8 and then dropped.
  std::uint32_t w[9];
  for (auto& v : w) {
    auto r = c.u32();
    if (!r) return fail(r.error());
    v = *r;
  }
  return Entry{w[0], w[1], w[2], w[3], w[4], w[8]};
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const SoundBankError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError>) {
          f.tuple("Ucfx").field(v).finish();
        } else if constexpr (std::is_same_v<T, Truncated>) {
          debug_fmt(f, v);
        } else if constexpr (std::is_same_v<T, SoundBankError::MissingData>) {
          f.unit("MissingData");
        } else if constexpr (std::is_same_v<T, SoundBankError::BadVersion>) {
          f.tuple("BadVersion").field(v.found).finish();
        } else if constexpr (std::is_same_v<T, SoundBankError::Unsupported>) {
          f.tuple("Unsupported").field(v.message).finish();
        } else {
          // The last branch takes whatever is left, so a new error kind without its own branch
          // would print as Streamed.
          f.unit("Streamed");
        }
      },
      e.kind);
}

std::expected<PcmBank, SoundBankError> read_sound_bank(Bytes bytes) {
  auto header = read_header(bytes);
  if (!header) return std::unexpected(header.error());
  if ((header->entries >> 16) == 1) return fail(SoundBankError::Streamed{});
  const Bytes data = header->data;
  const std::uint32_t count = header->entries;
  // The product is made in 64 bits and checked against the section before anything is reserved, so
  // a corrupt count cannot cause a huge allocation or wrap the entry offsets below.
  const std::uint64_t table = static_cast<std::uint64_t>(kEntrySize) * count;
  if (table > 0xFFFFFFFFu) return fail(Truncated{24, 0xFFFFFFFFu});
  if (24 + table > data.size()) return fail(Truncated{24, static_cast<std::uint32_t>(table)});

  PcmBank bank;
  bank.header_value = header->value;
  bank.sounds.reserve(count);
  // Samples lie back to back in entry order, with no stored offsets. Two entries make a 72-byte
  // table, so the first sound starts at 96; if it is 100 bytes long, the second starts at 196.
  std::uint64_t next = 24 + table;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto e = read_entry(data, 24 + kEntrySize * i);
    if (!e) return std::unexpected(e.error());
    if (e->codec() != kCodecPcm16 || (e->channels() != 1 && e->channels() != 2)) {
      return unsupported("not 16-bit mono or stereo PCM");
    }
    // Two bytes per sample: 100 stereo frames must be 400 bytes. The 64-bit product keeps a large
    // frame count from wrapping into a match.
    if (static_cast<std::uint64_t>(e->channels()) * 2 * e->count_or_decoded != e->length) {
      return unsupported("length and frames disagree");
    }
    if (next + e->length > data.size()) {
      // A start past 4 GiB cannot occur: the section itself is shorter.
      return fail(Truncated{static_cast<std::uint32_t>(next), e->length});
    }
    // The view copies nothing, so the file's bytes must outlive the bank.
    bank.sounds.push_back(PcmSound{data.subspan(next, e->length), e->id, e->rate,
                                   e->count_or_decoded, e->extra,
                                   static_cast<std::uint16_t>(e->channels())});
    next += e->length;
  }
  return bank;
}

std::expected<StreamBank, SoundBankError> read_adpcm_stream_bank(Bytes bytes) {
  auto header = read_header(bytes);
  if (!header) return std::unexpected(header.error());
  if ((header->entries >> 16) != 1) return unsupported("not a streamed bank");
  const Bytes data = header->data;
  // The 16-byte name field at offset 24 must be whole before it is cut out; the entries begin at
  // 40.
  if (data.size() < 40) return fail(Truncated{24, 16});
  Bytes name = data.subspan(24, 16);
  // The name ends at its first zero byte, or fills all 16 bytes if there is none.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == 0) {
      name = name.first(i);
      break;
    }
  }
  StreamBank bank;
  bank.stream_file = utf8_lossy(name);
  bank.header_value = header->value;
  const std::uint32_t count = header->entries & 0xFFFF;
  // This test decides just the reservation. A table that is too short is reported by read_entry in
  // the loop, after the entries before it have been checked.
  if (table_fits(40, count, kEntrySize, data.size())) bank.sounds.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto e = read_entry(data, 40 + kEntrySize * i);
    if (!e) return std::unexpected(e.error());
    if (e->codec() != kCodecXboxAdpcm || (e->channels() != 1 && e->channels() != 2)) {
      return unsupported("not Xbox IMA ADPCM, mono or stereo");
    }
    // The channel check above keeps the divisor from being 0. A length of 108 is three mono
    // blocks, but is refused for stereo, whose blocks take 72 bytes.
    if (e->length % (kAdpcmBlockBytesPerChannel * e->channels()) != 0) {
      return unsupported("not a whole number of ADPCM blocks");
    }
    bank.sounds.push_back(StreamSound{e->id, e->rate, e->extra, e->length, e->count_or_decoded,
                                      static_cast<std::uint16_t>(e->channels())});
  }
  return bank;
}

std::vector<int16_t> decode_xbox_adpcm(std::span<const uint8_t> bytes, uint32_t channels) {
  const size_t ch = channels == 0 ? 1 : std::min<uint32_t>(channels, 2);
  const size_t block = kAdpcmBlockBytesPerChannel * ch;
  const size_t blocks = bytes.size() / block;
  std::vector<int16_t> out(blocks * kAdpcmSamplesPerBlock * ch);
  int16_t* dst = out.data();
  for (size_t b = 0; b < blocks; ++b) {
    const uint8_t* base = bytes.data() + b * block;
    // Fresh state per block: the header that follows sets both the predictor and the index, so
    // nothing carries over from the block before.
    std::array<ChannelState, 2> state{};
    for (size_t c = 0; c < ch; ++c) {
      const uint8_t* h = base + 4 * c;
      state[c].predictor = static_cast<int16_t>(load_le16(h));
      // A header index above 88 would read past the step table.
      state[c].index = std::min<int32_t>(h[2], 88);
    }
    // Eight rounds of one 4-byte chunk per channel; each chunk gives eight samples.
    for (size_t k = 0; k < 8; ++k) {
      for (size_t c = 0; c < ch; ++c) {
        uint32_t word = load_le32(base + 4 * ch * (k + 1) + 4 * c);
        int16_t* s = dst + (8 * k) * ch + c;
        for (size_t n = 0; n < 8; ++n) {
          // The lowest four bits are the earliest sample; the stride of ch leaves the slots
          // between for the other channel.
          s[n * ch] = state[c].expand(word & 0xF);
          word >>= 4;
        }
      }
    }
    dst += kAdpcmSamplesPerBlock * ch;
  }
  return out;
}

float sound_seconds(const StreamSound& sound) {
  const float channels = static_cast<float>(std::max<uint32_t>(1, sound.channels));
  const float rate = static_cast<float>(std::max<uint32_t>(1, sound.sample_rate));
  // Half the byte count is the sample count: 88200 bytes of mono at 22050 Hz are 44100 samples, or
  // 2 seconds.
  return static_cast<float>(sound.decoded_length) * 0.5f / channels / rate;
}

}  // namespace kq::assets
