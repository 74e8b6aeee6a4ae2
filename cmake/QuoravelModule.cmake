# One library per module area. Sources are every .cpp below the module's
# folder, so adding a partition needs no edit here.
#
#   quoravel_add_module(foundation_core SHARED DEPENDS ... PRIVATE_DEPENDS ...)
function(quoravel_add_module name kind)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} ${kind} ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Code")
  target_link_libraries(${name} PUBLIC quoravel_options ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# One GoogleTest executable per module area, from every .cpp below the
# given test folder. Tests are listed by CTest one by one.
#
#   quoravel_add_tests(foundation_core_tests DIR Foundation/Core LIBS foundation_core)
function(quoravel_add_tests name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main quoravel_options)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/Tests")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QUORAVEL_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# One Google Benchmark executable per file given.
function(quoravel_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Peer libraries (Abseil, oneTBB, pugixml, RapidJSON) are linked per program where used.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark quoravel_options)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/Benchmarks")
endfunction()
