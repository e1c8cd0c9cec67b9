# Every target of ours gets the same warning set.
add_compile_options(-Wall -Wextra)
