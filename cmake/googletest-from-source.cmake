# Builds GoogleTest from a source tree (Debian's googletest package puts one in /usr/src/googletest)
# and makes find_package(GTest) resolve to it, for targets that have no prebuilt GoogleTest, such
# as the ARM cross build.
include(FetchContent)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
FetchContent_Declare(GTest SOURCE_DIR ${BDU_GTEST_SOURCE_DIR} OVERRIDE_FIND_PACKAGE)
FetchContent_MakeAvailable(GTest)
