/*
 * Builds each DES S-box from AND, XOR and NOT gates over six entries. NetworkBuilder takes each
 * output's 64-bit truth table and splits it by Shannon expansion on the first input it depends on.
 * It reuses any function or complement already made and rewrites gate requests by algebraic rules.
 * keep_read drops the gates no output reads, and verify evaluates the plan on all 64 inputs. Each
 * box's plan is made once, and build_sbox_network replays it onto the caller's wires.
 */
#include "sbox_network.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "des_tables.h"
#include "range_check.h"
#include "sbox_network_internal.h"

namespace {

// A function of x1..x6: bit t is its value at t = 32*x1 + 16*x2 + 8*x3 + 4*x4 + 2*x5 + x6.
using TruthTable = std::uint64_t;

constexpr TruthTable kOnes = ~TruthTable{0};
constexpr std::array<TruthTable, 6> kEntryTables = {0xFFFFFFFF00000000, 0xFFFF0000FFFF0000,
                                                    0xFF00FF00FF00FF00, 0xF0F0F0F0F0F0F0F0,
                                                    0xCCCCCCCCCCCCCCCC, 0xAAAAAAAAAAAAAAAA};

// Cofactors of f on x_level (1..6), each still a function of all six inputs.
TruthTable cofactor0(TruthTable f, int level) {
  const TruthTable high = kEntryTables[level - 1];
  const int shift = 1 << (6 - level);
  // Keeps f's bits where x_level is 0 and copies each onto the position where x_level is 1; for
  // level 6 the shift is 1, so even bit t also fills bit t + 1.
  return (f & ~high) | ((f & ~high) << shift);
}

TruthTable cofactor1(TruthTable f, int level) {
  const TruthTable high = kEntryTables[level - 1];
  const int shift = 1 << (6 - level);
  // The mirror image: keeps the bits where x_level is 1 and copies them down.
  return (f & high) | ((f & high) >> shift);
}

// The first input f depends on; 0 for a constant.
int level_of(TruthTable f) {
  // Inputs are tried from x1 on, so a multiplexer splits on the earliest input and its cofactors
  // depend only on later ones, which ends the recursion at x5 and x6.
  for (int level = 1; level <= 6; ++level)
    if (cofactor0(f, level) != cofactor1(f, level)) return level;
  return 0;
}

// Operands of a planned gate: 0..5 are the entries x1..x6, kFirstGate + i is gate i.
using Ref = std::uint16_t;
constexpr Ref kFirstGate = 6;

struct PlanGate {
  GateKind kind;
  Ref first;
  Ref second;  // Not repeats its operand: every gate has two refs to read
};

// One S-box network with its entries left open: only the gates the outputs
// depend on, in the order they were made (so operands come first).
struct NetworkPlan {
  std::vector<PlanGate> gates;
  std::array<Ref, 4> outputs;
};

// Bit j + 1 of the lookup at t, counted from the most significant of four bits, so j = 0 gives y1.
TruthTable output_table(int box, int j) {
  TruthTable table = 0;
  for (int t = 0; t < 64; ++t)
    if ((des::sbox_lookup(box, t) >> (3 - j)) & 1) table |= TruthTable{1} << t;
  return table;
}

// One network's construction: the multiplexer cases, the leaf rows and the
// statement rules. Every statement made lands in made(), read or not.
class NetworkBuilder {
 public:
  NetworkBuilder() {
    for (Ref i = 0; i < 6; ++i) wire_of_[kEntryTables[i]] = i;
  }

  const std::vector<PlanGate>& made() const { return made_; }

