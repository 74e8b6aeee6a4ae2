# Modules and fuzz areas compile their sources eight to a unit, test programs
# sixteen; turn it off to rebuild one changed file alone while working on it.
option(QUORAVEL_UNITY_BUILD "Compile sources several to a unit" ON)

# Every folder that holds a CMakeLists.txt is added by its parent through
# quoravel_add_subdirectories(), so a new module, test or benchmark folder
# needs no edit outside itself.
#
#   quoravel_add_subdirectories([EXCLUDE name...])
function(quoravel_add_subdirectories)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB children CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(dir "${child}" DIRECTORY)
    if(NOT dir IN_LIST ARG_EXCLUDE)
      add_subdirectory("${dir}")
    endif()
  endforeach()
endfunction()

# Files matching the patterns below `dir`, without those of nested folders that
# hold a CMakeLists.txt of their own (they are other modules).
function(quoravel_own_files out dir)
  set(patterns)
  foreach(pattern IN LISTS ARGN)
    list(APPEND patterns "${dir}/${pattern}")
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS "${dir}/*/CMakeLists.txt")
  foreach(list_file IN LISTS nested)
    get_filename_component(nested_dir "${list_file}" DIRECTORY)
    string(LENGTH "${nested_dir}/" prefix_length)
    set(kept)
    foreach(file IN LISTS files)
      string(SUBSTRING "${file}" 0 ${prefix_length} prefix)
      if(NOT prefix STREQUAL "${nested_dir}/")
        list(APPEND kept "${file}")
      endif()
    endforeach()
    set(files ${kept})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One library per module area. Sources are every .cpp below the module's
# folder (but nested modules), so adding a partition needs no edit here. They
# are compiled eight to a unit, so names in anonymous namespaces must differ
# between the files of one module; SEPARATE lists files (relative to the
# module's folder) that must be compiled alone, such as those that define a
# third-party implementation macro or include a window system's headers.
#
#   quoravel_add_module(foundation_core SHARED DEPENDS ... PRIVATE_DEPENDS ... PCH header... SEPARATE file...)
function(quoravel_add_module name kind)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS;EXCLUDE;PCH;SEPARATE" ${ARGN})
  quoravel_own_files(sources "${CMAKE_CURRENT_SOURCE_DIR}" "*.cpp" "*.h")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QUORAVEL_MODULES ${name})
  # The player linked from the modules' objects links what they link outside
  # the engine, from its own folder.
  if(QUORAVEL_STATIC_PLAYER)
    foreach(dependency IN LISTS ARG_DEPENDS ARG_PRIVATE_DEPENDS)
      if(TARGET ${dependency})
        get_target_property(imported ${dependency} IMPORTED)
        get_target_property(global ${dependency} IMPORTED_GLOBAL)
        if(imported AND NOT global)
          set_property(TARGET ${dependency} PROPERTY IMPORTED_GLOBAL TRUE)
        endif()
      endif()
    endforeach()
  endif()
  add_library(${name} ${kind} ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Code")
  target_link_libraries(${name} PUBLIC quoravel_options ${ARG_DEPENDS}
                        PRIVATE quoravel_module_options ${ARG_PRIVATE_DEPENDS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${QUORAVEL_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 8)
  if(ARG_SEPARATE)
    set_source_files_properties(${ARG_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
endfunction()

# One GoogleTest executable per module area, from every .cpp below the
# current test folder (or DIR below it), without Fixtures/ folders and nested
# folders with a CMakeLists.txt of their own. CTest runs the program once as
# one test: starting a sanitized process per test cost more than most tests.
# WINDOWS: programs that open windows; CTest lists their tests one by one and
# every test process gets an X server of its own (Tests/Support/own-display.sh).
# ONE_PROCESSOR: a GoogleTest filter of the listed tests that keep only one
# core busy, which declare one processor whatever PROCESSORS says.
#
#   quoravel_add_tests(foundation_core_tests LIBS foundation_core [DIR sub] [PCH header...] [WINDOWS] [COST seconds]
#                      [PROCESSORS count] [ONE_PROCESSOR filter])
function(quoravel_add_tests name)
  cmake_parse_arguments(ARG "WINDOWS" "DIR;COST;PROCESSORS;ONE_PROCESSOR" "LIBS;EXCLUDE;PCH" ${ARGN})
  # CTest starts the costliest tests first; a first run has no timings of
  # its own to go by, and a long test started last leaves the other jobs idle.
  set(cost 0)
  if(ARG_COST)
    set(cost ${ARG_COST})
  endif()
  # Cores a test keeps busy: CTest runs no more beside it than -j leaves.
  set(processors 1)
  if(ARG_PROCESSORS)
    set(processors ${ARG_PROCESSORS})
  endif()
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_DIR)
    set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}")
  endif()
  quoravel_own_files(sources "${dir}" "*.cpp")
  list(FILTER sources EXCLUDE REGEX "/Fixtures/")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_executable(${name} ${sources})
  # Test files of one area share most of their headers and templates: built
  # sixteen to a unit they take well under half the compile time (and about
  # 7% less than eight to a unit).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${QUORAVEL_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 16)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main quoravel_options quoravel_test_options)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/Tests")
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${ARG_PCH})
  else()
    target_precompile_headers(${name} REUSE_FROM quoravel_test_pch)
  endif()
  if(ARG_WINDOWS)
    # CTest and the test listing run the program through this.
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/Tests/Support/own-display.sh")
    set(filter "*")
    if(ARG_ONE_PROCESSOR)
      set(filter "-${ARG_ONE_PROCESSOR}")
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_ONE_PROCESSOR}"
                           PROPERTIES ENVIRONMENT "QUORAVEL_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" COST ${cost}
                                      PROCESSORS 1)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}"
                         PROPERTIES ENVIRONMENT "QUORAVEL_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" COST ${cost}
                                    PROCESSORS ${processors})
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QUORAVEL_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" COST ${cost}
                         PROCESSORS ${processors})
  endif()
