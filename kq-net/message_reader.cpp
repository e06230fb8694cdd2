/*
 * Cuts the bytes of a reliable stream into messages and writes messages back as frames, each a
 * two-byte length followed by that many bytes of body. Reading is a two-state machine: `need_` is
 * the size of the part being read, and a part that is incomplete waits in `buf_` for the next
 * poll. The two functions with a deadline loop over calls that may come up short and sleep in the
 * runtime between tries.
 */
#include "kq-net/message_reader.hpp"

namespace kq::net {

void MessageReader::poll(std::deque<ReaderItem>& out) {
  while (!stopped_) {
    size_t have = buf_.size();
    buf_.resize(need_);
    auto got = stream_.read(std::span<uint8_t>(buf_.data() + have, need_ - have));
    if (!got) {
      buf_.resize(have);
      stopped_ = true;
      // An end between frames is the other game going away; inside a frame the stream's own
      // text says what broke.
      if (!in_body_)
        out.push_back(std::unexpected(kq::format("the other game closed ({})", got.error())));
      else
        out.push_back(std::unexpected(got.error()));
      return;
    }
    buf_.resize(have + *got);
    if (buf_.size() < need_) {
      if (*got == 0) return;  // nothing more now
      continue;
    }
    if (!in_body_) {
      // The low byte comes first: 0x2C 0x01 gives 0x012C, a body of 300 bytes.
      need_ = static_cast<size_t>(buf_[0] | buf_[1] << 8);
      buf_.clear();
      in_body_ = true;
      // A zero length goes straight to decoding, without another read that could report the
      // stream's end first.
      if (need_ > 0) continue;
    }
    auto m = decode_message(buf_);
    buf_.clear();
    need_ = 2;
    in_body_ = false;
    if (!m) {
      out.push_back(std::unexpected(kq::display(m.error())));
      stopped_ = true;
      return;
    }
    out.push_back(std::move(*m));
  }
}

std::expected<void, std::string> send_framed_message(NetRuntime& rt, Stream& stream,
                                                     const CoopMessage& m, Nanos deadline) {
  std::vector<uint8_t> frame = encode_frame(m);
  size_t done = 0;
  while (done < frame.size()) {
    auto n = stream.write(std::span<const uint8_t>(frame).subspan(done));
    if (!n) return std::unexpected(n.error());
    done += *n;
    if (done == frame.size()) break;
    if (rt.now() >= deadline)
      return std::unexpected(std::string("the stream took too long to take a message"));
    rt.wait(deadline);
  }
  return {};
}

std::optional<ReaderItem> read_one_message(NetRuntime& rt, MessageReader& reader,
                                           std::deque<ReaderItem>& items, Nanos deadline) {
  for (;;) {
    // Messages left from an earlier poll go out before new bytes are read, which keeps their
    // order.
    if (items.empty()) reader.poll(items);
    if (!items.empty()) {
      ReaderItem first = std::move(items.front());
      items.pop_front();
      return first;
    }
    if (rt.now() >= deadline) return std::nullopt;
    rt.wait(deadline);
  }
}

}  // namespace kq::net
