/*
 * Encodes script actions as byte strings that tests join into blocks. Each encoder gathers its
 * operands low byte first and hands them to `action`, which puts the code and the payload length
 * in front. Function definitions are the exception in shape: their body follows the record and is
 * not part of its length. Nothing here ends a block, so the joined records still need the End byte
 * that `action_block` appends.
 */
#include "kq-assets/testing/flash/action_asm.hpp"

#include <cstring>

namespace kq::assets::testing::flash {

namespace {
void u16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void u32(Bytes& b, uint32_t v) {
  u16(b, static_cast<uint16_t>(v));
  u16(b, static_cast<uint16_t>(v >> 16));
}
void cstr(Bytes& b, std::string_view s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
}  // namespace

// Every item is a type byte followed by its value, all in one record and in list order, so the
// last item ends on top of the stack.
Bytes push(const std::vector<PushItem>& items) {
  Bytes p;
  for (const PushItem& item : items) {
    if (auto* s = std::get_if<std::string>(&item)) {
      p.push_back(0);
      cstr(p, *s);
    } else if (auto* d = std::get_if<double>(&item)) {
      uint64_t bits;
      std::memcpy(&bits, d, 8);
      p.push_back(6);
      // The high half of a double goes first, though each half is itself low byte first: 1.0
      // becomes 00 00 F0 3F 00 00 00 00.
      u32(p, static_cast<uint32_t>(bits >> 32));
      u32(p, static_cast<uint32_t>(bits));
    } else if (auto* i = std::get_if<int32_t>(&item)) {
      p.push_back(7);
      u32(p, static_cast<uint32_t>(*i));
    } else if (auto* b = std::get_if<bool>(&item)) {
      p.push_back(5);
      p.push_back(*b ? 1 : 0);
    } else if (std::holds_alternative<PushNull>(item)) {
      p.push_back(2);
    } else if (std::holds_alternative<PushUndefined>(item)) {
      p.push_back(3);
    } else if (auto* r = std::get_if<PushRegister>(&item)) {
      p.push_back(4);
      p.push_back(r->n);
    } else if (auto* c = std::get_if<PushConstant>(&item)) {
      p.push_back(9);
      u16(p, c->index);
    }
  }
  return action(0x96, p);
}

Bytes op(uint8_t code) { return action(code); }

// The offset counts from the end of this 5-byte record, so 0 falls through to the next action and
// -5 jumps back to the jump itself.
Bytes jump(int16_t offset) {
  Bytes p;
  u16(p, static_cast<uint16_t>(offset));
  return action(0x99, p);
}

Bytes if_true(int16_t offset) {
  Bytes p;
  u16(p, static_cast<uint16_t>(offset));
  return action(0x9D, p);
}

// The action leaves the stored value on the stack, so a script that is done with it needs a pop
// afterwards.
Bytes store_register(uint8_t n) { return action(0x87, {n}); }

Bytes constant_pool(const std::vector<std::string>& strings) {
  Bytes p;
  u16(p, static_cast<uint16_t>(strings.size()));
  for (const auto& s : strings) cstr(p, s);
  return action(0x88, p);
}

Bytes define_function(std::string_view name, const std::vector<std::string>& params,
                      const Bytes& body) {
  Bytes p;
  cstr(p, name);
  u16(p, static_cast<uint16_t>(params.size()));
  for (const auto& s : params) cstr(p, s);
  // The body size closes the payload, and the body lies outside the record length. For name "f",
  // no parameters and a 3-byte body, the payload is 2 + 2 + 2 = 6 bytes and the whole result 3 + 6
  // + 3 = 12.
  u16(p, static_cast<uint16_t>(body.size()));
  Bytes out = action(0x9B, p);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes define_function2(std::string_view name, uint8_t register_count, uint16_t flags,
                       const std::vector<Function2Param>& params, const Bytes& body) {
  Bytes p;
  cstr(p, name);
  u16(p, static_cast<uint16_t>(params.size()));
  p.push_back(register_count);
  u16(p, flags);
  for (const auto& prm : params) {
    // Register 0 means the argument is passed as a named variable instead of in a register.
    p.push_back(prm.reg);
    cstr(p, prm.name);
  }
  u16(p, static_cast<uint16_t>(body.size()));
  Bytes out = action(0x8E, p);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes seq(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes trace_of(const std::vector<PushItem>& items) { return seq({push(items), op(0x26)}); }

Bytes get_url(std::string_view url, std::string_view target) {
  Bytes p(url.begin(), url.end());
  p.push_back(0);
  p.insert(p.end(), target.begin(), target.end());
  p.push_back(0);
  return action(0x83, p);
}

}  // namespace kq::assets::testing::flash
