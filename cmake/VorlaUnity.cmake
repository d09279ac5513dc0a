# Unity batches for the test and benchmark programs (and, with VORLA_UNITY_LIBRARIES, the
# libraries).
#
# Every executable whose name ends in "_tests" or "_bench" compiles its files
# VORLA_UNITY_BATCH_SIZE at a time as one unit (CMake's UNITY_BUILD), in the order of its source
# list. The files of one batch share one translation unit, so a test file keeps its names to
# itself: everything it declares stands in a namespace named after the file, around its unnamed
# namespace (namespace vorla::chat::reply_observer_test { namespace { ... } }), and a
# using-directive never stands at file scope, where it would reach the files after it.
#
# A file that cannot share a unit (two system headers that clash, a main that must stay an
# archive member of its own) says why in a comment beside its SKIP_UNITY_BUILD_INCLUSION.
#
# The pass runs once, after every folder is added (cmake_language DEFER), over the targets of
# every directory, so a test program needs nothing of its own to join. It also links those
# programs at a fixed address (-no-pie): they are never installed, and a position-independent
# sanitized program carries one relocation per pointer, a third of its size. In the
# AddressSanitizer tree every program also takes cmake/leak_rules.c, LeakSanitizer's rules for the
# runtime's own allocations.
# A batch of the heaviest test files takes 2 to 4 GB to compile, several times what one file
# took: as many batches compile at once as the machine has 3.5 GB of memory for (the Ninja
# pool vorla_unity), whatever -j says.
cmake_host_system_information(RESULT _vorla_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR VORLA_UNITY_JOBS "${_vorla_memory_mib} / 3584")
if(VORLA_UNITY_JOBS LESS 1)
  set(VORLA_UNITY_JOBS 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS vorla_unity=${VORLA_UNITY_JOBS})

function(_vorla_unity_directory dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    set(unity FALSE)
    if(type STREQUAL "EXECUTABLE" AND VORLA_SANITIZER STREQUAL "address")
      # LeakSanitizer's rules for the runtime's own allocations (the file says which).
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/leak_rules.c)
    endif()
    if(type STREQUAL "EXECUTABLE" AND target MATCHES "_(tests|bench)$")
      # A test or benchmark program is never installed: linked at a fixed address, it carries
      # no relocation for each of its pointers (a quarter of a sanitized program's size).
      set_property(TARGET ${target} APPEND PROPERTY LINK_OPTIONS -no-pie)
      set(unity ${VORLA_UNITY_TESTS})
    elseif(type STREQUAL "EXECUTABLE" AND NOT VORLA_SANITIZER STREQUAL "none")
      # Nor is a sanitized tree's program (the application and the render programs the tests
      # start): the same fixed address saves their third of relocations.
      set_property(TARGET ${target} APPEND PROPERTY LINK_OPTIONS -no-pie)
    elseif(VORLA_UNITY_LIBRARIES AND type STREQUAL "STATIC_LIBRARY")
      set(unity TRUE)
    endif()
    if(unity)
      set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON
        UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${VORLA_UNITY_BATCH_SIZE}
        JOB_POOL_COMPILE vorla_unity)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _vorla_unity_directory(${sub})
  endforeach()
endfunction()

function(_vorla_unity_tests)
  _vorla_unity_directory(${CMAKE_SOURCE_DIR})
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vorla_unity_tests)
