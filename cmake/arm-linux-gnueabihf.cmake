# Cross build for the handheld's processor family, 32-bit ARM with hardware floating point, with
# Debian's arm-linux-gnueabihf toolchain. Test programs run under qemu-arm with the armhf runtime
# installed through multiarch (libc6:armhf and the libraries the tool links): the host's loader
# cache names those, so the toolchain's own copies of the runtime are not mixed in.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(BDU_ARM_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${BDU_ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BDU_ARM_TRIPLET}-g++)

set(BDU_ARM_SYSROOT /usr/${BDU_ARM_TRIPLET})
# Libraries installed through multiarch (the `:armhf` packages) live in /usr/lib/arm-linux-gnueabihf.
set(CMAKE_FIND_ROOT_PATH ${BDU_ARM_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only packages (CLI11, nlohmann-json) keep their configs in the architecture-independent
# /usr/share/cmake; compiled libraries are looked up in the armhf folders only.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config answers for the armhf libraries, not this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${BDU_ARM_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# Qt for armhf comes through multiarch; its code generators (moc, rcc) are this machine's own.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

find_program(BDU_QEMU_ARM NAMES qemu-arm qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BDU_QEMU_ARM} -L /)

# 64-bit file offsets and inode numbers: without them readdir and stat fail with EOVERFLOW on
# file systems whose numbers do not fit 32 bits, as a 64-bit host's often do under qemu-arm.
add_compile_definitions(_FILE_OFFSET_BITS=64)
