/*
 * Checks the text write_unit produces by indexing lines of des3_enc. Each circuit has W wires: 192
 * input wires plus one per gate statement, so W = 290 with no extra XORs. function_lines_for
 * predicts the line count, and each expected statement sits at an offset derived from W, so any
 * change to an emitted line or blank shifts these offsets.
 */
#include "unit_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit_test_support.h"
#include "emission.h"
#include "netlist.h"
#include "output_tail.h"

namespace {

// A circuit of 98 + `extra` statements: `extra` chained XORs feed output 0.
Netlist circuit_with(int extra) {
  Netlist net;
  std::array<NodeId, kCiphertextBits> bits;
  NodeId chain = Netlist::input(0);
  for (int i = 0; i < extra; ++i) chain = net.add_xor(chain, Netlist::input(1 + i % 2));
  for (int j = 0; j < kCiphertextBits; ++j)
    bits[j] = net.add_not(j == 0 ? chain : Netlist::input(j));
  set_outputs_with_tail(net, bits);
  return net;
}

// Lines of des3_enc for W wires, section by section as the writer lays them out.
long function_lines_for(long w) {
  // Twenty lines per argument: the temp array and a blank, the seven-line loop and a blank, eight
  // wire assignments and two blanks. Seven lines per result word: tempOut and a blank, the for
  // line, its body and two blanks, then the store.
  return 1               // head
         + 3             // opening brace, two blank lines
         + (w + 9) / 10  // declarations, ten wires a line
         + 3             // blank lines
         + 3             // pow_lookup, pow_res, cond_res
         + 20 * 24       // an input block per argument
         + 2             // blank lines
         + (w - 192)     // gate statements
         + 3             // blank lines
         + 1             // outputs[96]
         + 1             // blank line
         + 7 * 9         // a packing block per result word
         + 1;            // closing brace
}

TEST(UnitWriter, LayoutFollowsFromTheWireCount) {
  // Extra 0, 1, 9, 10 and 11 give W = 290, 291, 299, 300 and 301, so the last declaration line
  // holds 10, 1, 9, 10 and 1 wires.
  for (int extra : {0, 1, 2, 9, 10, 11, 300}) {
    const Netlist net = circuit_with(extra);
    const Emission e = emit(net);
    const std::vector<std::string> lines = des3_enc_lines(write_unit(net, e));
    const long w = e.wire_count;
    SCOPED_TRACE("W = " + std::to_string(w));
    ASSERT_EQ(static_cast<long>(lines.size()), function_lines_for(w));

    const long declarations = (w + 9) / 10;
    // Declarations start at index 4, after the head, the brace and two blanks; W = 291 needs 30 of
    // them, the last holding only in290.
    const std::string& last_declaration = lines[4 + declarations - 1];
    const long in_last = std::count(last_declaration.begin(), last_declaration.end(), ',') + 1;
    EXPECT_EQ(in_last, w % 10 == 0 ? 10 : w % 10);
    EXPECT_NE(last_declaration.find("in" + std::to_string(w - 1) + ";"), std::string::npos);
    EXPECT_NE(lines[4].find("in0, in1,"), std::string::npos);

    const long gates = 4 + declarations + 3 + 3 + 480 + 2;
    EXPECT_EQ(lines[gates - 1], "");
    // The last statement must set the top wire, W - 1, with a NOT. Three blanks later the outputs
    // begin at W - 96, because the 96 outputs take the highest wires.
    EXPECT_EQ(lines[gates + w - 192 - 1].find("  in" + std::to_string(w - 1) + " = !"), 0u);
    const std::string& outputs = lines[gates + w - 192 + 3];
    EXPECT_EQ(outputs.find("  unsigned char outputs[96] = {in" + std::to_string(w - 96) + ", "),
              0u);
    EXPECT_EQ(lines[lines.size() - 2], "  output[8] = tempOut8;");
  }
}

TEST(UnitWriter, HeadAndInputBlocks) {
  const Netlist net = circuit_with(0);
  const std::vector<std::string> lines = des3_enc_lines(write_unit(net, emit(net)));
  const std::string& head = lines[0];
  // There is one comma after the output pointer and one before each of the 24 arguments. Arguments
  // 0 to 15 are k01..k16 and 16 to 23 are p01..p08.
  EXPECT_EQ(std::count(head.begin(), head.end(), ','), 24);
  EXPECT_NE(head.find("(unsigned int *output, int k01, int k02,"), std::string::npos);
  EXPECT_NE(head.find(", int k16, int p01,"), std::string::npos);
  EXPECT_NE(head.find(", int p08)"), std::string::npos);

  // 29 declaration lines for W = 290, then three blanks and the three lookup lines.
  const std::size_t first_block = 4 + 29 + 3 + 3;  // W = 290
  for (int n : {0, 15, 16, 23}) {
    const std::size_t at = first_block + 20 * n;
    EXPECT_EQ(lines[at], "  int temp" + std::to_string(n) + "[8];");
    EXPECT_EQ(lines[at + 2].find("  for (int i = 0;"), 0u);
    // Offset 10 skips the array line, a blank, the loop and a blank; bit b of argument n lands on
    // wire 8n + b.
    EXPECT_EQ(lines[at + 10], "  in" + std::to_string(8 * n) + " = (unsigned char)temp" +
                                  std::to_string(n) + "[0];");
    EXPECT_EQ(lines[at + 17], "  in" + std::to_string(8 * n + 7) + " = (unsigned char)temp" +
                                  std::to_string(n) + "[7];");
  }
}

TEST(UnitWriter, GateStatementForms) {
  Netlist net;
  std::array<NodeId, kCiphertextBits> bits;
  const NodeId x = net.add_xor(Netlist::input(5), Netlist::input(3));
  const NodeId a = net.add_and(x, Netlist::input(7));
  const NodeId o = net.add_or(Netlist::input(9), a);
  bits[0] = net.add_not(o);
  for (int j = 1; j < kCiphertextBits; ++j) bits[j] = net.add_not(Netlist::input(j));
  set_outputs_with_tail(net, bits);
  const Emission e = emit(net);
  const std::string unit = write_unit(net, e);
  // The NOT feeding output 0 takes W - 96, the first output wire; the constant is expected on the
  // wire just below it.
  const std::string statements[] = {std::string("  in192 = in5 ^ in3;\n"),
                                    "  in193 = in192 & in7;\n", "  in194 = in9 | in193;\n",
                                    "  in" + std::to_string(e.wire_count - 96) + " = !in194;\n",
                                    "  in" + std::to_string(e.wire_count - 97) + " = 0;\n"};
  for (const std::string& line : statements) EXPECT_NE(unit.find(line), std::string::npos) << line;
}

TEST(UnitWriter, RefusesAnOutputListOfAnotherLength) {
  Netlist net;
  net.set_outputs({net.add_not(Netlist::input(0))});
  EXPECT_THROW(write_unit(net, emit(net)), std::invalid_argument);
}

}  // namespace
