/*
 * Checks that the HUD text hook expands a text through the shared GUI state when it can borrow
 * that state, and hands the text back unchanged when it cannot.
 */
#include <gtest/gtest.h>

#include <map>

#include "kq-alpha/gamehud/hud_text_hook.hpp"

namespace kq::alpha {
namespace {

struct FakeGuiState {
  std::map<std::string, std::string> strings;
};

TEST(HudTextHook, ExpandsUnlessTheStateIsBeingChanged) {
  // The cell allows at most 2 shared borrows, so two held by the test leave none for the hook.
  auto state = std::make_shared<BorrowCell<FakeGuiState>>(FakeGuiState{{{"[A]", "Alpha"}}}, 2);
  auto hook = make_hud_text_hook<FakeGuiState>(state, [](const FakeGuiState& s, std::string_view t) {
    auto it = s.strings.find(std::string(t));
    return it == s.strings.end() ? "?" + std::string(t) : it->second;
  });
  EXPECT_EQ(hook("[A]"), "Alpha");
  EXPECT_EQ(state->shared_count(), 0u);
  ASSERT_TRUE(state->try_borrow_exclusive());
  EXPECT_EQ(hook("[A]"), "[A]");
  EXPECT_EQ(hook(""), "");
  state->release_exclusive();
  ASSERT_TRUE(state->try_borrow_shared());
  EXPECT_EQ(hook("[A]"), "Alpha");  // another reader is fine
  ASSERT_TRUE(state->try_borrow_shared());
  EXPECT_EQ(hook("[A]"), "[A]");  // at the borrow maximum
  // The hook keeps the state alive.
  std::weak_ptr<BorrowCell<FakeGuiState>> weak = state;
  state->release_shared();
  state->release_shared();
  // Drops the test's own pointer, so only the hook's copy can still hold the state.
  state.reset();
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(hook("[B]"), "?[B]");
}

}  // namespace
}  // namespace kq::alpha
