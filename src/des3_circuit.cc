#include "des3_circuit.h"

#include <array>
#include <cstdint>
#include <utility>

#include "des_tables.h"
#include "key_mixing.h"
#include "key_schedule.h"
#include "output_tail.h"
#include "sbox_network.h"
#include "xor_swap.h"

namespace {

// The circuit being built, with the origin of every gate added to it.
class OriginTracker {
 public:
  Netlist& net() { return circuit_.netlist; }
  // Marks every gate added since the last call.
  void mark(GateOrigin origin) { circuit_.origin.resize(circuit_.netlist.gate_count(), origin); }
  Des3Circuit take() { return std::move(circuit_); }

 private:
  Des3Circuit circuit_;
};

// One round: R(r) = P(S(E(R(r - 1)) mixed with key bits)) ^ L(r - 1).
HalfWires feistel_round(OriginTracker& circuit, int pass, int round, const HalfWires& left,
                        const HalfWires& right, const KeyWires& keys) {
  const auto origin = [&](GateRole role, int box) {
    return GateOrigin{role, static_cast<std::uint8_t>(pass), static_cast<std::uint8_t>(round),
                      static_cast<std::uint8_t>(box)};
  };
  const auto entries = round_entry_wires(circuit.net(), pass, round, right, keys);
  circuit.mark(origin(GateRole::KeyMixing, 0));
  HalfWires sbox_out;
  for (int box = 1; box <= 8; ++box) {
    const auto out = build_sbox_network(circuit.net(), box, entries[box - 1]);
    circuit.mark(origin(GateRole::SBox, box));
    for (int k = 0; k < 4; ++k) sbox_out[4 * (box - 1) + k] = out[k];
  }
  HalfWires next;
  for (int i = 0; i < 32; ++i) next[i] = circuit.net().add_xor(sbox_out[des::kP[i] - 1], left[i]);
  circuit.mark(origin(GateRole::Feistel, 0));
  return next;
}

}  // namespace

Des3Circuit build_des3_circuit() {
  OriginTracker circuit;
  const KeyWires keys = prepare_keys(circuit.net());
  circuit.mark({GateRole::KeySwap});
  const InitialHalves initial = initial_permutation(circuit.net());
  circuit.mark({GateRole::IpSwap});

  HalfWires left = initial.left, right = initial.right;
  for (int pass = 1; pass <= 3; ++pass) {
    for (int r = 1; r <= 16; ++r) {
      HalfWires next = feistel_round(circuit, pass, r, left, right, keys);
      left = right;
      right = next;
    }
    std::swap(left, right);  // the next pass, or FP, starts from R16 || L16
  }
  const std::array<NodeId, 64> ciphertext = final_permutation(circuit.net(), left, right);
  circuit.mark({GateRole::FpSwap});

  // Output index 8j + i is bit i, least significant first, of ciphertext
  // byte j + 1: ciphertext bit 8j + 8 - i.
  std::array<NodeId, kCiphertextBits> bits;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) bits[8 * j + i] = ciphertext[8 * j + 8 - i - 1];
  set_outputs_with_tail(circuit.net(), bits);
  circuit.mark({GateRole::Tail});
  return circuit.take();
}
