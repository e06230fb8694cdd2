/*
 * Turns an AssetError into text in three ways: a message for people, a structured debug form, and
 * a list of messages that goes on to the causes. Each visits the variant with lambdas merged by
 * Overload. display_fmt and debug_fmt name every alternative, so adding one to the variant stops
 * them compiling, while error_chain has a catch-all and would accept it with its top message
 * alone.
 */
#include "kq-engine/asset/asset_error.hpp"

#include "kq-core/utf8.hpp"

namespace kq::engine {
namespace {

// Inherits the call operator of each lambda and merges them into one overload set, so std::visit
// picks the lambda by the type of the alternative held.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

std::string path_text(const std::filesystem::path& p) { return kq::lossy_utf8(p.string()); }

// Appends to `out` and keeps what is already there. Hashes are padded to eight hex digits, so
// 0x1a2b prints as 00001a2b. Wad, Block and Backend add no prefix of their own.
void display_fmt(std::string& out, const AssetError& e) {
  std::visit(Overload{
                 [&](const AssetError::Io& v) { out += kq::format("{}: {}", path_text(v.path), v.source); },
                 [&](const AssetError::NotAnInstall& v) {
                   out += kq::format("{} does not look like a Harrowmark 2 install (no data\\vz.wad)", path_text(v.path));
                 },
                 [&](const AssetError::Wad& v) { out += kq::display(v.error); },
                 [&](const AssetError::Block& v) { out += kq::display(v.error); },
                 [&](const AssetError::Model& v) { out += kq::format("model {:08x}: {}", v.hash, v.source); },
                 [&](const AssetError::Texture& v) { out += kq::format("texture {:08x}: {}", v.hash, v.source); },
                 [&](const AssetError::Effect& v) { out += kq::format("effect {:08x}: {}", v.hash, v.source); },
                 [&](const AssetError::Terrain& v) { out += kq::format("terrain {:08x}: {}", v.hash, v.message); },
                 [&](const AssetError::Backend& v) { out += kq::display(v.error); },
                 [&](const AssetError::Missing& v) { out += kq::format("no {} with hash {:08x}", v.kind, v.hash); },
             },
             e.v);
}

void debug_fmt(DebugFormatter& f, const AssetError& e) {
  std::visit(Overload{
                 [&](const AssetError::Io& v) { f.record("Io").field("path", path_text(v.path)).field("source", v.source).finish(); },
                 [&](const AssetError::NotAnInstall& v) { f.tuple("NotAnInstall").field(path_text(v.path)).finish(); },
                 [&](const AssetError::Wad& v) { f.tuple("Wad").field(v.error).finish(); },
                 [&](const AssetError::Block& v) { f.tuple("Block").field(v.error).finish(); },
                 [&](const AssetError::Model& v) { f.record("Model").field("hash", v.hash).field("source", v.source).finish(); },
                 [&](const AssetError::Texture& v) {
                   f.record("Texture").field("hash", v.hash).field("source", v.source).finish();
                 },
                 [&](const AssetError::Effect& v) { f.record("Effect").field("hash", v.hash).field("source", v.source).finish(); },
                 [&](const AssetError::Terrain& v) {
                   f.record("Terrain").field("hash", v.hash).field("message", v.message).finish();
                 },
                 [&](const AssetError::Backend& v) { f.tuple("Backend").field(v.error).finish(); },
                 [&](const AssetError::Missing& v) {
                   f.record("Missing").field("kind", std::string_view(v.kind)).field("hash", v.hash).finish();
                 },
             },
             e.v);
}

// Model, Texture and Effect add the whole inner list, because their own message has a hash prefix
// and differs from the inner first one. Alternatives without a lambda here reach the catch-all,
// which as a template loses to an exact match, and add no causes.
void error_chain(std::vector<std::string>& out, const AssetError& e) {
  out.push_back(kq::display(e));
  std::visit(Overload{
                 [&](const AssetError::Io& v) { out.push_back(kq::display(v.source)); },
                 // The archive error stands for the whole variant: its causes follow.
                 [&](const AssetError::Wad& v) {
                   auto inner = kq::error_messages(v.error);
                   // A Wad displays as its inner error, so the inner first message is already in
                   // `out`: of A, B, C only B and C are added. The empty check keeps the start
                   // iterator from passing the end.
                   out.insert(out.end(), inner.begin() + (inner.empty() ? 0 : 1), inner.end());
                 },
                 [&](const AssetError::Model& v) {
                   auto inner = kq::error_messages(v.source);
                   out.insert(out.end(), inner.begin(), inner.end());
                 },
                 [&](const AssetError::Texture& v) {
                   auto inner = kq::error_messages(v.source);
                   out.insert(out.end(), inner.begin(), inner.end());
                 },
                 [&](const AssetError::Effect& v) {
                   auto inner = kq::error_messages(v.source);
                   out.insert(out.end(), inner.begin(), inner.end());
                 },
                 [](const auto&) {},
             },
             e.v);
}

}  // namespace kq::engine
