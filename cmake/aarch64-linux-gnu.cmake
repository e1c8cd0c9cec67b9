# Cross build for arm64 with Debian's aarch64 GCC: -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# -DQV_ARM64_SYSROOT=<folder> (the arm64 packages unpacked, see scripts/cross-arm64; empty: the
# arm64 packages installed on this machine through multiarch). Programs built here run through
# qemu-aarch64, in the tests and in the data build alike.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(QV_ARM64_SYSROOT "" CACHE PATH "The arm64 packages unpacked (empty: installed through multiarch)")
# The compiler checks configure a project of their own in this process: the same choice there.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_ARM64_SYSROOT)
if(QV_ARM64_SYSROOT)
  set(CMAKE_SYSROOT ${QV_ARM64_SYSROOT})
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${QV_ARM64_SYSROOT})
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${QV_ARM64_SYSROOT})
  set(ENV{PKG_CONFIG_LIBDIR}
      "${QV_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${QV_ARM64_SYSROOT}/usr/share/pkgconfig")
  # The libraries' own dependencies are found inside the sysroot at link time.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${QV_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu \
-Wl,-rpath-link,${QV_ARM64_SYSROOT}/lib/aarch64-linux-gnu")
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