endfunction()

# Libraries and programs that a test program opens or runs, built beside it
# and named to its sources by file name only, as MACRO="file name"; the tests
# find them with BuiltFile() (Tests/Support/BuiltFiles.h). A path in a
# definition would differ between checkouts and make every unit of the test
# program miss a shared compiler cache.
#
#   quoravel_test_built_files(foundation_core_tests QUORAVEL_FIXTURE_ANSWER_LIBRARY foundation_core_fixture_answer ...)
function(quoravel_test_built_files test)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "quoravel_test_built_files: pairs of a macro and a target")
  endif()
  while(pairs)
    list(POP_FRONT pairs macro target)
    target_compile_definitions(${test} PRIVATE ${macro}="$<TARGET_FILE_NAME:${target}>")
    add_dependencies(${test} ${target})
  endwhile()
endfunction()

# One Google Benchmark executable per source; in the test build it also runs
# once as a test, each case for a moment only, so that a benchmark that no
# longer builds or crashes is caught.
#
#   quoravel_add_benchmark(XmlBenchmarks SOURCES XmlBenchmarks.cpp LIBS foundation_xml pugixml::pugixml)
function(quoravel_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark quoravel_options quoravel_test_options)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/Benchmarks")
  target_precompile_headers(${name} REUSE_FROM quoravel_bench_pch)
  if(QUORAVEL_BUILD_TESTS)
    add_test(NAME ${name}_smoke COMMAND ${name} --benchmark_min_time=0.001 --benchmark_color=false)
    set_tests_properties(${name}_smoke PROPERTIES LABELS benchmark-smoke)
  endif()
endfunction()

