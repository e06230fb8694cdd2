#pragma once
// The executable's general error value: a message with the chain of causes below it.
// Readers keep their own error enumerations (a variant per fault, each with its display
// text); `Error::from` turns one into this chain at the boundary where context is added.
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kq-core/text.hpp"

namespace kq {

class Error {
 public:
  static Error msg(std::string message) {
    Error e;
    e.chain_.push_back(std::move(message));
    return e;
  }
  // The error's messages: its display form, then each cause's.
  template <class E>
  static Error from(const E& e) {
    Error out;
    out.chain_ = error_messages(e);
    return out;
  }

  // Wraps this error as the cause of a new message.
  Error context(std::string ctx) const& {
    Error e = *this;
    e.chain_.insert(e.chain_.begin(), std::move(ctx));
    return e;
  }
  Error context(std::string ctx) && {
    chain_.insert(chain_.begin(), std::move(ctx));
    return std::move(*this);
  }

  const std::string& message() const { return chain_.front(); }
  std::span<const std::string> causes() const {
    return std::span<const std::string>(chain_).subspan(1);
  }
  const std::vector<std::string>& chain() const { return chain_; }

  // The message, and for an error with causes an empty line, "Caused by:" and the causes
  // indented by four blanks, numbered from 0 when there are several.
  std::string report() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Error() = default;
  std::vector<std::string> chain_;
};

inline void display_fmt(std::string& out, const Error& e) { out += e.message(); }
inline void error_chain(std::vector<std::string>& out, const Error& e) {
  out.insert(out.end(), e.chain().begin(), e.chain().end());
}
inline void debug_fmt(DebugFormatter& f, const Error& e) { f.write(e.report()); }

template <class T>
using Result = std::expected<T, Error>;

// Adds a context to a failed result, for the executable's own code:
//   KQ_TRY-free form: return with_context(read(...), "reading settings");
template <class T, class E>
Result<T> with_context(std::expected<T, E> r, std::string ctx) {
  if (r) return std::move(*r);
  return std::unexpected(Error::from(r.error()).context(std::move(ctx)));
}

// What the program prints when a run ends with an error: "Error: " and the report.
std::string error_report(const Error& e);

}  // namespace kq
