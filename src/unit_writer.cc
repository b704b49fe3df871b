#include "unit_writer.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr int kWiresPerDeclaration = 10;

// std::string with cheap decimal appends: the unit is some 2.5 MB of text.
class Text {
 public:
  Text& operator<<(std::string_view s) {
    out_.append(s);
    return *this;
  }
  Text& operator<<(unsigned long n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out_.append(digits, end);
    return *this;
  }
  Text& operator<<(int n) { return *this << static_cast<unsigned long>(n); }
  Text& wire(WireNumber w) { return *this << "in" << static_cast<unsigned long>(w); }
  std::string take() { return std::move(out_); }
  void reserve(std::size_t n) { out_.reserve(n); }

 private:
  std::string out_;
};

std::string argument_name(int n) {
  const char letter = n < 16 ? 'k' : 'p';
  const int index = (n < 16 ? n : n - 16) + 1;
  return std::string(1, letter) + static_cast<char>('0' + index / 10) +
         static_cast<char>('0' + index % 10);
}

void write_head(Text& t) {
  t << "void des3_enc(unsigned int *output";
  for (int n = 0; n < kArguments; ++n) t << ", int " << argument_name(n);
  t << ")\n{\n\n\n";
}

void write_declarations(Text& t, WireNumber wire_count) {
  for (WireNumber w = 0; w < wire_count; w += kWiresPerDeclaration) {
    // Input wires the circuit never reads are still set, by design.
    t << (w < kInputWires ? "  [[maybe_unused]] unsigned char " : "  unsigned char ");
    const WireNumber end = std::min<WireNumber>(w + kWiresPerDeclaration, wire_count);
    for (WireNumber v = w; v < end; ++v) {
      if (v != w) t << ", ";
      t.wire(v);
    }
    t << ";\n";
  }
  t << "\n\n\n";
  t << "  int pow_lookup[16] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, "
       "8192, 16384, 32768};\n";
  t << "  int pow_res = 0;\n";
  t << "  int cond_res = 0;\n";
}

// The byte of argument n onto wires 8n..8n+7. The arithmetic is unsigned so
// that no int value, INT_MIN included, overflows.
void write_input_block(Text& t, int n) {
  const std::string arg = argument_name(n);
  const std::string bits = "temp" + std::to_string(n);
  t << "  int " << bits << "[8];\n\n";
  t << "  for (int i = 0; i < 8; i++)\n  {\n";
  t << "    pow_res = pow_lookup[7 - i];\n";
  t << "    cond_res = (int)((((unsigned int)" << arg
    << " - (unsigned int)pow_res) >> 31) ^ 1u);\n";
  t << "    " << arg << " = (int)((unsigned int)" << arg
    << " - (unsigned int)pow_res * (unsigned int)cond_res);\n";
  t << "    " << bits << "[7 - i] = cond_res;\n";
  t << "  }\n\n";
  for (int b = 0; b < 8; ++b) {
    t << "  ";
    t.wire(static_cast<WireNumber>(8 * n + b))
        << " = (unsigned char)" << bits << "[" << b << "];\n";
  }
  t << "\n\n";
}

void write_gate(Text& t, const Netlist& netlist, const Emission& e, NodeId node) {
  const Gate& gate = netlist.gate(node);
  t << "  ";
  t.wire(e.wire[node]) << " = ";
  const auto binary = [&](std::string_view op) {
    t.wire(e.wire[gate.first]) << op;
    t.wire(e.wire[gate.second]);
  };
  switch (gate.kind) {
    case GateKind::Xor: binary(" ^ "); break;
    case GateKind::And: binary(" & "); break;
    case GateKind::Or: binary(" | "); break;
    case GateKind::Not:
      t << "!";
      t.wire(e.wire[gate.first]);
      break;
    case GateKind::Const: t << "0"; break;
  }
  t << ";\n";
}

void write_outputs_and_packing(Text& t, WireNumber wire_count) {
  t << "\n\n\n  unsigned char outputs[" << kOutputWires << "] = {";
  for (int j = 0; j < kOutputWires; ++j) {
    if (j) t << ", ";
    t.wire(wire_count - kOutputWires + j);
  }
  t << "};\n\n";
  for (int j = 0; j < kResultWords; ++j) {
    const int bits = j < kCiphertextBytes ? 8 : kTailWires;
    t << "  unsigned int tempOut" << j << " = 0;\n\n";
    t << "  for (int i = 0; i < " << bits << "; i++)\n";
    t << "    tempOut" << j << " |= (unsigned int)outputs[" << 8 * j << " + i] << i;\n\n\n";
    t << "  output[" << j << "] = tempOut" << j << ";\n";
  }
  t << "}\n";
}

// Lives beside des3_enc; the values are ours to choose, so all zero.
constexpr std::string_view kDriver = R"(
int main()
{
  int key[16] = {0};
  int plaintext[8] = {0};
  unsigned int outputs[9];

  des3_enc(outputs, key[0], key[1], key[2], key[3], key[4], key[5], key[6], key[7],
           key[8], key[9], key[10], key[11], key[12], key[13], key[14], key[15],
           plaintext[0], plaintext[1], plaintext[2], plaintext[3],
           plaintext[4], plaintext[5], plaintext[6], plaintext[7]);
  return plaintext[0];
}
)";

}  // namespace

std::string write_unit(const Netlist& netlist, const Emission& emission) {
  if (netlist.outputs().size() != kOutputWires)
    throw std::invalid_argument("the unit needs exactly " + std::to_string(kOutputWires) +
                                " outputs, not " + std::to_string(netlist.outputs().size()));
  Text t;
  t.reserve(48 * static_cast<std::size_t>(emission.wire_count));  // about 41 bytes a wire
  t << "// Generated by des3gen. Do not edit.\n\n";
  write_head(t);
  write_declarations(t, emission.wire_count);
  for (int n = 0; n < kArguments; ++n) write_input_block(t, n);
  t << "\n\n";
  for (NodeId node : emission.order) write_gate(t, netlist, emission, node);
  write_outputs_and_packing(t, emission.wire_count);
  t << kDriver;
  return t.take();
}
