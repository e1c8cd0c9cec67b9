# Emits the Blowfish initial tables: the first 8336 hex digits of pi's fraction,
# computed with Machin's formula in fixed-point integer arithmetic.
# Regenerate: python3 tools/blowfish-tables/pi_tables.py > src/base/BlowfishTables.cpp
#             clang-format -i src/base/BlowfishTables.cpp
import sys

DIGITS = 8336
GUARD = 64
BITS = DIGITS * 4 + GUARD
ONE = 1 << BITS

def arctan_inv(x):
    # arctan(1/x) * ONE
    total = 0
    term = ONE // x
    x2 = x * x
    n = 1
    sign = 1
    while term:
        total += sign * (term // n)
        term //= x2
        n += 2
        sign = -sign
    return total

pi = 4 * (4 * arctan_inv(5) - arctan_inv(239))
frac = pi - 3 * ONE
frac >>= GUARD
hexs = format(frac, "0%dx" % DIGITS)
assert len(hexs) == DIGITS
words = [int(hexs[i:i + 8], 16) for i in range(0, DIGITS, 8)]
assert len(words) == 18 + 1024

out = []
out.append("// Initial Blowfish subkeys and boxes: the fractional hexadecimal digits of pi, in order")
out.append("// (P first, then the four boxes). Generated once with integer arithmetic (Machin's formula).")
out.append('#include "base/BlowfishTables.h"')
out.append("")
out.append("namespace blowfish_tables {")
out.append("")
def emit(name, ws):
    out.append("const std::uint32_t %s = {" % name)
    for i in range(0, len(ws), 6):
        out.append("    " + ", ".join("0x%08Xu" % w for w in ws[i:i + 6]) + ",")
    out.append("};")
    out.append("")
emit("kInitialP[kPWords]", words[:18])
out.append("const std::uint32_t kInitialS[kSBoxes][kSBoxWords] = {")
for b in range(4):
    ws = words[18 + 256 * b: 18 + 256 * (b + 1)]
    out.append("    {")
    for i in range(0, 256, 6):
        out.append("        " + ", ".join("0x%08Xu" % w for w in ws[i:i + 6]) + ",")
    out.append("    },")
out.append("};")
out.append("")
out.append("}  // namespace blowfish_tables")
sys.stdout.write("\n".join(out) + "\n")
