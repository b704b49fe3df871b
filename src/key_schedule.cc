#include "key_schedule.h"

#include "des_tables.h"
#include "range_check.h"
#include "xor_swap.h"

namespace {

// Key bit of bit position `position` (0 = least significant) of key byte
// `byte` (1..8).
int key_bit_of(int byte, int position) { return 8 * (byte - 1) + 8 - position; }

NodeId argument_bit(int argument, int position) {
  return Netlist::input(kBitsPerArgument * argument + position);
}

}  // namespace

NodeId key_bit_input(DesKey key, int bit) {
  check_range("key bit", bit, 1, 64);
  const int byte = (bit - 1) / 8;  // 0..7
  const int position = 7 - (bit - 1) % 8;
  const int argument = key == DesKey::K2 && byte < 4 ? 8 + byte : byte;
  return argument_bit(argument, position);
}

int subkey_key_bit(int round, int subkey_bit) {
  check_range("round", round, 1, 16);
  check_range("subkey bit", subkey_bit, 1, 48);
  int shift = 0;
  for (int r = 0; r < round; ++r) shift += des::kShifts[r];
  const int h = des::kPc2[subkey_bit - 1];  // 1..56 in C || D
  const int cd = h <= 28 ? 1 + (h - 1 + shift) % 28 : 29 + (h - 29 + shift) % 28;
  return des::kPc1[cd - 1];
}

KeyWires prepare_keys(Netlist& netlist) {
  KeyWires wires;
  for (int bit = 1; bit <= 64; ++bit) {
    const bool parity = bit % 8 == 0;
    wires.key1[bit - 1] = parity ? kNoNode : key_bit_input(DesKey::K1, bit);
    wires.key2[bit - 1] = parity ? kNoNode : key_bit_input(DesKey::K2, bit);
  }
  // Bit b + 4 of byte j of the second word (k05..k08) is exchanged with bit b
  // of byte j of the first word. A pair holding a parity bit (b = 0) leaves
  // nothing: the parity bit is never read, its partner keeps its input wire.
  for (int j = 0; j < 4; ++j) {
    for (int b = 1; b < 4; ++b) {
      const NodeId shared = argument_bit(4 + j, b + 4);
      const int shared_bit = key_bit_of(5 + j, b + 4);
      const int first_bit = key_bit_of(1 + j, b);

      const SwapCopies k1 = xor_swap(netlist, shared, argument_bit(j, b), true, true);
      wires.key1[first_bit - 1] = k1.into_upper;
      wires.key1[shared_bit - 1] = k1.into_lower;

      // K2 reads the shared bytes through K1's copies, but for bit 5 of k06,
      // which its own preparation copies again.
      const bool own_copy = j == 1 && b == 1;
      const SwapCopies k2 = xor_swap(netlist, shared, argument_bit(8 + j, b), true, own_copy);
      wires.key2[first_bit - 1] = k2.into_upper;
      wires.key2[shared_bit - 1] = own_copy ? k2.into_lower : k1.into_lower;
    }
  }
  return wires;
}
