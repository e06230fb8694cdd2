// Throughput of reading WAD blocks: `read_wad_block` (sector read plus `decode_sges`) and
// `decode_sges` alone, over a large archive of stored and of deflated blocks built here, each
// reported in bytes per second beside zlib's own raw inflate over the same segments. The
// counter "vs_zlib" is the figure: the reader's throughput over zlib's.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <cstring>

#include "kq-assets/archive/sges.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace {

using namespace kq::assets;
using namespace kq::assets::testing;

// Each payload is 2 MiB (2 × 1048576 bytes), so the 16 blocks hold 32 MiB of payload in each mode.
constexpr std::size_t kBlockBytes = 2u << 20;
constexpr int kBlocks = 16;

// Text-like bytes with stretches of noise: they compress about as the game's data does.
std::vector<std::uint8_t> block_payload(int seed) {
  std::vector<std::uint8_t> out(kBlockBytes);
  // The block number feeds the generator's start value, so the blocks differ from one another yet
  // come out the same on every run.
  std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
  static const char kWords[] = "vertex normal uv0 uv1 tangent bone weight index strip ";
  for (std::size_t i = 0; i < out.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    // Of every 2048 bytes the last 512 (1536 to 2047) are noise from the generator's top byte. The
    // rest are letters of kWords, read at i plus a jitter of 0 to 15 from the top four bits, which
    // keeps the text from repeating exactly. The minus one leaves out the terminating NUL.
    out[i] = (i / 512) % 4 == 3 ? static_cast<std::uint8_t>(x >> 24)
                                : static_cast<std::uint8_t>(kWords[(i + (x >> 28)) % (sizeof(kWords) - 1)]);
  }
  return out;
}

struct Fixture {
  std::vector<std::uint8_t> archive;
  std::vector<std::vector<std::uint8_t>> containers;
  std::uint64_t decoded_bytes = 0;
  double zlib_bytes_per_second = 0;
};

// zlib's own raw inflate over every compressed segment (stored ones copied), the baseline.
std::uint64_t zlib_pass(const Fixture& f, std::vector<std::uint8_t>& out) {
  std::uint64_t total = 0;
  z_stream z{};
  // Negative window bits select raw deflate, with no zlib header or checksum, and a window of 2^15
  // bytes.
  inflateInit2(&z, -15);
  for (const auto& c : f.containers) {
    auto parsed = parse_sges(c);
    out.resize(parsed->decoded_len);
    std::size_t at = 0;
    for (const auto& s : parsed->segments) {
      if (s.compressed) {
        // Each segment is a deflate stream of its own. The reset starts a new one but keeps the
        // allocated state, so the baseline doesn't pay for an init per segment.
        inflateReset(&z);
        z.next_in = const_cast<Bytef*>(c.data() + s.offset);
        z.avail_in = s.stored_len;
        z.next_out = out.data() + at;
        z.avail_out = s.decoded_len;
        // The output space is the segment's full decoded length, so one call with Z_FINISH can
        // complete it.
        inflate(&z, Z_FINISH);
      } else {
        std::memcpy(out.data() + at, c.data() + s.offset, s.stored_len);
      }
      // Segments are laid end to end in the output, so this sum is the next one's start and, after
      // the last, the container's decoded size.
      at += s.decoded_len;
    }
    total += at;
  }
  inflateEnd(&z);
  return total;
}

// Builds the data for a mode on first use and keeps it for the whole process, since the library
// may call a benchmark function several times. A non-empty archive marks a fixture as built.
const Fixture& fixture(SegmentMode mode) {
  static Fixture stored, deflated;
  Fixture& f = mode == SegmentMode::Stored ? stored : deflated;
  if (!f.archive.empty()) return f;
  WadBuilder w;
  SgesOptions o;
  o.mode = mode;
  for (int i = 0; i < kBlocks; ++i) {
    auto payload = block_payload(i);
    w.add_asset("bench/block" + std::to_string(i), "model", payload, o);
  }
  f.archive = w.build();
  for (const auto& b : w.blocks) {
    // Wraps the same entries with the same options outside the archive, so that the containers can
    // be decoded without any sector reads.
    auto dir = build_block_directory(b.entries);
    f.decoded_bytes += dir.size();
    f.containers.push_back(build_sges(Bytes(dir), o));
  }
  std::vector<std::uint8_t> out;
  zlib_pass(f, out);  // warm the caches and the output buffer first
  const auto t0 = std::chrono::steady_clock::now();
  std::uint64_t bytes = 0;
  // Both the byte count and the time span all five passes, so their quotient is an average rate.
  for (int r = 0; r < 5; ++r) bytes += zlib_pass(f, out);
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  f.zlib_bytes_per_second = static_cast<double>(bytes) / dt.count();
  return f;
}

void report(benchmark::State& state, const Fixture& f, std::uint64_t bytes, double seconds) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  // A rate of 900 MB/s against a baseline of 300 MB/s gives 3; above 1 is faster than zlib. The
  // check avoids dividing by a zero time.
  if (seconds > 0) state.counters["vs_zlib"] = (static_cast<double>(bytes) / seconds) / f.zlib_bytes_per_second;
}

void BM_ReadWadBlock(benchmark::State& state) {
  const auto mode = state.range(0) == 0 ? SegmentMode::Stored : SegmentMode::Deflated;
  const Fixture& f = fixture(mode);
  // The archive is read from a copy in memory, so disk speed stays out of the figure.
  auto archive = open_wad_archive(memory_wad_file(f.archive));
  if (!archive) {
    state.SkipWithError("archive does not open");
    return;
  }
  std::uint64_t bytes = 0;
  // The ratio needs the elapsed time inside this function, so it is taken here beside the
  // library's own timing. Building the fixture and opening the archive come before it.
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < archive->blocks.size(); ++i) {
      auto block = read_wad_block(*archive, i);
      bytes += block->size();
      benchmark::DoNotOptimize(block->data());
    }
  }
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  report(state, f, bytes, dt.count());
}
BENCHMARK(BM_ReadWadBlock)->Arg(0)->Arg(1)->ArgName("deflated")->Unit(benchmark::kMillisecond);

void BM_DecodeSges(benchmark::State& state) {
  const auto mode = state.range(0) == 0 ? SegmentMode::Stored : SegmentMode::Deflated;
  const Fixture& f = fixture(mode);
  std::uint64_t bytes = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const auto& c : f.containers) {
      auto out = decode_sges(c);
      bytes += out->size();
      benchmark::DoNotOptimize(out->data());
    }
  }
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  report(state, f, bytes, dt.count());
}
BENCHMARK(BM_DecodeSges)->Arg(0)->Arg(1)->ArgName("deflated")->Unit(benchmark::kMillisecond);

// Measures the baseline by the same route as the other two, so its vs_zlib should come out near 1;
// the distance from 1 shows how much the machine's speed varies between runs.
void BM_ZlibInflate(benchmark::State& state) {
  const auto mode = state.range(0) == 0 ? SegmentMode::Stored : SegmentMode::Deflated;
  const Fixture& f = fixture(mode);
  std::vector<std::uint8_t> out;
  std::uint64_t bytes = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    bytes += zlib_pass(f, out);
    benchmark::DoNotOptimize(out.data());
  }
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  report(state, f, bytes, dt.count());
}
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->ArgName("deflated")->Unit(benchmark::kMillisecond);

}  // namespace
