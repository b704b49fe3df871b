// des3_calls [N]: calls des3_enc N times (default 1000) with varying
// arguments, for counting its instructions under callgrind, where wall time
// means nothing. Prints a checksum so the calls cannot be dropped.
#include <cstdio>
#include <cstdlib>

#include "des3_enc.h"
#include "netlist.h"

int main(int argc, char** argv) {
  const long calls = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
  Des3Result out{};
  unsigned int sum = 0;
  for (long n = 0; n < calls; ++n) {
    // Each argument is a byte derived from the previous result.
    Des3Arguments a;
    for (int i = 0; i < kArguments; ++i) a[i] = static_cast<int>((out[i % 8] + 37u * i + n) & 0xff);
    des3_enc(out.data(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
             a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23]);
    for (unsigned int w : out) sum = sum * 31 + w;
  }
  std::printf("%ld calls, checksum %08x\n", calls, sum);
}
