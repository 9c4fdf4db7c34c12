# Cross-builds for 64-bit ARM Linux with Debian's cross compilers and the arm64 library packages
# installed beside the host's (scripts/setup-arm64.sh). Test programs run under qemu's user-mode
# emulator. The emulator finds the arm64 loader and libraries where multiarch put them, so no
# QEMU_LD_PREFIX: pointed at the cross compiler's own libc, every program hangs at its first thread.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

# pkg-config reads the arm64 packages' files only, and those a build folder unpacked for itself.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
# The compiler checks read this file again in folders of their own: the build folder's is kept.
get_property(raro_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT raro_in_try_compile)
  set(RARO_ARM64_SYSROOT "${CMAKE_BINARY_DIR}/sysroot" CACHE PATH "Packages unpacked for this build (scripts/setup-arm64.sh)")
  set(ENV{PKG_CONFIG_PATH} "${RARO_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig")
  # ISA-L's shared library is there and nowhere else, so installed programs look for it there too.
  set(CMAKE_INSTALL_RPATH "${RARO_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
endif()

# No arm64 Java machine is installed beside the host's: raro-sim runs the simulated Java side.
set(RARO_JAVA OFF CACHE BOOL "Build the Java side where a JDK is found")
