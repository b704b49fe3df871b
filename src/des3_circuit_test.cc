// The whole circuit's figures, each computed from the netlist, the emission
// or the written text.
#include "des3_circuit.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "circuit_test_support.h"
#include "emission.h"
#include "unit_writer.h"

namespace {

// Packs pass, round and box into one number: pass 2, round 16, box 8 gives 2000 + 160 + 8 = 2168.
// Boxes stay below 10 and round * 10 + box below 1000, so every network gets its own key and key /
// 1000 gives back the pass.
int network_key(const GateOrigin& o) { return o.pass * 1000 + o.round * 10 + o.box; }

// The circuit, its emission and the written unit are built once for all tests of the suite. Each
// is made from the ones before it, and they are freed in reverse order.
class Des3CircuitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    circuit_ = new Des3Circuit(build_des3_circuit());
    emission_ = new Emission(emit(circuit_->netlist));
    unit_ = new std::string(write_unit(circuit_->netlist, *emission_));
  }
  static void TearDownTestSuite() {
    delete unit_;
    delete emission_;
    delete circuit_;
  }

  static const Netlist& net() { return circuit_->netlist; }
  static const Emission& emission() { return *emission_; }
  // Only for gates: input wires have no entry in the origin vector, so callers test
  // Netlist::is_input before they ask.
  static const GateOrigin& origin(NodeId node) { return circuit_->origin[node - kInputWires]; }

  static std::vector<std::string> function_lines() { return des3_enc_lines(*unit_); }

  // Whether a key-mixing XOR names its key wire first: a key argument's input
  // wire (below 128) or a copy made by the key swap.
  static bool key_wire_first(const Gate& g) {
    return Netlist::is_input(g.first) ? g.first < 128 : origin(g.first).role == GateRole::KeySwap;
  }

  // For each key-mixing XOR, the S-box networks (network_key) that read it.
  static std::map<NodeId, std::set<int>> networks_reading_mixing() {
    std::map<NodeId, std::set<int>> readers;
    // Only written statements are walked. An operand read twice by one network counts once,
    // because the set keeps distinct keys; a set of size 2 marks a key-mixing XOR shared by two
    // networks.
    for (NodeId node : emission().order) {
      if (origin(node).role != GateRole::SBox) continue;
      const Gate& g = net().gate(node);
      for (int k = 0; k < operand_count(g.kind); ++k) {
        // Operand 0 is the gate's first wire and operand 1 its second; operand_count gives 1 for
        // NOT and 0 for the constant.
        const NodeId operand = k ? g.second : g.first;
        if (!Netlist::is_input(operand) && origin(operand).role == GateRole::KeyMixing)
          readers[operand].insert(network_key(origin(node)));
      }
    }
    return readers;
  }

  static Des3Circuit* circuit_;
  static Emission* emission_;
  static std::string* unit_;
};

Des3Circuit* Des3CircuitTest::circuit_ = nullptr;
Emission* Des3CircuitTest::emission_ = nullptr;
std::string* Des3CircuitTest::unit_ = nullptr;

struct Figure {
  std::string name;
  long got, want;
};

std::ostream& operator<<(std::ostream& out, const Figure& f) {
  return out << f.name << ": " << f.got << ", want " << f.want;
}

