// The co-op wire: one message decoded from the whole input, then the input read as the
// reliable stream's frames, handed over in pieces whose sizes come from the first byte, until
// the reader stops or the bytes end. A message that decodes is encoded and decoded again.
#include <algorithm>
#include <deque>

#include "kq-net/coop_message.hpp"
#include "kq-net/message_reader.hpp"

namespace {

class BytesStream : public kq::net::Stream {
 public:
  BytesStream(std::span<const std::uint8_t> bytes, std::size_t piece)
      : bytes_(bytes), piece_(piece) {}
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    if (bytes_.empty()) return std::unexpected(std::string("the stream ended"));
    const std::size_t n = std::min<std::size_t>({out.size(), piece_, bytes_.size()});
    std::copy_n(bytes_.begin(), n, out.begin());
    bytes_ = bytes_.subspan(n);
    return n;
  }
  std::expected<std::size_t, std::string> write(std::span<const std::uint8_t> bytes) override {
    return bytes.size();
  }
  void finish() override {}
  bool stopped() override { return bytes_.empty(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto m = kq::net::decode_message(bytes)) {
    (void)kq::debug(*m);
    (void)kq::net::decode_message(kq::net::encode_message(*m));
  } else {
    (void)kq::display(m.error());
  }
  if (size == 0) return 0;
  BytesStream stream(bytes.subspan(1), 1 + data[0] % 64);
  kq::net::MessageReader reader(stream);
  std::deque<kq::net::ReaderItem> items;
  for (std::size_t polls = 0; !reader.stopped() && polls <= size; ++polls) reader.poll(items);
  return 0;
}
