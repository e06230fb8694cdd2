#pragma once
// The system's text forms, implemented once: every log line and message goes through these.
//
// `kq::format(pattern, args...)` takes the placeholders `{}` (display), `{:?}` (debug),
// `{:#?}` (debug, one field per line), `{:x?}` (debug with integers in hex), `{:#}` (an error
// followed by its chain of causes joined by ": "), and for numbers the usual `{:08x}`, `{:#x}`,
// `{:02}`, `{:.N}` and `{:+.N}`. A list of floats at `{:.N}` prints "[x, y, z]".
//
// A type takes part by declaring, next to itself (found by argument-dependent lookup):
//   void debug_fmt(kq::DebugFormatter& f, const T& v);    // its debug form
//   void display_fmt(std::string& out, const T& v);       // its display form
//   void error_chain(std::vector<std::string>& out, const T& v);  // optional: its message
//       followed by its causes' messages (the default is the display form alone)
#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "kq-core/float_text.hpp"
#include "kq-core/utf8.hpp"

namespace kq {

class DebugFormatter;

namespace detail {
[[noreturn]] void no_display_form();
[[noreturn]] void no_debug_form();
// The leaves of a debug form under a width, fill, sign or precision ("{:08x?}", "{:.2?}").
std::string debug_hex(std::string_view spec, bool alternate, unsigned long long v);
std::string debug_float(std::string_view spec, double v, bool is_f32);
std::string format_integer(std::string_view spec, long long v);
std::string format_unsigned(std::string_view spec, unsigned long long v);
std::string apply_width(std::string_view spec, std::string text);
}  // namespace detail

// The debug form of a string: quoted, with backslash escapes for quotes, backslashes and
// control characters.
std::string quote_string(std::string_view s);
std::string quote_char(char32_t c);

template <class T>
concept HasDebug = requires(DebugFormatter& f, const T& v) { debug_fmt(f, v); };
template <class T>
concept HasDisplay = requires(std::string& out, const T& v) { display_fmt(out, v); };
template <class T>
concept HasErrorChain =
    requires(std::vector<std::string>& out, const T& v) { error_chain(out, v); };

template <class T>
concept StringLike = std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept Sequence = !StringLike<T> && requires(const T& v) {
  std::begin(v);
  std::end(v);
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};

// Writes debug forms. The pretty (alternate) form puts one field per line, indented by four
// blanks for each level, with a comma after every field.
class DebugFormatter {
 public:
  explicit DebugFormatter(std::string& out, bool pretty = false, bool hex = false, int depth = 0)
      : out_(out), pretty_(pretty), hex_(hex), depth_(depth) {}

  bool pretty() const { return pretty_; }
  bool hex() const { return hex_; }
  // Width, fill, sign and precision that numbers and flags take, each on its own, as in
  // "{:08x?}" of `Some(5)` giving "Some(00000005)". Names, strings and brackets take none.
  void set_leaf_spec(std::string_view spec) { leaf_ = spec; }
  std::string_view leaf_spec() const { return leaf_; }
  void write(std::string_view s) { out_ += s; }
  void unit(std::string_view name) { out_ += name; }

  template <class T>
  void value(const T& v);

  // `Name { a: 1, b: 2 }`
  class Record {
   public:
    Record(DebugFormatter& f, std::string_view name) : f_(f) { f_.write(name); }
    template <class T>
    Record& field(std::string_view name, const T& v) {
      open();
      f_.write(name);
      f_.write(": ");
      f_.nested().value(v);
      close_item();
      return *this;
    }
    void finish() {
      if (!any_) return;
      f_.write(f_.pretty_ ? "" : " ");
      if (f_.pretty_) f_.indent(f_.depth_);
      f_.write("}");
    }

   private:
    void open() {
      if (!any_) f_.write(f_.pretty_ ? " {\n" : " { ");
      else if (!f_.pretty_) f_.write(", ");
      if (f_.pretty_) f_.indent(f_.depth_ + 1);
      any_ = true;
    }
    void close_item() {
      if (f_.pretty_) f_.write(",\n");
    }
    DebugFormatter& f_;
    bool any_ = false;
  };

  // `Name(x, y)`, and with an empty name a plain tuple `(x, y)`.
  class Tuple {
   public:
    Tuple(DebugFormatter& f, std::string_view name) : f_(f) { f_.write(name); }
    template <class T>
    Tuple& field(const T& v) {
      if (count_ == 0) f_.write(f_.pretty_ ? "(\n" : "(");
      else if (!f_.pretty_) f_.write(", ");
      if (f_.pretty_) f_.indent(f_.depth_ + 1);
      f_.nested().value(v);
      if (f_.pretty_) f_.write(",\n");
      ++count_;
      return *this;
    }
    void finish(bool empty_parens = false) {
      if (count_ == 0) {
        if (empty_parens) f_.write("()");
        return;
      }
      if (f_.pretty_) f_.indent(f_.depth_);
      f_.write(")");
    }