TEST_F(Des3CircuitTest, Figures) {
  const auto& order = emission().order;
  std::map<GateKind, long> by_kind;
  std::map<GateRole, long> by_role;
  std::map<int, long> mixing_by_pass;
  // The tallies run over the emitted order, so a gate that is never written would not be counted.
  for (NodeId node : order) {
    ++by_kind[net().gate(node).kind];
    ++by_role[origin(node).role];
    if (origin(node).role == GateRole::KeyMixing) ++mixing_by_pass[origin(node).pass];
  }

  // Readers, swap shapes, key mixing and networks, over the written statements.
  std::vector<int> readers(net().node_count(), 0);
  std::vector<NodeId> swap_statements;
  long expansion_first = 0;
  for (NodeId node : order) {
    const Gate& g = net().gate(node);
    // Reads are indexed by node id, so input wires and gates share one vector; the input wires
    // occupy its first kInputWires slots.
    for (int k = 0; k < operand_count(g.kind); ++k) ++readers[k ? g.second : g.first];
    const GateRole role = origin(node).role;
    if (role == GateRole::KeySwap || role == GateRole::IpSwap || role == GateRole::FpSwap)
      swap_statements.push_back(node);
    // A key-mixing XOR whose first operand is not a key wire names its expansion wire first.
    if (role == GateRole::KeyMixing) expansion_first += !key_wire_first(g);
  }
  // Only the statements of the three swap roles go in, so an S-box XOR that happens to have the
  // same shape is not counted as a swap.
  const SwapShape swaps = swap_shape(net(), swap_statements);
  long shared_mixing = 0;
  std::set<int> keyed_networks;
  for (const auto& [gate, networks] : networks_reading_mixing()) {
    shared_mixing += networks.size() == 2;
    keyed_networks.insert(networks.begin(), networks.end());
  }
  std::map<int, long> keyed_by_pass;
  // key / 1000 recovers the pass, as network_key builds it.
  for (int key : keyed_networks) ++keyed_by_pass[key / 1000];

  // The counts over gate wires skip the first kInputWires slots, and unread_inputs looks only at
  // those slots.
  const long multi_read =
      std::count_if(readers.begin() + kInputWires, readers.end(), [](int r) { return r >= 2; });
  const long most_read = *std::max_element(readers.begin() + kInputWires, readers.end());
  const long unread_inputs = std::count(readers.begin(), readers.begin() + kInputWires, 0);

  // Longest chain of statements from an input wire to each node.
  const std::vector<long> chain = longest_chains(net(), order);
  // 1 << 30 starts the minimum above any chain length. Only outputs 0 to 63 are ciphertext bits.
  long ciphertext_min = 1 << 30, ciphertext_max = 0;
  for (int j = 0; j < 64; ++j) {
    ciphertext_min = std::min(ciphertext_min, chain[net().outputs()[j]]);
    ciphertext_max = std::max(ciphertext_max, chain[net().outputs()[j]]);
  }

  // Runs: maximal stretches of consecutive statements of one network.
  std::map<int, long> runs;
  for (std::size_t p = 0; p < order.size(); ++p) {
    const GateOrigin& o = origin(order[p]);
    if (o.role != GateRole::SBox) continue;
    // A run starts where the statement before is not an S-box statement or belongs to another
    // network. For example, box 4, box 4, a Feistel XOR, box 4 is two runs of that network. The p
    // == 0 test keeps order[-1] from being read.
    if (p == 0 || origin(order[p - 1]).role != GateRole::SBox ||
        network_key(origin(order[p - 1])) != network_key(o))
      ++runs[network_key(o)];
  }
  // Sentinels: fewest_runs starts above any run count, and most_runs starts at zero.
  long fewest_runs = 1 << 30, most_runs = 0, eight_runs = 0;
  for (const auto& [network, n] : runs) {
    fewest_runs = std::min(fewest_runs, n);
    most_runs = std::max(most_runs, n);
    eight_runs += n == 8;
  }

  const auto lines = function_lines();
  const long declarations = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("unsigned char in") != std::string::npos;
  });
  // The declaration lines are taken to start at index 4 of the function lines and to follow one
  // another. The last one's wire count is its commas plus one.
  const std::string& last_declaration = lines[4 + declarations - 1];

  const Figure figures[] = {
      {"statements", static_cast<long>(order.size()), 62513},
      {"XOR", by_kind[GateKind::Xor], 40015},
      {"AND", by_kind[GateKind::And], 19104},
      {"OR", by_kind[GateKind::Or], 0},
      {"NOT", by_kind[GateKind::Not], 3393},
      {"constant", by_kind[GateKind::Const], 1},
      {"W", emission().wire_count, 62705},
      {"function lines", static_cast<long>(lines.size()), 69345},
      {"declaration lines", declarations, 6271},
      {"wires on the last declaration line",
       std::count(last_declaration.begin(), last_declaration.end(), ',') + 1, 5},
      {"S-box statements", by_role[GateRole::SBox], 58656},
      {"Feistel XORs", by_role[GateRole::Feistel], 1536},
      {"key-mixing XORs", by_role[GateRole::KeyMixing], 1890},
      {"key-mixing XORs of pass 1", mixing_by_pass[1], 741},
      {"key-mixing XORs of pass 2", mixing_by_pass[2], 408},
      {"key-mixing XORs of pass 3", mixing_by_pass[3], 741},
      {"key-mixing XORs naming the expansion wire first", expansion_first, 957},
      {"key-mixing XORs serving two networks", shared_mixing, 6},
      {"keyed networks of pass 1", keyed_by_pass[1], 124},
      {"keyed networks of pass 2", keyed_by_pass[2], 68},
      {"keyed networks of pass 3", keyed_by_pass[3], 124},
      {"output tail statements", by_role[GateRole::Tail], 34},
      {"IP swap statements", by_role[GateRole::IpSwap], 108},
      {"key swap statements", by_role[GateRole::KeySwap], 61},
      {"FP swap statements", by_role[GateRole::FpSwap], 228},
      {"swap differences", swaps.differences, 149},
      {"swap copies", swaps.copies, 248},
      {"full swaps", swaps.full, 99},
      {"half swaps", swaps.half, 50},
      {"gate wires read twice or more", multi_read, 18698},
      {"reads of the most-read gate wire", most_read, 37},
      {"input wires never read", unread_inputs, 44},
      {"longest operand chain", *std::max_element(chain.begin(), chain.end()), 795},
      {"shortest chain to a ciphertext bit", ciphertext_min, 767},
      {"longest chain to a ciphertext bit", ciphertext_max, 795},
      {"networks", static_cast<long>(runs.size()), 384},
      {"fewest runs of a network", fewest_runs, 5},
      {"most runs of a network", most_runs, 9},
      {"networks in eight runs", eight_runs, 290},
  };
  // Each figure gets its own EXPECT, so one failing run lists every wrong figure, each shown
  // through operator<<.
  for (const Figure& f : figures) EXPECT_EQ(f.got, f.want) << f;
}

