# Compiler settings shared by every target of the project.

find_program(QUORAVEL_CCACHE ccache)
if(QUORAVEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER "${QUORAVEL_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/ccache-launch.sh" "${QUORAVEL_CCACHE}")
endif()

# Debug builds, the test script's among them, link with mold or lld where
# one is installed; optimised builds keep the compiler's default linker.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(QUORAVEL_FAST_LINKER_DEFAULT ON)
endif()
include(Linker)

add_library(quoravel_options INTERFACE)
target_compile_options(quoravel_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  -fno-exceptions
  # Relative source paths in assertion reports and debug info, so that
  # builds from different checkouts share the compiler cache.
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

if(QUORAVEL_SANITIZE)
  # GCC's undefined group leaves out float-to-integer conversions out of the
  # target's range (or NaN), which are undefined as well; they stop a test too.
  set(QUORAVEL_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow
      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  target_compile_options(quoravel_options INTERFACE ${QUORAVEL_SANITIZER_FLAGS})
  target_link_options(quoravel_options INTERFACE ${QUORAVEL_SANITIZER_FLAGS})
endif()

# Test and benchmark programs keep AddressSanitizer and the arithmetic, bounds
# and value checks, and leave the checks on every member access and reference
# binding (null, alignment, dynamic type) to the engine's libraries, which keep
# them all: unoptimized, those checks took over a third of a test unit's
# compile time, and a null access in test code stops the run as a SEGV report.
add_library(quoravel_test_options INTERFACE)
if(QUORAVEL_SANITIZE)
  target_compile_options(quoravel_test_options INTERFACE -fno-sanitize=null,alignment,vptr)
endif()

# Flags of the engine's own libraries only (quoravel_add_module). Sanitized
# library code runs at -Og so that instrumented tests stay quick (-O1 ran them
# little quicker and took nearly twice as long to compile); test code is left
# at the build type's level, which compiles in half the time.
add_library(quoravel_module_options INTERFACE)
# A library's calls to its own exported functions bind inside it and can
# inline; nothing here replaces an engine function from outside.
target_compile_options(quoravel_module_options INTERFACE -fno-semantic-interposition)
if(QUORAVEL_SANITIZE)
  target_compile_options(quoravel_module_options INTERFACE -Og)
endif()

# Line tables only (-g1): backtraces and sanitizer reports keep functions,
# files and lines, and a unit compiles in about two thirds of the time. The
# test script turns it on; a build for a debugger leaves it off.
option(QUORAVEL_LINE_TABLES_ONLY "Debug information of line tables only (-g1)" OFF)
if(QUORAVEL_LINE_TABLES_ONLY)
  target_compile_options(quoravel_options INTERFACE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endif()
