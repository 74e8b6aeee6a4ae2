# The linker of every program and library of a build. On two cores ld took
# about 40 s to link the sanitized test build's 346 programs and libraries
# and 27 s for the fuzz targets; mold and lld took 15 s and 8 s. A build that
# sets QUORAVEL_FAST_LINKER_DEFAULT takes mold, or else lld, where the
# compiler can link with one; others keep the compiler's default linker, so
# the optimised player is linked as before. QUORAVEL_LINKER names one outright
# (empty for the compiler's default).
include_guard(GLOBAL)
include(CheckLinkerFlag)

function(quoravel_pick_linker out)
  set(${out} "" PARENT_SCOPE)
  foreach(candidate mold lld)
    string(TOUPPER "${candidate}" key)
    check_linker_flag(CXX "-fuse-ld=${candidate}" QUORAVEL_LINKS_WITH_${key})
    if(QUORAVEL_LINKS_WITH_${key})
      set(${out} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

if(NOT DEFINED CACHE{QUORAVEL_LINKER})
  set(linker_default "")
  if(QUORAVEL_FAST_LINKER_DEFAULT)
    quoravel_pick_linker(linker_default)
  endif()
  set(QUORAVEL_LINKER "${linker_default}" CACHE STRING
      "Linker passed as -fuse-ld= (mold, lld, gold, bfd); empty for the compiler's default")
endif()

if(QUORAVEL_LINKER)
  add_link_options("-fuse-ld=${QUORAVEL_LINKER}")
  message(STATUS "Linking with ${QUORAVEL_LINKER}")
endif()