TEST_F(Des3CircuitTest, WalkReachesStatementsWithBothOperandsUnwritten) {
  // An independent walk that looks at a gate's operands when it first reaches it.
  std::vector<bool> done(net().node_count(), false);
  // Input wires count as written from the start; a gate is marked done only after all its operands
  // are.
  std::fill(done.begin(), done.begin() + kInputWires, true);
  long both_unwritten = 0;
  std::vector<std::pair<NodeId, int>> stack;
  for (NodeId output : net().outputs()) {
    if (!done[output]) stack.push_back({output, 0});
    while (!stack.empty()) {
      // This reference into the stack is used only before push_back, which can reallocate; each
      // turn of the loop binds it again.
      auto& [node, step] = stack.back();
      const Gate& g = net().gate(node);
      // The count is taken only at step 0, the walk's first arrival at the gate, before either
      // operand is visited.
      if (step == 0 && operand_count(g.kind) == 2)
        both_unwritten += !done[g.first] && !done[g.second];
      if (step < operand_count(g.kind)) {
        const NodeId operand = step++ == 0 ? g.first : g.second;
        if (!done[operand]) stack.push_back({operand, 0});
      } else {
        done[node] = true;
        stack.pop_back();
      }
    }
  }
  EXPECT_EQ(both_unwritten, 12706);
}

TEST_F(Des3CircuitTest, OrderAndNumbersAtTheEdges) {
  const auto& order = emission().order;
  const auto& outputs = net().outputs();
  // The output tail's 34 statements close the order, and the constant opens them.
  const NodeId constant = order[order.size() - 34];
  EXPECT_EQ(net().gate(constant).kind, GateKind::Const);
  EXPECT_EQ(emission().wire[constant], 62608u);
  EXPECT_EQ(emission().wire[order[order.size() - 33]], 62607u);

  const auto lines = function_lines();
  // The first gate statement is found by its text and must be followed by the second and preceded
  // by a blank line.
  const auto first = std::find(lines.begin(), lines.end(), "  in192 = in38 ^ in2;");
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(*(first + 1), "  in193 = in192 ^ in38;");
  EXPECT_EQ(*(first - 1), "");

  // The first 15 statements are not S-box work, and the 16th belongs to box 4 of pass 1, round 1.
  for (int p = 0; p < 15; ++p) EXPECT_NE(origin(order[p]).role, GateRole::SBox) << p;
  const GateOrigin& sixteenth = origin(order[15]);
  EXPECT_EQ(sixteenth.role, GateRole::SBox);
  EXPECT_EQ(sixteenth.pass, 1);
  EXPECT_EQ(sixteenth.round, 1);
  EXPECT_EQ(sixteenth.box, 4);

  // The cone of output 0, and outputs written during an earlier index's turn.
  std::vector<std::size_t> position(net().node_count());
  for (std::size_t p = 0; p < order.size(); ++p) position[order[p]] = p;
  // Output 0 sits at position 60844, so 60845 statements are written before it is available.
  EXPECT_EQ(position[outputs[0]] + 1, 60845u);
  std::vector<int> early;
  std::size_t turn_end = 0;
  for (int j = 0; j < 96; ++j) {
    if (position[outputs[j]] < turn_end) early.push_back(j);
    // turn_end is one past the latest position of any lower-indexed output. If output 13 is at 100
    // and output 14 at 90, then 14 was already written during 13's turn and is listed as early.
    turn_end = std::max(turn_end, position[outputs[j]] + 1);
  }
  EXPECT_EQ(early, (std::vector<int>{14, 45, 49, 56}));
  // Only the 64 ciphertext outputs are searched; the earliest of them to be written is index 49.
  const auto first_output =
      std::min_element(outputs.begin(), outputs.begin() + 64,
                       [&](NodeId a, NodeId b) { return position[a] < position[b]; });
  EXPECT_EQ(first_output - outputs.begin(), 49);
}

