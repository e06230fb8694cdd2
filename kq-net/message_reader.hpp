#pragma once
// Reading framed messages off the reliable stream (the reader task of the connected loop), and
// writing one frame.
#include <cstdint>
#include <deque>
#include <expected>
#include <string>
#include <vector>

#include "kq-net/coop_message.hpp"
#include "kq-net/transport.hpp"

namespace kq::net {

// A decoded message, or the text of the failure after which the reader stops.
using ReaderItem = std::expected<CoopMessage, std::string>;

class MessageReader {
 public:
  explicit MessageReader(Stream& stream) : stream_(stream) {}
  // Takes every byte the stream has now and appends each message completed, or one error text
  // after which the reader has stopped.
  void poll(std::deque<ReaderItem>& out);
  bool stopped() const { return stopped_; }

 private:
  Stream& stream_;
  std::vector<uint8_t> buf_;  // the frame read so far: its length, then its body
  size_t need_ = 2;
  bool in_body_ = false;
  bool stopped_ = false;
};

// Writes one frame whole, waiting on the runtime while flow control holds it back, until the
// deadline. The text of the write error, or of the deadline passing.
std::expected<void, std::string> send_framed_message(NetRuntime& rt, Stream& stream,
                                                     const CoopMessage& m, Nanos deadline);

// Reads one framed message with the reader's texts, waiting on the runtime until the deadline.
// None when the deadline passed first. What the reader took past that message stays in `items`
// and in the reader, for whoever reads on.
std::optional<ReaderItem> read_one_message(NetRuntime& rt, MessageReader& reader,
                                           std::deque<ReaderItem>& items, Nanos deadline);

}  // namespace kq::net
