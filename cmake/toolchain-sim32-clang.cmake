# The fuzzing build: the simulator's 32-bit x86 data model, compiled with
# Debian's clang for its libFuzzer and sanitizer runtimes.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-sim32.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
