# Every target of ours gets the same warning set.
add_compile_options(-Wall -Wextra)

# The same floating-point results on every processor: no multiply-add fused where the source
# has a multiply and an add (aarch64 and x86 with FMA would round once instead of twice).
add_compile_options(-ffp-contract=off)
# 32-bit x86 without SSE2 computes doubles in the x87's 80 bits: each stored value is rounded to
# a double there, as everywhere else.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error x87
#endif
int main() { return 0; }" QV_DOUBLES_IN_REGISTERS_OF_THEIR_SIZE)
if(NOT QV_DOUBLES_IN_REGISTERS_OF_THEIR_SIZE)
  add_compile_options(-ffloat-store)
endif()
