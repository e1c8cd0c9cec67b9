# Every target of ours gets the same warning set.
add_compile_options(-Wall -Wextra)

# The same floating-point results on every processor: no multiply-add fused where the source
# has a multiply and an add (aarch64 and x86 with FMA would round once instead of twice).
add_compile_options(-ffp-contract=off)