  Ref make(TruthTable f) {
    // A function asked for again, by any output of this network, reuses its wire.
    if (const auto hit = wire_of_.find(f); hit != wire_of_.end()) return hit->second;
    const int level = level_of(f);
    if (level == 0) throw std::logic_error("a constant reached make");
    Ref wire;
    // Level 5 or 6 means f depends on x5 and x6 only, left to the leaf rows; above that, a
    // complement already made costs one NOT.
    if (level >= 5) {
      wire = make_leaf(f);
    } else if (const auto hit = wire_of_.find(~f); hit != wire_of_.end()) {
      wire = make_not(hit->second);
    } else {
      wire = make_multiplexer(f, level);
    }
    wire_of_.emplace(f, wire);
    return wire;
  }

 private:
  // One row per non-constant function of x5 and x6 besides the entries, with OR written through
  // AND, XOR and NOT. For example x5 OR NOT x6 is NOT x6 XOR (x5 AND x6): 1 where x6 is 0, x5
  // where x6 is 1.
  Ref make_leaf(TruthTable f) {
    constexpr Ref x5 = 4, x6 = 5;
    constexpr TruthTable t5 = kEntryTables[4], t6 = kEntryTables[5];
    if (f == ~t5) return make_not(x5);
    if (f == ~t6) return make_not(x6);
    if (f == (t5 & t6)) return make_and(x5, x6);
    if (f == (t5 & ~t6)) return make_and(x5, make(~t6));
    if (f == (~t5 & t6)) return make_and(make(~t5), x6);
    if (f == (~t5 & ~t6)) {
      // Separate statements fix that NOT x5 is made before NOT x6; the order of evaluating
      // function arguments is unspecified.
      const Ref not5 = make(~t5);
      return make_and(not5, make(~t6));
    }
    if (f == (t5 ^ t6)) return make_xor(x6, x5);
    if (f == ~(t5 ^ t6)) return make_not(make(t5 ^ t6));
    if (f == ~(t5 & t6)) return make_not(make(t5 & t6));
    if (f == (~t5 | t6)) return make_not(make(t5 & ~t6));
    if (f == (t5 | ~t6)) {
      const Ref not6 = make(~t6);
      return make_xor(not6, make(t5 & t6));
    }
    if (f == (t5 | t6)) return make_xor(x6, make(t5 & ~t6));
    throw std::logic_error("no leaf row for this function");
  }

  // Splits f on s = x_level into f0 (s = 0) and f1 (s = 1). A zero cofactor gives one AND,
  // complementary cofactors give f0 XOR s, and an all-ones cofactor goes through the other's
  // complement. Both cofactors are never constant together: f would then be x_level or its
  // complement, found by make's lookups first.
  Ref make_multiplexer(TruthTable f, int level) {
    const Ref s = static_cast<Ref>(level - 1);
    const TruthTable f0 = cofactor0(f, level);
    const TruthTable f1 = cofactor1(f, level);
    if (f0 == 0) return make_and(s, make(f1));
    if (f1 == 0) {
      const Ref not_s = make(~kEntryTables[s]);
      return make_and(not_s, make(f0));
    }
    if (f1 == ~f0) return make_xor(make(f0), s);
    if (f0 == kOnes) return make_not(make_and(s, make(~f1)));
    if (f1 == kOnes) {
      const Ref a = make(f0);
      return make_xor(a, make_and(s, make(~f0)));
    }
    // a is made before b, and the difference reads a second: f = f0 XOR (s AND (f1 XOR f0)).
    const Ref a = make(f0);
    const Ref b = make(f1);
    const Ref difference = make_xor(b, a);
    return make_xor(a, make_and(s, difference));
  }

  // The statement rules: each make_* returns the wire that stands for the
  // statement asked for, making at most what the rules allow.

  Ref make_not(Ref u) {
    // Double negation returns the inner operand and costs no gate; a new NOT stores its operand
    // twice so every plan gate has two refs.
    if (is(u, GateKind::Not)) return gate(u).first;
    return share_or_add(GateKind::Not, u, u);
  }

  Ref make_and(Ref u, Ref v) { return share_or_add(GateKind::And, u, v); }