   private:
    DebugFormatter& f_;
    int count_ = 0;
  };

  // `[a, b]`, or with `open`/`close` "{" and "}" for maps.
  class List {
   public:
    List(DebugFormatter& f, char open = '[', char close = ']') : f_(f), close_(close) {
      f_.out_.push_back(open);
    }
    template <class T>
    List& entry(const T& v) {
      begin_item();
      f_.nested().value(v);
      end_item();
      return *this;
    }
    template <class K, class V>
    List& entry(const K& k, const V& v) {
      begin_item();
      f_.nested().value(k);
      f_.write(": ");
      f_.nested().value(v);
      end_item();
      return *this;
    }
    void finish() {
      if (any_ && f_.pretty_) f_.indent(f_.depth_);
      f_.out_.push_back(close_);
    }

   private:
    void begin_item() {
      if (f_.pretty_) {
        if (!any_) f_.write("\n");
        f_.indent(f_.depth_ + 1);
      } else if (any_) {
        f_.write(", ");
      }
      any_ = true;
    }
    void end_item() {
      if (f_.pretty_) f_.write(",\n");
    }
    DebugFormatter& f_;
    char close_;
    bool any_ = false;
  };

  Record record(std::string_view name) { return Record(*this, name); }
  Tuple tuple(std::string_view name) { return Tuple(*this, name); }
  List list() { return List(*this); }

 private:
  DebugFormatter nested() {
    DebugFormatter f(out_, pretty_, hex_, depth_ + 1);
    f.leaf_ = leaf_;
    return f;
  }
  void indent(int depth) { out_.append(static_cast<size_t>(depth) * 4, ' '); }

