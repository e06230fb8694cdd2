/*
 * Builds a model's switch groups from the leaves below its STAM container, then answers which
 * nodes a state hides and how a node's space maps to model space. The reader takes leaves in
 * stored order, and the newest group and state are its context: NODE opens a group, STAT adds a
 * state to it, and CEXE acts on that state in the way the last CHDR selected. The queries pick one
 * state record per group by name hash and carry its effect down the node tree through the parent
 * links.
 */
#include "kq-assets/model/model_switches.hpp"

#include <algorithm>


namespace kq::assets {

namespace {

// These must stay compile-time constants because the reader uses them as case labels.
constexpr std::uint32_t T_SWIT = make_tag("SWIT"), T_NODE = make_tag("NODE"),
                        T_STAT = make_tag("STAT"), T_CHDR = make_tag("CHDR"),
                        T_CEXE = make_tag("CEXE");

// Command and state name hashes of the switch command lists.
constexpr std::uint32_t kEnter = 0x9DA97065;
constexpr std::uint32_t kShow = 0x9228E8A2, kHide = 0x07EAD185, kSetState = 0x9B31491A;
constexpr std::uint32_t kFirstPair = 0xE1142510, kSecondPair = 0x82D1E93C;
constexpr std::uint32_t kTarget = 0x3347914F, kNodeCommand = 0xC6E8AFA8, kNodeArg = 0xA530B827;
constexpr std::uint32_t kCollapse = 0xCFF8BCA4, kCollapseAnim = 0x036C9FB7;
// These two are names of states, not commands: a kSetState run inside one of them tells the group
// which record stands for state 0 or state 1.
constexpr std::uint32_t kStateZeroNamer = 0x0ACE072A, kStateOneNamer = 0x5D308F4F;
constexpr std::uint32_t kPlainValue = 0x687C78C5;

// Bytes after the last whole word are dropped, so a 10-byte payload gives two words and an empty
// one gives none.
std::vector<std::uint32_t> words(Bytes b) {
  std::vector<std::uint32_t> out(b.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = u32_at(b, 4 * i);
  return out;
}

// Node indices are u16: nodes past 65535 cannot be named.
std::optional<std::uint16_t> first_node(std::span<const ModelNode> nodes, std::uint32_t hash) {
  for (std::size_t i = 0; i < nodes.size() && i <= 0xFFFF; ++i) {
    if (nodes[i].name_hash == hash) return static_cast<std::uint16_t>(i);
  }
  return std::nullopt;
}

// Visits all nodes with the hash in ascending order, where first_node settles for the lowest
// index; show, hide and collapse commands use this one because names may repeat.
template <class F>
void each_node(std::span<const ModelNode> nodes, std::uint32_t hash, F&& f) {
  for (std::size_t i = 0; i < nodes.size() && i <= 0xFFFF; ++i) {
    if (nodes[i].name_hash == hash) f(static_cast<std::uint16_t>(i));
  }
}

template <class T>
bool contains(std::span<const T> list, T v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// One command with the arguments that were pushed before it, in stored order.
struct Command {
  std::uint32_t name;
  std::vector<std::uint32_t> args;
};

// Pairs (kind, value): kind 1 an argument, kind 2 a command taking the arguments since the
// last command; any other kind ends the list.
std::vector<Command> parse_commands(const std::vector<std::uint32_t>& w) {
  std::vector<Command> out;
  std::vector<std::uint32_t> args;
  // An odd word at the end has no partner and is ignored. The words 1, A, 1, B, 2, C give one
  // command C with arguments A and B.
  for (std::size_t p = 0; p + 1 < w.size(); p += 2) {
    if (w[p] == 1) {
      args.push_back(w[p + 1]);
    } else if (w[p] == 2) {
      out.push_back({w[p + 1], std::move(args)});
      // A moved-from vector has no specified content, so it is cleared before the next command
      // collects its arguments.
      args.clear();
    } else {
      break;
    }
  }
  // Arguments that no command followed are dropped with the local list.
  return out;
}

// Applies commands to the last state of the last group, so it depends on the NODE and STAT leaves
// read before it. Commands with too few arguments do nothing beyond adding their arguments to the
// node pairs.
void run_enter_list(ModelSwitches& sw, std::span<const ModelNode> nodes,
                    const std::vector<Command>& commands) {
  // The reader appends states and actions together, so a group with a state also has an entry for
  // actions.back().
  if (sw.groups.empty() || sw.groups.back().states.empty()) return;
  SwitchGroup& group = sw.groups.back();
  SwitchState& state = group.states.back();
  SwitchActions& actions = group.actions.back();
  std::vector<std::uint32_t> unconsumed;
  for (const auto& c : commands) {
    const auto& a = c.args;
    if (c.name == kShow || c.name == kHide) {
      const std::uint8_t shown = c.name == kShow ? 1 : 0;
      for (auto hash : a) {
        each_node(nodes, hash, [&](std::uint16_t n) { state.entries.push_back({n, shown}); });
      }
      // Leaving here keeps shown and hidden nodes out of the unconsumed arguments, and so out of
      // node_pairs.
      continue;
    }
    // Arguments of all other commands are gathered, even of names not handled below, so that the
    // state can be paired with any node they mention.
    unconsumed.insert(unconsumed.end(), a.begin(), a.end());
    if (c.name == kSetState && a.size() >= 2) {
      if (auto n = first_node(nodes, a[1])) actions.state_changes.emplace_back(a[0], *n);
      // The target becomes the group's name for a state even when its node is not found. For state
      // 0 the last such command wins, for state 1 the first.
      if (state.name_hash == kStateZeroNamer) {
        group.state0_name = a[0];
      } else if (state.name_hash == kStateOneNamer && !group.state1_name) {
        group.state1_name = a[0];
      }
    } else if (c.name == kFirstPair && a.size() >= 2) {
      // Stored with the arguments swapped, unlike second_pairs below, which keeps their order.
      actions.first_pairs.emplace_back(a[1], a[0]);
    } else if (c.name == kSecondPair && a.size() >= 2) {
      actions.second_pairs.emplace_back(a[0], a[1]);
    } else if (c.name == kTarget && a.size() >= 2) {
      const auto n = first_node(nodes, a[1]);
      actions.targets.emplace_back(a[0], n ? std::uint32_t{*n} : a[1]);
    } else if (c.name == kNodeCommand && a.size() >= 2 && a[0] == kNodeArg) {
      if (auto n = first_node(nodes, a[1])) actions.nodes.push_back(*n);
    } else if (c.name == kCollapse && contains<std::uint32_t>(a, kCollapseAnim)) {
      // The arguments are all tried as node names, the marker hash included; those that match no
      // node add nothing.
      for (auto hash : a) {
        each_node(nodes, hash, [&](std::uint16_t n) {
          if (!contains<std::uint16_t>(sw.collapse_nodes, n)) sw.collapse_nodes.push_back(n);
        });
      }
    }
  }
  // A hash shared by several nodes gives one pair for each, and a pair already present from an
  // earlier command or list is not added again.
  for (auto hash : unconsumed) {
    each_node(nodes, hash, [&](std::uint16_t n) {
      const std::pair<std::uint32_t, std::uint16_t> pair{state.name_hash, n};
      if (std::find(sw.node_pairs.begin(), sw.node_pairs.end(), pair) == sw.node_pairs.end()) {
        sw.node_pairs.push_back(pair);
      }
    });
  }
}

// The counterpart for lists whose header is not kEnter: it keeps only the first argument of each
// kPlainValue command and never touches visibility.
void run_plain_list(ModelSwitches& sw, const std::vector<Command>& commands) {
  if (sw.groups.empty() || sw.groups.back().states.empty()) return;
  auto& values = sw.groups.back().actions.back().values;
  for (const auto& c : commands) {
    if (c.name == kPlainValue && !c.args.empty()) values.push_back(c.args.front());
  }
}

// The first of i, parent(i), ... (at most N + 1 steps) for which `hit` holds.
template <class F>
std::optional<std::uint32_t> first_up(std::span<const ModelNode> nodes, std::uint32_t i, F&& hit) {
  // The caller must pass an index inside the list, since nodes[j] is read before any check. The
  // start node itself is tested first, and the step bound ends the walk if the parents form a
  // loop.
  std::uint32_t j = i;
  for (std::size_t steps = 0; steps <= nodes.size(); ++steps) {
    if (hit(j)) return j;
    const auto& p = nodes[j].parent;
    if (!p || *p >= nodes.size()) return std::nullopt;
    j = *p;
  }
  return std::nullopt;
}

struct Masks {
  // Despite its name, 1 marks a hidden node and 0 one that is not hidden.
  std::vector<std::uint8_t> visible;  // V
  bool any_shown = false;             // S
};

// Computes the hidden flags for one state without the fallback that node_visibility adds. The
// switchable mask must have one byte per node.
Masks visibility_for(const ModelSwitches& sw, std::span<const ModelNode> nodes,
                     const std::vector<std::uint8_t>& switchable, std::uint32_t state) {
  const std::size_t n = nodes.size();
  // Starting from the switchable mask hides every switchable node until a picked record shows it.
  // A group without a usable record therefore leaves its nodes hidden.
  std::vector<std::uint8_t> m(switchable);
  Masks out;
  for (const auto& g : sw.groups) {
    const auto r = pick_state_record(g, state);
    if (!r) continue;
    for (const auto& e : g.states[*r].entries) {
      if (e.node >= n) continue;
      // When groups disagree about a node, the last entry written wins. A value set for a node
      // that is not switchable is never read back below.
      m[e.node] = static_cast<std::uint8_t>(1 - e.shown);
      if (e.shown == 1) out.any_shown = true;
    }
  }
  out.visible.assign(n, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    // The nearest switchable node on the way up decides. If node 1 is switchable and hidden, its
    // plain child 2 is hidden too, while the root 0 above it stays at 0.
    const auto a = first_up(nodes, i, [&](std::uint32_t j) { return switchable[j] != 0; });
    if (a) out.visible[i] = m[*a];
  }
  return out;
}

}  // namespace

// With the row vectors used here, multiplying by a x b applies a first and then b, so the order of
// the operands matters.
Mat4 mat4_mul(const Mat4& a, const Mat4& b) {
  Mat4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
    }
  }
  return out;
}

// The translation is in row 3 and the fourth column is ignored, so only affine matrices fit. With
// an identity rotation and row 3 starting (10, 0, 0), point (1, 2, 3) becomes (11, 2, 3).
Vec3 transform_point(const Vec3& p, const Mat4& m) {
  Vec3 out;
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
  return out;
}


ModelSwitches read_node_switches(const UcfxTree& tree, std::uint32_t stam,
                                 std::span<const ModelNode> nodes) {
  ModelSwitches sw;
  // Holds from one CHDR leaf until the next; a command list met before any header is read as a
  // plain one.
  bool enter = false;
  const std::uint32_t end = ucfx_subtree_end(tree, stam);
  for (std::uint32_t i = stam + 1; i < end && i < tree.sections.size(); ++i) {
    const auto& s = tree.sections[i];
    // Containers are stepped over, but their leaves still come up because the loop visits the
    // whole subtree one section at a time.
    if (s.descendants != 0 || !s.payload) continue;
    const auto w = words(*s.payload);
    switch (s.tag) {
      case T_SWIT:
        // A later SWIT leaf replaces the list instead of adding to it.
        sw.switchable.clear();
        for (auto hash : w) each_node(nodes, hash, [&](std::uint16_t n) { sw.switchable.push_back(n); });
        break;
      case T_NODE: {
        SwitchGroup g;
        const auto n = w.empty() ? std::nullopt : first_node(nodes, w[0]);
        // The group is opened even if its node is not found, so that following states have a home;
        // has_node tells that case from a real node 0.
        g.has_node = n ? 1 : 0;
        g.node = n.value_or(0);
        sw.groups.push_back(std::move(g));
        break;
      }
      case T_STAT:
        if (sw.groups.empty()) sw.groups.emplace_back();
        if (!w.empty()) {
          // Both lists grow together to keep actions[k] belonging to states[k].
          sw.groups.back().states.push_back({w[0], {}});
          sw.groups.back().actions.emplace_back();
        }
        break;
      case T_CHDR: enter = !w.empty() && w[0] == kEnter; break;
      case T_CEXE: {
        const auto commands = parse_commands(w);
        if (enter) {
          run_enter_list(sw, nodes, commands);
        } else {
          run_plain_list(sw, commands);
        }
        break;
      }
      default: break;
    }
  }
  return sw;
}

// Multiplies each parent's matrix on the right while climbing, so a point passes through the
// node's own matrix first and the root's last.
std::optional<Mat4> node_model_transform(std::span<const ModelNode> nodes, std::uint16_t index) {
  if (index >= nodes.size()) return std::nullopt;
  Mat4 a = kIdentity4;
  std::uint32_t i = index;
  // Parents were checked when the model was read; the step bound only guards hand-made lists.
  for (std::size_t steps = 0; steps <= nodes.size(); ++steps) {
    a = mat4_mul(a, nodes[i].local);
    const auto& p = nodes[i].parent;
    if (!p) return a;
    // A broken parent link gives none instead of a transform that stops halfway up.
    if (*p >= nodes.size()) return std::nullopt;
    i = *p;
  }
  return std::nullopt;
}

// Tries names from the most specific to the default, and a name that matches no record falls
// through to the next. Any state other than 1 is treated as 0. None means the group has no say in
// that state.
std::optional<std::size_t> pick_state_record(const SwitchGroup& group, std::uint32_t state) {
  const auto named = [&](std::uint32_t hash) -> std::optional<std::size_t> {
    for (std::size_t k = 0; k < group.states.size(); ++k) {
      if (group.states[k].name_hash == hash) return k;
    }
    return std::nullopt;
  };
  if (state == 1) {
    if (group.state1_name) {
      if (auto k = named(*group.state1_name)) return k;
    }
    if (auto k = named(kStateOneFallbackHash)) return k;
    return named(kDefaultStateHash);
  }
  if (group.state0_name) {
    if (auto k = named(*group.state0_name)) return k;
  }
  return named(kDefaultStateHash);
}

std::optional<std::size_t> pick_default_state_record(const SwitchGroup& group) {
  return pick_state_record(group, 0);
}

// A group bound to the node wins over one that merely shows it by default, even if the latter
// comes earlier, hence two passes over the groups.
std::optional<std::size_t> find_switch_group(const ModelSwitches& switches, std::uint16_t node) {
  for (std::size_t k = 0; k < switches.groups.size(); ++k) {
    const auto& g = switches.groups[k];
    // Without the has_node test, node 0 would match groups that have no node, since their index is
    // also 0.
    if (g.has_node == 1 && g.node == node) return k;
  }
  for (std::size_t k = 0; k < switches.groups.size(); ++k) {
    const auto& g = switches.groups[k];
    const auto r = pick_default_state_record(g);
    if (!r) continue;
    for (const auto& e : g.states[*r].entries) {
      if (e.node == node && e.shown == 1) return k;
    }
  }
  return std::nullopt;
}

std::vector<std::uint8_t> node_visibility(const ModelSwitches& switches,
                                          std::span<const ModelNode> nodes, std::uint32_t state) {
  const std::size_t n = nodes.size();
  std::vector<std::uint8_t> switchable(n, 0);
  for (auto x : switches.switchable) {
    if (x < n) switchable[x] = 1;
  }
  Masks chosen = visibility_for(switches, nodes, switchable, state);
  // A state that shows at least one node is taken as it stands; the rest handles states whose
  // records show nothing.
  if (chosen.any_shown) return chosen.visible;
  Masks zero = visibility_for(switches, nodes, switchable, 0);
  bool found = false;
  for (const auto& g : switches.groups) {
    for (const auto& s : g.states) {
      for (const auto& e : s.entries) {
        if (e.shown == 1 && e.node < n && zero.visible[e.node] == 1 && chosen.visible[e.node] != 0) {
          found = true;
        }
      }
    }
  }
  // The state's mask is kept only if state 0 shows something and some node is hidden in both. If
  // state 0 shows node 3 while node 5 is shown only by a third state, node 5 qualifies; otherwise
  // nothing is hidden.
  if (found && state != 0 && zero.any_shown) return chosen.visible;
  return std::vector<std::uint8_t>(n, 0);
}

std::vector<std::uint16_t> node_visibility_pair(const ModelSwitches& switches,
                                                std::span<const ModelNode> nodes) {
  const auto v0 = node_visibility(switches, nodes, 0);
  const auto v1 = node_visibility(switches, nodes, 1);
  std::vector<std::uint16_t> out;
  for (const auto& g : switches.groups) {
    for (const auto& s : g.states) {
      for (const auto& e : s.entries) {
        if (e.shown == 1 && e.node < nodes.size() && v0[e.node] == 1 && v1[e.node] != 0) {
          out.push_back(e.node);
        }
      }
    }
  }
  // std::unique removes only neighbouring duplicates, so the sort must come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::uint8_t> listed_node_mask(const ModelSwitches& switches,
                                           std::span<const ModelNode> nodes) {
  std::vector<std::uint8_t> out(nodes.size(), 0);
  const std::span<const std::uint16_t> collapse(switches.collapse_nodes);
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    std::uint32_t j = i;
    for (std::size_t steps = 0; steps <= nodes.size(); ++steps) {
      // The range test comes before the cast; otherwise node 65536 would wrap to 0 and could match
      // the wrong entry.
      if (j <= 0xFFFF && contains<std::uint16_t>(collapse, static_cast<std::uint16_t>(j))) {
        out[i] = 1;
        break;
      }
      const auto& p = nodes[j].parent;
      if (!p || *p >= nodes.size()) break;
      j = *p;
    }
  }
  return out;
}

// Returns node indices, not hashes: nodes paired with a state whose name never touches a listed
// node. With listed {4} and pairs (A, 4), (A, 5), (B, 6), state A is ruled out and the result is
// {6}.
std::vector<std::uint16_t> shown_node_hashes(const ModelSwitches& switches,
                                             std::span<const std::uint16_t> listed) {
  std::vector<std::uint32_t> h;
  for (const auto& g : switches.groups) {
    for (const auto& s : g.states) {
      const bool touches = std::any_of(s.entries.begin(), s.entries.end(), [&](const SwitchEntry& e) {
        return contains<std::uint16_t>(listed, e.node);
      });
      if (touches) h.push_back(s.name_hash);
    }
  }
  for (const auto& [v, x] : switches.node_pairs) {
    if (contains<std::uint16_t>(listed, x)) h.push_back(v);
  }
  std::vector<std::uint16_t> out;
  for (const auto& [v, x] : switches.node_pairs) {
    if (contains<std::uint32_t>(h, v) || contains<std::uint16_t>(listed, x)) continue;
    if (!contains<std::uint16_t>(out, x)) out.push_back(x);
  }
  return out;
}

}  // namespace kq::assets