# The engine's modules that `root` links, directly or through other modules.
function(quoravel_module_closure out root)
  get_property(modules GLOBAL PROPERTY QUORAVEL_MODULES)
  set(seen)
  set(pending ${root})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT current IN_LIST modules)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(links ${current} LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Libraries outside the engine that only the engine's modules load, linked
# into the player from their static archives, dependents before what they
# use. Each shared object left in the process's global scope is one more
# place every later symbol lookup tries first: the Vulkan drivers and their
# shader compiler, opened when the window is made, resolve over 20,000
# symbols through that scope, and each object is also opened and relocated
# before the player starts.
set(QUORAVEL_PLAYER_ARCHIVES angelscript-addon angelscript mbedtls mbedx509 mbedcrypto vorbisfile luajit-5.1 fribidi
    CACHE STRING "Libraries the optimised player takes from their static archives")

# The archive of a library that `link` names (a name, a path to its shared
# library or an imported target that links it), when it is one of
# QUORAVEL_PLAYER_ARCHIVES and its archive is installed; empty otherwise.
function(quoravel_player_archive out link)
  set(${out} "" PARENT_SCOPE)
  get_filename_component(file "${link}" NAME)
  string(REGEX REPLACE "^lib" "" name "${file}")
  string(REGEX REPLACE "\\.so(\\..*)?$" "" name "${name}")
  if(NOT name IN_LIST QUORAVEL_PLAYER_ARCHIVES)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${name}" id)
  find_library(QUORAVEL_ARCHIVE_${id} NAMES lib${name}.a)
  if(QUORAVEL_ARCHIVE_${id})
    set(${out} "${QUORAVEL_ARCHIVE_${id}}" PARENT_SCOPE)
  endif()
endfunction()

# `links` with the libraries of QUORAVEL_PLAYER_ARCHIVES replaced by their
# archives, which go first in the order of that list, each once.
function(quoravel_take_player_archives out)
  set(archives)
  set(kept)
  foreach(link IN LISTS ARGN)
    set(items ${link})
    if(TARGET ${link})
      get_target_property(imported ${link} IMPORTED)
      if(NOT imported)
        list(APPEND kept ${link})
        continue()
      endif()
      get_target_property(items ${link} INTERFACE_LINK_LIBRARIES)
      set(taken FALSE)
      foreach(item IN LISTS items)
        quoravel_player_archive(archive "${item}")
        if(archive)
          set(taken TRUE)
        endif()
      endforeach()
      if(NOT taken)
        list(APPEND kept ${link})
        continue()
      endif()
    endif()
    foreach(item IN LISTS items)
      quoravel_player_archive(archive "${item}")
      if(archive)
        list(APPEND archives ${archive})
      else()
        list(APPEND kept ${item})
      endif()
    endforeach()
  endforeach()
  set(ordered)
  foreach(name IN LISTS QUORAVEL_PLAYER_ARCHIVES)
    string(MAKE_C_IDENTIFIER "${name}" id)
    if(QUORAVEL_ARCHIVE_${id} AND "${QUORAVEL_ARCHIVE_${id}}" IN_LIST archives)
      list(APPEND ordered "${QUORAVEL_ARCHIVE_${id}}")
    endif()
  endforeach()
  set(${out} ${ordered} ${kept} PARENT_SCOPE)
endfunction()

function(quoravel_link_module_objects_now target root)
  quoravel_module_closure(closure ${root})
  get_property(modules GLOBAL PROPERTY QUORAVEL_MODULES)
  set(outside)
  foreach(module IN LISTS closure)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${module}>)
    get_target_property(links ${module} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(NOT link IN_LIST modules)
        list(APPEND outside ${link})
      endif()
    endforeach()
  endforeach()
  quoravel_take_player_archives(outside ${outside})
  target_link_libraries(${target} PRIVATE ${outside})
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${root},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${root},INTERFACE_COMPILE_DEFINITIONS>)
endfunction()

# With QUORAVEL_STATIC_PLAYER a program is linked from the objects of every
# module that `root` reaches, as those modules' shared libraries hold them, and
# from what they link outside the engine; otherwise it links `root`. The
# modules stay shared libraries for every other program. The closure is taken
# once every folder has declared its links.
#
#   quoravel_link_modules(Player engine_player)
function(quoravel_link_modules target root)
  if(QUORAVEL_STATIC_PLAYER)
    add_dependencies(${target} ${root})
    cmake_language(EVAL CODE "
      cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL quoravel_link_module_objects_now ${target} ${root})")
  else()
    target_link_libraries(${target} PRIVATE ${root})
  endif()
endfunction()