  std::string& out_;
  bool pretty_;
  bool hex_;
  int depth_;
  std::string_view leaf_;
};

template <class T>
void DebugFormatter::value(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (HasDebug<U>) {
    debug_fmt(*this, v);
  } else if constexpr (std::is_same_v<U, bool>) {
    out_ += leaf_.empty() ? std::string(v ? "true" : "false") : detail::apply_width(leaf_, v ? "true" : "false");
  } else if constexpr (std::is_same_v<U, char>) {
    out_ += quote_char(static_cast<char32_t>(static_cast<unsigned char>(v)));
  } else if constexpr (std::is_same_v<U, char32_t>) {
    out_ += quote_char(v);
  } else if constexpr (std::is_integral_v<U>) {
    if (hex_) {
      // Negative numbers print as their two's complement bits, as in the hex debug form; the
      // pretty form adds "0x".
      out_ += detail::debug_hex(leaf_, pretty_, static_cast<std::make_unsigned_t<U>>(v));
    } else if (leaf_.empty()) {
      out_ += fmt::format("{}", v);
    } else if constexpr (std::is_signed_v<U>) {
      out_ += detail::format_integer(leaf_, v);
    } else {
      out_ += detail::format_unsigned(leaf_, v);
    }
  } else if constexpr (std::is_floating_point_v<U>) {
    if (leaf_.empty()) out_ += float_debug(v);
    else out_ += detail::debug_float(leaf_, static_cast<double>(v), std::is_same_v<U, float>);
  } else if constexpr (StringLike<U>) {
    out_ += quote_string(std::string_view(v));
  } else if constexpr (IsOptional<U>::value) {
    if (v) tuple("Some").field(*v).finish();
    else out_ += "None";
  } else if constexpr (IsPair<U>::value) {
    tuple("").field(v.first).field(v.second).finish();
  } else if constexpr (IsMap<U>::value) {
    List l(*this, '{', '}');
    for (const auto& [k, val] : v) l.entry(k, val);
    l.finish();
  } else if constexpr (Sequence<U>) {
    auto l = list();
    for (const auto& e : v) l.entry(e);
    l.finish();
  } else if constexpr (HasDisplay<U> || HasErrorChain<U>) {
    // Reached only through a runtime pattern ("{:?}" on a display-only type).
    detail::no_debug_form();
  } else {
    static_assert(HasDebug<U>, "type without a debug form: declare debug_fmt beside it");
  }
}

template <class T>
std::string debug(const T& v, bool pretty = false) {
  std::string out;
  DebugFormatter f(out, pretty);
  f.value(v);
  return out;
}

template <class T>
std::string debug_pretty(const T& v) {
  return debug(v, true);
}

template <class T>
std::string display(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (HasDisplay<U>) {
    std::string out;
    display_fmt(out, v);
    return out;
  } else if constexpr (std::is_same_v<U, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_same_v<U, char>) {
    return std::string(1, v);
  } else if constexpr (std::is_same_v<U, char32_t>) {
    std::string out;
    append_utf8(out, v);
    return out;
  } else if constexpr (std::is_integral_v<U>) {
    return fmt::format("{}", v);
  } else if constexpr (std::is_floating_point_v<U>) {
    return float_display(v);
  } else if constexpr (StringLike<U>) {
    return std::string(std::string_view(v));
  } else {
    static_assert(HasDisplay<U>, "type without a display form: declare display_fmt beside it");
    return {};
  }
}

// The messages of an error and of its causes, outermost first.
template <class T>
std::vector<std::string> error_messages(const T& v) {
  std::vector<std::string> out;
  if constexpr (HasErrorChain<std::remove_cvref_t<T>>) {
    error_chain(out, v);
  } else {
    out.push_back(display(v));
  }
  return out;
}

// `{:#}`: the error's message and its causes' messages joined by ": ".
template <class T>
std::string display_chain(const T& v) {
  std::string out;
  for (const auto& m : error_messages(v)) {
    if (!out.empty()) out += ": ";
    out += m;
  }
  return out;
}

namespace detail {

// One argument of kq::format, formatted by the spec that follows its ":".
std::string format_integer(std::string_view spec, long long v);
std::string format_unsigned(std::string_view spec, unsigned long long v);
std::string format_float(std::string_view spec, double v, bool is_f32);
std::string apply_width(std::string_view spec, std::string text);

struct Spec {
  bool debug = false;
  bool alternate = false;
  bool hex = false;
  std::string rest;  // what remains for the number or the width
};
Spec parse_spec(std::string_view spec);

template <class T>
std::string format_one(std::string_view spec_text, const T& v) {
  using U = std::remove_cvref_t<T>;
  Spec spec = parse_spec(spec_text);
  if (spec.debug) {
    std::string out;
    DebugFormatter f(out, spec.alternate, spec.hex);
    f.set_leaf_spec(spec.rest);
    f.value(v);
    return out;
  }
  if constexpr (std::is_same_v<U, bool>) {
    return apply_width(spec_text, v ? "true" : "false");
  } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char32_t>) {
    return apply_width(spec_text, display(v));
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    // In hex, octal and binary a negative number prints its two's complement bits.
    if (!spec_text.empty() && std::string_view("xXbo").find(spec_text.back()) != std::string_view::npos)
      return format_unsigned(spec_text, static_cast<std::make_unsigned_t<U>>(v));
    return format_integer(spec_text, static_cast<long long>(v));
  } else if constexpr (std::is_integral_v<U>) {
    return format_unsigned(spec_text, static_cast<unsigned long long>(v));
  } else if constexpr (std::is_floating_point_v<U>) {
    return format_float(spec_text, static_cast<double>(v), std::is_same_v<U, float>);
  } else if constexpr (HasDisplay<U> || HasErrorChain<U>) {
    if (spec.alternate) return apply_width(spec.rest, display_chain(v));
    return apply_width(spec_text, display(v));
  } else if constexpr (StringLike<U>) {
    return apply_width(spec_text, std::string(std::string_view(v)));
  } else if constexpr (IsMap<U>::value) {
    no_display_form();
  } else if constexpr (Sequence<U>) {
    // A list printed element by element with the same spec: a position at {:.1} is "[x, y, z]".
    std::string out = "[";
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ", ";
      first = false;
      out += format_one(spec_text, e);
    }
    out += "]";
    return out;
  } else if constexpr (HasDebug<U> || IsOptional<U>::value || IsPair<U>::value) {
    // Reached only through a runtime pattern ("{}" on a value with only a debug form).
    no_display_form();
  } else {
    static_assert(HasDisplay<U>, "type without a display form: declare display_fmt beside it");
    return {};
  }
}

using Piece = std::string (*)(std::string_view, const void*);

template <class T>
std::string piece(std::string_view spec, const void* p) {
  return format_one(spec, *static_cast<const T*>(p));
}

struct ArgRef {
  const void* ptr;
  Piece fn;
};

std::string vformat(std::string_view pattern, std::span<const ArgRef> args);

}  // namespace detail

// Formats `pattern` with the system's text forms. A pattern that does not match its arguments
// is a programming error and stops the run.
template <class... A>
std::string format(std::string_view pattern, const A&... args) {
  std::array<detail::ArgRef, sizeof...(A)> refs{
      detail::ArgRef{static_cast<const void*>(&args), &detail::piece<A>}...};
  return detail::vformat(pattern, refs);
}

}  // namespace kq
