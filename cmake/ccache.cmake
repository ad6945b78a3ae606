# The same sources are compiled in several build trees (the tests, the handheld's armhf tool, the
# ARM suite, the packages): through ccache each is compiled once. An object file does not depend
# on the tree it was built in, so the working folder is left out of ccache's hash.
find_program(BDU_CCACHE_PROGRAM ccache REQUIRED)
set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_NOHASHDIR=true ${BDU_CCACHE_PROGRAM})
set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
