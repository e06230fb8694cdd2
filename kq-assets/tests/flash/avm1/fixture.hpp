#pragma once
// A player on a one-frame movie with an interpreter beside it; blocks run on the root clip and
// the test reads the trace lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kq-assets/flash/avm1/interpreter.hpp"
#include "kq-assets/testing/flash/action_asm.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace avm1_test {

namespace fl = kq::assets::flash;
namespace av = kq::assets::flash::avm1;
namespace tw = kq::assets::testing::flash;

struct Rig {
  explicit Rig(std::vector<tw::Bytes> tags = {}, uint16_t frames = 1) {
    tw::MovieSpec spec;
    spec.tags = std::move(tags);
    spec.frame_count = frames;
    auto file = fl::read_swf_header(tw::build_movie(spec));
    movie = fl::load_movie(std::move(*file));
    player = fl::new_player(movie);
    player.actions.clear();
    in = av::new_interpreter();
  }
  // Runs the records (an End is appended) on `clip` and gives the lines written.
  std::vector<std::string> run(const std::vector<tw::Bytes>& records, uint32_t clip = 0) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(tw::action_block(records));
    // Each run is a stretch of host work of its own, as a frame is.
    av::begin_host_stretch(*in);
    av::run_clip_actions(*in, player, clip, bytes);
    return take();
  }
  std::vector<std::string> take() { return std::exchange(in->messages, {}); }

  fl::MovieHandle movie;
  fl::Player player;
  std::unique_ptr<av::Interpreter> in;
};

// Statement helpers.
inline tw::Bytes set_var(const std::string& name, tw::PushItem v) {
  return tw::seq({tw::push({name, v}), tw::op(0x1D)});
}
inline tw::Bytes get_var(const std::string& name) {
  return tw::seq({tw::push({name}), tw::op(0x1C)});
}
inline tw::Bytes trace_top() { return tw::op(0x26); }

// A table row: a block run on a fresh rig and the lines it must write. Lines are traces
// ("trace: " is put in front) unless `plain` says a line is written as it stands.
struct Row {
  const char* what;
  std::vector<tw::Bytes> code;
  std::vector<std::string> want;
};

template <class MakeRig>
void run_rows(const std::vector<Row>& rows, MakeRig make_rig,
              bool (*plain)(const std::string&) = nullptr) {
  for (const Row& row : rows) {
    Rig r = make_rig();
    std::vector<std::string> want;
    for (const std::string& w : row.want) want.push_back(plain && plain(w) ? w : "trace: " + w);
    EXPECT_EQ(r.run(row.code), want) << row.what;
  }
}
inline void run_rows(const std::vector<Row>& rows) {
  run_rows(rows, [] { return Rig(); });
}

}  // namespace avm1_test