TEST_F(Des3CircuitTest, WritingTwiceGivesTheSameText) {
  // A fresh build, emission and write must reproduce the suite's text byte for byte, so generation
  // depends on nothing but its code.
  const Des3Circuit again = build_des3_circuit();
  EXPECT_EQ(write_unit(again.netlist, emit(again.netlist)), *unit_);
}

TEST_F(Des3CircuitTest, SharedKeyMixingOperandOrderByRound) {
  // A key-mixing XOR read by two S-box networks is shared; each has an operand
  // order of its own, which the totals in Figures cannot tell apart by round.
  std::map<std::pair<int, int>, std::vector<bool>> key_first_by_round;
  long shared = 0;
  // Each shared gate adds its operand order under its own pass and round.
  for (const auto& [node, networks] : networks_reading_mixing()) {
    if (networks.size() != 2) continue;
    key_first_by_round[{origin(node).pass, origin(node).round}].push_back(
        key_wire_first(net().gate(node)));
    ++shared;
  }
  EXPECT_EQ(shared, 6);
  struct Row {
    int pass, round;
    bool key_first;
  };
  const Row rows[] = {
      {1, 2, true}, {1, 9, false}, {1, 16, true}, {3, 2, false}, {3, 9, false}, {3, 16, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "pass " << row.pass << " round " << row.round);
    // Each listed round must hold exactly one shared gate. operator[] inserts an empty vector for
    // a round with none, and the comparison then fails.
    const std::vector<bool> want = {row.key_first};
    EXPECT_EQ(key_first_by_round[std::pair(row.pass, row.round)], want)
        << "want the " << (row.key_first ? "key" : "expansion") << " wire first";
  }
}

std::string sha256_hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  // On failure a text that no hex digest can equal is returned, so the comparison fails and shows
  // it.
  if (EVP_Digest(text.data(), text.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1)
    return "EVP_Digest failed";
  std::string hex;
  for (unsigned int i = 0; i < digest_size; ++i) {
    char byte[3];
    // Two lowercase hex digits per byte, so SHA-256's 32 bytes give 64 characters.
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

TEST_F(Des3CircuitTest, GateSectionDigest) {
  // Hashed: the gate statements exactly as write_unit writes them, from
  // "  in192 = in38 ^ in2;\n" through "  in62704 = !in62607;\n", 62,513 lines
  // each with its '\n', without the blank line before them or the three blank
  // lines between them and the outputs array.
  const std::size_t before_first = unit_->find("\n  in192 = ");
  // Three blank lines make four newlines in a row, so the match starts at the second one, and the
  // section keeps the last statement's own '\n'.
  const std::size_t blank_lines = unit_->find("\n\n\n  unsigned char outputs[96]");
  ASSERT_NE(before_first, std::string::npos);
  ASSERT_NE(blank_lines, std::string::npos);
  const std::string section = unit_->substr(before_first + 1, blank_lines - before_first - 1);
  // One '\n' per written statement shows that the cut holds the whole gate section and nothing
  // else.
  ASSERT_EQ(std::count(section.begin(), section.end(), '\n'),
            static_cast<long>(emission().order.size()));

  EXPECT_EQ(sha256_hex(section), "4ef7a6079eb2838f7376ae407be9a7d94183f49fa9169cbfa74c4686d4388d01")
      << "the gate statements changed: an operand, an order or a wire number. Look first at "
         "Des3CircuitTest.Figures, OrderAndNumbersAtTheEdges and "
         "WalkReachesStatementsWithBothOperandsUnwritten; if they pass, diff the gate statements "
         "against a unit written before the change.";
}

TEST_F(Des3CircuitTest, UnitDigest) {
  // The whole text, as `sha256sum des3_enc.cpp` gives it: with the digest
  // above, it tells whether a change lies in the gate statements or around them.
  EXPECT_EQ(sha256_hex(*unit_), "9ce1bf7ad550985f118eeb42ffe5592b950e280f2645fa422c82847670bd2012")
      << "the unit's text changed. If GateSectionDigest passes, the change is around the gate "
         "statements: the head comment, the signature, the declarations, the input blocks, the "
         "outputs array and packing, or the driver. Write a unit with des3gen before and after "
         "the change and diff the two; UnitWriter's tests name each section's shape.";
}

}  // namespace
