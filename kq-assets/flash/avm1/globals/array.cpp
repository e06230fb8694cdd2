// The Array constructor and the methods of Array.prototype.
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/avm1/members.hpp"

namespace kq::assets::flash::avm1 {

namespace {

std::vector<ScriptValue> elements_of(const ScriptValue& self) {
  if (self.is_object() && self.as_object()->kind == ObjectKind::Array) return self.as_object()->elements;
  return {};
}

void store(const ScriptValue& self, std::vector<ScriptValue> elements) {
  if (self.is_object() && self.as_object()->kind == ObjectKind::Array)
    self.as_object()->elements = std::move(elements);
}

bool is_array(const ScriptValue& self) {
  return self.is_object() && self.as_object()->kind == ObjectKind::Array;
}

ScriptValue array_construct(Interpreter& in, Player&, const ScriptValue&, Args args) {
  if (args.size() == 1 && args[0].is_number()) {
    ScriptValue a = new_array(in, {});
    double n = args[0].as_number();
    uint32_t length = n > 0 ? count_of(n) : 0;
    // Past the cap the array stays empty and a line says why.
    set_array_length(in, *a.as_object(), length);
    return a;
  }
  return new_array(in, std::vector<ScriptValue>(args.begin(), args.end()));
}

ScriptValue array_push(Interpreter& in, Player&, const ScriptValue& self, Args args) {
  if (!is_array(self)) return ScriptValue(static_cast<double>(args.size()));
  std::vector<ScriptValue> e = elements_of(self);
  if (e.size() + args.size() > kMaxArrayLength) {
    set_array_length(in, *self.as_object(), e.size() + args.size());
    return ScriptValue(static_cast<double>(e.size()));
  }
  e.insert(e.end(), args.begin(), args.end());
  double n = static_cast<double>(e.size());
  store(self, std::move(e));
  return ScriptValue(n);
}

ScriptValue array_pop(Interpreter&, Player&, const ScriptValue& self, Args) {
  std::vector<ScriptValue> e = elements_of(self);
  if (e.empty()) return {};
  ScriptValue v = std::move(e.back());
  e.pop_back();
  store(self, std::move(e));
  return v;
}

ScriptValue array_shift(Interpreter&, Player&, const ScriptValue& self, Args) {
  std::vector<ScriptValue> e = elements_of(self);
  if (e.empty()) return {};
  ScriptValue v = std::move(e.front());
  e.erase(e.begin());
  store(self, std::move(e));
  return v;
}

ScriptValue array_join(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  std::vector<ScriptValue> e = elements_of(self);
  std::string sep = args.empty() || args[0].is_undefined() ? "," : *value_to_string(in, p, args[0]);
  std::string out;
  for (size_t i = 0; i < e.size(); ++i) {
    if (i) out += sep;
    out += *value_to_string(in, p, e[i]);
  }
  return ScriptValue::text(std::move(out));
}

ScriptValue array_to_string(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  return ScriptValue(value_to_string(in, p, self));
}

ScriptValue array_reverse(Interpreter&, Player&, const ScriptValue& self, Args) {
  std::vector<ScriptValue> e = elements_of(self);
  std::reverse(e.begin(), e.end());
  store(self, std::move(e));
  return self;
}

ScriptValue array_unshift(Interpreter& in, Player&, const ScriptValue& self, Args args) {
  if (!is_array(self)) return ScriptValue(static_cast<double>(args.size()));
  std::vector<ScriptValue> e = elements_of(self);
  if (e.size() + args.size() > kMaxArrayLength) {
    set_array_length(in, *self.as_object(), e.size() + args.size());
    return ScriptValue(static_cast<double>(e.size()));
  }
  e.insert(e.begin(), args.begin(), args.end());
  double n = static_cast<double>(e.size());
  store(self, std::move(e));
  return ScriptValue(n);
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Insertion sort, which keeps equal elements in order; a compare function is called with the
// moving element first and its left neighbour second.
ScriptValue array_sort(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  std::vector<ScriptValue> e = elements_of(self);
  ScriptValue compare;
  ScriptValue options_value;
  if (arg(args, 0).is_object()) {
    compare = arg(args, 0);
    options_value = arg(args, 1);
  } else {
    options_value = arg(args, 0);
  }
  uint32_t options = count_of(value_to_number(in, p, options_value));
  bool case_insensitive = options & 1, descending = options & 2, numeric = options & 16;
  auto before = [&](const ScriptValue& x, const ScriptValue& y) {
    if (compare.is_object()) {
      ScriptValue pair[2] = {x, y};
      return value_to_number(in, p, call_script_function(in, p, compare, ScriptValue{}, pair)) < 0;
    }
    if (numeric) return value_to_number(in, p, x) < value_to_number(in, p, y);
    std::string a = *value_to_string(in, p, x), b = *value_to_string(in, p, y);
    if (case_insensitive) {
      a = lower_ascii(std::move(a));
      b = lower_ascii(std::move(b));
    }
    return a < b;
  };
  for (size_t i = 1; i < e.size(); ++i)
    for (size_t j = i; j > 0 && before(e[j], e[j - 1]); --j) std::swap(e[j], e[j - 1]);
  if (descending) std::reverse(e.begin(), e.end());
  store(self, std::move(e));
  return self;
}

constexpr LibraryEntry kArrayMethods[] = {
    {"push", array_push},         {"pop", array_pop},         {"shift", array_shift},
    {"unshift", array_unshift},   {"join", array_join},       {"toString", array_to_string},
    {"reverse", array_reverse},   {"sort", array_sort},
};

}  // namespace

void install_array_class(Interpreter& in) {
  install_natives(in, *in.array_prototype, kArrayMethods);
  ScriptValue ctor = new_native_function(in, NativeFunction{"Array", array_construct});
  object_set_property(*ctor.as_object(), "prototype", ScriptValue(in.array_prototype));
  object_set_property(*in.array_prototype, "constructor", ctor);
  object_set_property(*in.global, "Array", std::move(ctor));
}

}  // namespace kq::assets::flash::avm1