  Ref make_xor(Ref u, Ref v) {
    if (u == v) throw std::logic_error("XOR of a wire with itself");
    // NOT a XOR NOT b equals a XOR b.
    if (is(u, GateKind::Not) && is(v, GateKind::Not)) return make_xor(gate(u).first, gate(v).first);
    // (p AND q) XOR (p AND r) is p AND (q XOR r); when q and r are complements that XOR is all
    // ones, so the answer is p itself.
    if (is(u, GateKind::And) && is(v, GateKind::And)) {
      const PlanGate first = gate(u), second = gate(v);
      const auto in_second = [&](Ref r) { return r == second.first || r == second.second; };
      if (in_second(first.first) || in_second(first.second)) {
        const Ref p = in_second(first.first) ? first.first : first.second;
        const Ref q = p == first.first ? first.second : first.first;
        const Ref r = p == second.first ? second.second : second.first;
        if (is_not_of(q, r) || is_not_of(r, q)) return p;
        return make_and(make_xor(q, r), p);
      }
    }
    // (v AND w) XOR v is v AND NOT w: v where w is 0, and 0 where w is 1.
    if (is(u, GateKind::And) && reads(u, v)) return make_and(make_not(other_operand(u, v)), v);
    if (is(v, GateKind::And) && reads(v, u)) return make_and(make_not(other_operand(v, u)), u);
    return share_or_add(GateKind::Xor, u, v);
  }

  Ref share_or_add(GateKind kind, Ref u, Ref v) {
    // The key sorts the operands, so a request in either order shares one gate; a new gate keeps
    // the operand order of the request that made it.
    const auto key = std::make_tuple(kind, std::min(u, v), std::max(u, v));
    if (const auto hit = shared_.find(key); hit != shared_.end()) return hit->second;
    made_.push_back({kind, u, v});
    const Ref wire = static_cast<Ref>(kFirstGate + made_.size() - 1);
    shared_.emplace(key, wire);
    return wire;
  }

  const PlanGate& gate(Ref r) const { return made_[r - kFirstGate]; }
  bool is(Ref r, GateKind kind) const { return r >= kFirstGate && gate(r).kind == kind; }
  bool is_not_of(Ref r, Ref operand) const {
    return is(r, GateKind::Not) && gate(r).first == operand;
  }
  bool reads(Ref r, Ref operand) const {
    return gate(r).first == operand || gate(r).second == operand;
  }
  Ref other_operand(Ref r, Ref operand) const {
    return gate(r).first == operand ? gate(r).second : gate(r).first;
  }

  std::vector<PlanGate> made_;
  std::unordered_map<TruthTable, Ref> wire_of_;  // the sub-function table
  std::map<std::tuple<GateKind, Ref, Ref>, Ref> shared_;
};

// Drops the statements no output depends on, keeping the order of making.
NetworkPlan keep_read(const std::vector<PlanGate>& made, const std::array<Ref, 4>& outputs) {
  // Operands precede their readers in made_, so one backward pass from the outputs marks every
  // needed gate.
  std::vector<bool> needed(made.size(), false);
  const auto mark = [&](Ref r) {
    if (r >= kFirstGate) needed[r - kFirstGate] = true;
  };
  for (Ref output : outputs) mark(output);
  for (std::size_t i = made.size(); i-- > 0;) {
    if (!needed[i]) continue;
    mark(made[i].first);
    mark(made[i].second);
  }
  // Entries keep refs 0..5; kept gates get compact refs in made order, so an operand is renumbered
  // before its reader needs it.
  std::vector<Ref> renumbered(kFirstGate + made.size());
  for (Ref i = 0; i < kFirstGate; ++i) renumbered[i] = i;
  NetworkPlan plan;
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (!needed[i]) continue;
    renumbered[kFirstGate + i] = static_cast<Ref>(kFirstGate + plan.gates.size());
    plan.gates.push_back({made[i].kind, renumbered[made[i].first], renumbered[made[i].second]});
  }
  for (int j = 0; j < 4; ++j) plan.outputs[j] = renumbered[outputs[j]];
  return plan;
}

