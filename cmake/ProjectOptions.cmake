# Compiler settings shared by every target of the project.

find_program(QUORAVEL_CCACHE ccache)
if(QUORAVEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER "${QUORAVEL_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${QUORAVEL_CCACHE}")
endif()

add_library(quoravel_options INTERFACE)
target_compile_options(quoravel_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  -fno-exceptions
  # Relative source paths in assertion reports and debug info, so that
  # builds from different checkouts share the compiler cache.
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

if(QUORAVEL_SANITIZE)
  set(QUORAVEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  target_compile_options(quoravel_options INTERFACE ${QUORAVEL_SANITIZER_FLAGS} -O1)
  target_link_options(quoravel_options INTERFACE ${QUORAVEL_SANITIZER_FLAGS})
endif()
