#include "netlist.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Netlist, RefusesMalformedGatesAndOutputs) {
  Netlist net;
  const NodeId g = net.add_not(Netlist::input(3));
  EXPECT_THROW(net.add_xor(Netlist::input(2), Netlist::input(2)), std::invalid_argument);
  EXPECT_THROW(net.add_and(g, g + 1), std::invalid_argument);
  EXPECT_THROW(Netlist::input(192), std::out_of_range);
  EXPECT_THROW(net.set_outputs({Netlist::input(4)}), std::invalid_argument);
  EXPECT_THROW(net.set_outputs({g, g}), std::invalid_argument);
}

}  // namespace
