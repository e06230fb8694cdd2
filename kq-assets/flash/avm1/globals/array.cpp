// The Array constructor and the methods of Array.prototype.
#include <algorithm>
#include <cmath>

#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-core/numeric.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/avm1/members.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// Returns a copy, empty when `self` is no array. The methods change the copy and hand it to store,
// so script code that runs in between cannot invalidate their iterators. Whatever that code does
// to the array is overwritten by the store.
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

}  // namespace

ScriptValue array_construct(Interpreter& in, Player&, const ScriptValue&, Args args) {
  // A single number is a length, so 3 makes three elements, 2.9 makes two, and NaN or a negative
  // number makes none. A single value of another type becomes the only element.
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

namespace {

// Answers the new length. On a value that is not an array nothing is stored and the answer is just
// the number of arguments.
ScriptValue array_push(Interpreter& in, Player&, const ScriptValue& self, Args args) {
  if (!is_array(self)) return ScriptValue(static_cast<double>(args.size()));
  std::vector<ScriptValue> e = elements_of(self);
  // The excessive length is passed to set_array_length for its refusal and message line. Nothing
  // is appended, not even the part that would fit, and the old length is the answer.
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
  // An empty array, or a value that is no array, gives undefined and stores nothing.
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
  // An undefined separator counts as a missing one and gives the comma.
  std::string sep = args.empty() || args[0].is_undefined() ? "," : *value_to_string(in, p, args[0]);
  std::string out;
  for (size_t i = 0; i < e.size(); ++i) {
    std::string piece = i ? sep : std::string();
    // Undefined and null add only their separator. Separator and element form one piece, so a join
    // that hits the length limit stops after a complete element.
    if (!e[i].is_undefined() && !e[i].is_null()) piece += *value_to_string(in, p, e[i]);
    if (!append_text(in, out, piece)) break;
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
  // The same array is returned, changed in place, not a copy.
  return self;
}

ScriptValue array_unshift(Interpreter& in, Player&, const ScriptValue& self, Args args) {
  if (!is_array(self)) return ScriptValue(static_cast<double>(args.size()));
  std::vector<ScriptValue> e = elements_of(self);
  if (e.size() + args.size() > kMaxArrayLength) {
    set_array_length(in, *self.as_object(), e.size() + args.size());
    return ScriptValue(static_cast<double>(e.size()));
  }
  // The arguments go in as one block and keep their order: unshift(1, 2) on an array of 3 gives 1,
  // 2, 3.
  e.insert(e.begin(), args.begin(), args.end());
  double n = static_cast<double>(e.size());
  store(self, std::move(e));
  return ScriptValue(n);
}

std::string lower_ascii(std::string s) { return map_case(s, false); }

// Maps a script index to a position from 0 to n, counting negative ones from the end. With n = 5,
// -2 gives 3, -9 gives 0, 7 gives 5, and NaN gives 0.
size_t relative_index(double x, size_t n) {
  if (std::isnan(x)) return 0;
  double t = std::trunc(x);
  if (t < 0) return t + static_cast<double>(n) < 0 ? 0 : static_cast<size_t>(t + static_cast<double>(n));
  return t > static_cast<double>(n) ? n : static_cast<size_t>(t);
}

// Cuts `count` elements at `start`, puts the arguments from the third on in their place and
// returns those cut. On a, b, c, d, e the call splice(-2, 1, x) has start 3 and count 1, returns d
// and leaves a, b, c, x, e.
ScriptValue array_splice(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  if (!is_array(self)) return new_array(in, {});
  std::vector<ScriptValue> e = elements_of(self);
  size_t n = e.size();
  size_t start = args.empty() || args[0].is_undefined() ? 0 : relative_index(value_to_number(in, p, args[0]), n);
  // With one argument everything from `start` on is removed. A given count is held to n - start,
  // which keeps the iterators below inside the copy; a negative count becomes 0.
  size_t count = args.empty() ? n : args.size() == 1 ? n - start
                                                     : std::min<size_t>(count_of(value_to_number(in, p, args[1])), n - start);
  size_t items = args.size() > 2 ? args.size() - 2 : 0;
  // The final length is checked before anything is cut, so a refused splice stores nothing and
  // returns an empty array.
  if (n - count + items > kMaxArrayLength) {
    set_array_length(in, *self.as_object(), n - count + items);
    return new_array(in, {});
  }
  std::vector<ScriptValue> removed(e.begin() + static_cast<ptrdiff_t>(start),
                                   e.begin() + static_cast<ptrdiff_t>(start + count));
  e.erase(e.begin() + static_cast<ptrdiff_t>(start), e.begin() + static_cast<ptrdiff_t>(start + count));
  if (items) e.insert(e.begin() + static_cast<ptrdiff_t>(start), args.begin() + 2, args.end());
  store(self, std::move(e));
  return new_array(in, std::move(removed));
}

ScriptValue array_slice(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  std::vector<ScriptValue> e = elements_of(self);
  size_t n = e.size();
  size_t s = args.empty() || args[0].is_undefined() ? 0 : relative_index(value_to_number(in, p, args[0]), n);
  size_t end = n;
  if (args.size() >= 2 && !args[1].is_undefined()) {
    double y = value_to_number(in, p, args[1]);
    // An end that is not a number gives an empty array, while a missing or undefined end means the
    // whole rest.
    if (std::isnan(y)) return new_array(in, {});
    end = relative_index(y, n);
  }
  // Also covers a start beyond the end, which would make an invalid iterator range below.
  if (end <= s) return new_array(in, {});
  return new_array(in, std::vector<ScriptValue>(e.begin() + static_cast<ptrdiff_t>(s),
                                                e.begin() + static_cast<ptrdiff_t>(end)));
}

// Builds a new array and leaves `self` as it is. Array arguments are opened one level only: 1
// joined with the array 2, [3] and the value 4 gives 1, 2, [3], 4.
ScriptValue array_concat(Interpreter& in, Player&, const ScriptValue& self, Args args) {
  std::vector<ScriptValue> e = elements_of(self);
  for (const ScriptValue& a : args) {
    if (is_array(a)) {
      const auto& more = a.as_object()->elements;
      if (e.size() + more.size() > kMaxArrayLength) {
        // set_array_length needs an object to refuse the length on. A throwaway one keeps both
        // `self` and the argument out of it.
        ScriptObject scratch;
        set_array_length(in, scratch, e.size() + more.size());
        return new_array(in, {});
      }
      e.insert(e.end(), more.begin(), more.end());
    } else {
      e.push_back(a);
    }
  }
  return new_array(in, std::move(e));
}

// Sorts by one member of each element. Flag 1 ignores case, 2 reverses, 16 compares as numbers.
ScriptValue array_sort_on(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  std::vector<ScriptValue> e = elements_of(self);
  std::string field = *value_to_string(in, p, arg(args, 0));
  uint32_t flags = args.size() >= 2 ? count_of(value_to_number(in, p, args[1])) : 0;
  struct Keyed {
    ScriptValue v;
    double number;
    std::string text;
  };
  // All members are read before any is converted, since a conversion can run script code that
  // changes the elements. keys[i] belongs to e[i].
  std::vector<ScriptValue> keys;
  for (const ScriptValue& v : e) keys.push_back(value_get_member(in, p, v, field));
  std::vector<Keyed> items;
  for (size_t i = 0; i < e.size(); ++i) {
    double n = value_to_number(in, p, keys[i]);
    std::string t = *value_to_string(in, p, keys[i]);
    if (flags & 1) t = map_case(t, false);
    items.push_back({e[i], n, std::move(t)});
  }
  std::stable_sort(items.begin(), items.end(), [&](const Keyed& a, const Keyed& b) {
    // A total order gives NaN a fixed place. Plain < would break the ordering std::stable_sort
    // requires.
    if (flags & 16) return kq::total_cmp(a.number, b.number) < 0;
    return a.text < b.text;
  });
  // Reversing after the stable sort also turns equal elements round: A and B with equal keys come
  // out as B, A.
  if (flags & 2) std::reverse(items.begin(), items.end());
  std::vector<ScriptValue> out;
  for (Keyed& k : items) out.push_back(std::move(k.v));
  store(self, std::move(out));
  return self;
}

// Sorting primitives without a compare function runs no script code, so the keys are taken
// once and sorted stably: the result is the insertion sort's, without its quadratic time on a
// large array. Under the numeric flag a NaN is never less nor greater, so the insertion sort
// never moves an element across one: the runs between NaNs are sorted on their own.
void sort_primitives(Interpreter& in, Player& p, std::vector<ScriptValue>& e, bool numeric,
                     bool case_insensitive) {
  struct Keyed {
    double number = 0;
    std::string text;
    ScriptValue v;
  };
  std::vector<Keyed> items;
  items.reserve(e.size());
  for (ScriptValue& v : e) {
    Keyed k;
    if (numeric) {
      // The key is taken before the value is moved out of `e` below.
      k.number = value_to_number(in, p, v);
    } else {
      k.text = *value_to_string(in, p, v);
      if (case_insensitive) k.text = lower_ascii(std::move(k.text));
    }
    k.v = std::move(v);
    items.push_back(std::move(k));
  }
  auto less = [&](const Keyed& a, const Keyed& b) {
    // Texts compare byte by byte, so "10" comes before "9" and upper case before lower case.
    return numeric ? a.number < b.number : a.text < b.text;
  };
  auto run = items.begin();
  for (auto it = items.begin();; ++it) {
    // A NaN closes the current run and keeps its place. Sorting 3, 1, "x", 2, 0 by number gives 1,
    // 3, "x", 0, 2.
    bool barrier = it != items.end() && numeric && std::isnan(it->number);
    if (it == items.end() || barrier) {
      std::stable_sort(run, it, less);
      // The end of the list is tested after the sort, so the last run is sorted too and `it` never
      // moves past the end.
      if (it == items.end()) break;
      run = it + 1;
    }
  }
  for (size_t i = 0; i < e.size(); ++i) e[i] = std::move(items[i].v);
}

// Insertion sort, which keeps equal elements in order; a compare function is called with the
// moving element first and its left neighbour second.
ScriptValue array_sort(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  std::vector<ScriptValue> e = elements_of(self);
  ScriptValue compare;
  ScriptValue options_value;
  // Any object in first place is taken as the compare function and the options come second.
  // Otherwise the first argument is the options, as in sort(16).
  if (arg(args, 0).is_object()) {
    compare = arg(args, 0);
    options_value = arg(args, 1);
  } else {
    options_value = arg(args, 0);
  }
  // Undefined options turn into NaN and then 0, which sets no flag. 18 is 16 + 2: by number,
  // descending.
  uint32_t options = count_of(value_to_number(in, p, options_value));
  bool case_insensitive = options & 1, descending = options & 2, numeric = options & 16;
  // A single object among the elements rules out the fast sort, because converting it may run
  // script code at every comparison.
  bool primitives =
      std::none_of(e.begin(), e.end(), [](const ScriptValue& v) { return v.is_object(); });
  if (!compare.is_object() && primitives) {
    sort_primitives(in, p, e, numeric, case_insensitive);
  } else {
    auto before = [&](const ScriptValue& x, const ScriptValue& y) {
      if (compare.is_object()) {
        // Once the budget is spent every script call gives undefined, which is never less: the
        // calls are left out rather than each writing its line (natives run no actions).
        if (in.action_counter > in.action_budget && compare.as_object()->kind != ObjectKind::Native)
          return false;
        // A negative result means the moving element belongs before its neighbour. NaN, from a
        // function that returns nothing for instance, is not below 0 and leaves the pair alone.
        ScriptValue pair[2] = {x, y};
        return value_to_number(in, p, call_script_function(in, p, compare, ScriptValue{}, pair)) <
               0;
      }
      if (numeric) return value_to_number(in, p, x) < value_to_number(in, p, y);
      std::string a = *value_to_string(in, p, x), b = *value_to_string(in, p, y);
      if (case_insensitive) {
        a = lower_ascii(std::move(a));
        b = lower_ascii(std::move(b));
      }
      return a < b;
    };
    // Only neighbours inside the copy are touched, so a compare function that contradicts itself
    // gives an odd order but no access out of range, which std::sort would not promise.
    for (size_t i = 1; i < e.size(); ++i)
      for (size_t j = i; j > 0 && before(e[j], e[j - 1]); --j) std::swap(e[j], e[j - 1]);
  }
  // Applies after a compare function as well, so equal elements end up in the reverse of their
  // first order.
  if (descending) std::reverse(e.begin(), e.end());
  store(self, std::move(e));
  return self;
}

// The names scripts call and the natives behind them. A new method needs a row here to be
// reachable from Array.prototype.
constexpr LibraryEntry kArrayMethods[] = {
    {"push", array_push},     {"pop", array_pop},       {"shift", array_shift},
    {"unshift", array_unshift}, {"splice", array_splice}, {"slice", array_slice},
    {"concat", array_concat}, {"join", array_join},     {"toString", array_to_string},
    {"reverse", array_reverse}, {"sort", array_sort},   {"sortOn", array_sort_on},
};

}  // namespace

// in.array_prototype is dereferenced here, so it must have been created before this call.
void install_array_prototype(Interpreter& in) {
  install_natives(in, *in.array_prototype, kArrayMethods);
}

}  // namespace kq::assets::flash::avm1