// Against the published table on all 64 inputs at once, one bit lane each.
void verify(int box, const NetworkPlan& plan) {
  // Lane t of each table is that ref's value at input t, so one pass over the gates evaluates all
  // 64 inputs.
  std::vector<TruthTable> value(kEntryTables.begin(), kEntryTables.end());
  for (const PlanGate& g : plan.gates) {
    const TruthTable a = value[g.first], b = value[g.second];
    switch (g.kind) {
      case GateKind::Xor: value.push_back(a ^ b); break;
      case GateKind::And: value.push_back(a & b); break;
      case GateKind::Not: value.push_back(~a); break;
      case GateKind::Or:
      case GateKind::Const: throw std::logic_error("an S-box network makes no OR or constant");
    }
  }
  for (int j = 0; j < 4; ++j) {
    const Ref out = plan.outputs[j];
    // An output that is an entry is refused too, so every returned output is a gate the network
    // adds.
    if (out < kFirstGate || value[out] != output_table(box, j))
      throw std::logic_error("S-box network " + std::to_string(box) + " output " +
                             std::to_string(j + 1) + " disagrees with the published table");
  }
}

// Checked here, so that no netlist receives a wrong network.
NetworkPlan plan_network(int box) {
  NetworkBuilder builder;
  std::array<Ref, 4> outputs;
  for (int j = 0; j < 4; ++j) outputs[j] = builder.make(output_table(box, j));
  NetworkPlan plan = keep_read(builder.made(), outputs);
  verify(box, plan);
  return plan;
}

const NetworkPlan& plan_of(int box) {
  // Built and verified on first use; if a check throws, the exception leaves the initializer and
  // the next call tries again.
  static const std::array<NetworkPlan, 8> kPlans = [] {
    std::array<NetworkPlan, 8> all;
    for (int b = 1; b <= 8; ++b) all[b - 1] = plan_network(b);
    return all;
  }();
  return kPlans[box - 1];
}

}  // namespace

std::array<NodeId, 4> build_sbox_network(Netlist& netlist, int box,
                                         const std::array<NodeId, 6>& entries) {
  // Both checks run before any gate is added, so a refused call leaves the netlist unchanged.
  check_range("S-box", box, 1, 8);
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (std::size_t k = i + 1; k < entries.size(); ++k)
      if (entries[i] == entries[k])
        throw std::invalid_argument("S-box entries " + std::to_string(i + 1) + " and " +
                                    std::to_string(k + 1) + " are one wire");
  const NetworkPlan& plan = plan_of(box);
  // Plan ref r becomes node[r]: entries at 0..5, then each added gate in plan order.
  std::vector<NodeId> node(entries.begin(), entries.end());
  node.reserve(kFirstGate + plan.gates.size());
  for (const PlanGate& g : plan.gates) {
    switch (g.kind) {
      case GateKind::Xor: node.push_back(netlist.add_xor(node[g.first], node[g.second])); break;
      case GateKind::And: node.push_back(netlist.add_and(node[g.first], node[g.second])); break;
      case GateKind::Not: node.push_back(netlist.add_not(node[g.first])); break;
      case GateKind::Or:
      case GateKind::Const: throw std::logic_error("an S-box network makes no OR or constant");
    }
  }
  return {node[plan.outputs[0]], node[plan.outputs[1]], node[plan.outputs[2]],
          node[plan.outputs[3]]};
}

SboxTrace trace_sbox_make(const std::vector<std::uint64_t>& functions) {
  NetworkBuilder builder;
  SboxTrace trace;
  // One builder serves all the functions, so later ones reuse what earlier ones made, as the four
  // outputs of a network do.
  for (std::uint64_t f : functions) trace.results.push_back(builder.make(f));
  for (const PlanGate& g : builder.made())
    trace.made.push_back({g.kind, g.first, g.kind == GateKind::Not ? -1 : int{g.second}});
  return trace;
}
