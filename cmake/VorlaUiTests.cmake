# vorla_ui_tests(<name> LABEL <area> SOURCES <files>... [DEPS <targets>...]
#                [LSAN_SUPPRESSIONS <file> [LSAN_TESTS <regex>] [LSAN_DEPTH <frames>]])
#
# A GoogleTest program for the user interface: it runs with the harness's main (a GUI
# application, offscreen unless QT_QPA_PLATFORM says otherwise, and the Qt main dispatcher).
# Its tests carry the label `ui` beside their area's. LeakSanitizer checks them with no
# suppression, except the web engine's programs (LABEL webview): they take
# scripts/lsan-webengine.supp, whose lines name the engine's and fontconfig's own allocations, and
# a program given LSAN_SUPPRESSIONS, which takes that file (each line naming one frame of a
# library's own). Either runs with the full unwinder, so that a stack reaches the named frame
# through libraries built without frame pointers. The full unwinder walks every allocation's
# stack by its unwind tables, which makes a window's start about ten times slower: LSAN_TESTS
# gives the file and the full unwinder only to the tests whose names match it (the others run
# with the usual frame-pointer stacks), and LSAN_DEPTH stops each stack at that many frames, as
# deep as the named frames lie.
function(vorla_ui_tests name)
  cmake_parse_arguments(A "" "LABEL;LSAN_SUPPRESSIONS;LSAN_TESTS;LSAN_DEPTH" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${A_DEPS} platform_qt_testing)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # Discovery flattens list-valued properties, so the two labels and the environment are set
  # by a script that runs after the discovered tests are defined.
  set(environment "")
  set(suppressions "${A_LSAN_SUPPRESSIONS}")
  if(A_LABEL STREQUAL "webview")
    set(suppressions "${PROJECT_SOURCE_DIR}/scripts/lsan-webengine.supp")
  endif()
  if(suppressions)
    set(options "suppressions=${suppressions}:print_suppressions=0:fast_unwind_on_malloc=0")
    if(A_LSAN_DEPTH)
      string(APPEND options ":malloc_context_size=${A_LSAN_DEPTH}")
    endif()
    set(environment "ENVIRONMENT \"LSAN_OPTIONS=${options}\"")
  endif()
  set(leaks "")
  # Every test takes the environment unless LSAN_TESTS names some. (ctest reads the script under
  # CMake's oldest policies, where if(TRUE) reads a variable named TRUE, unset: no test took it.)
  if(environment AND A_LSAN_TESTS)
    set(leaks "  if(test MATCHES [==[${A_LSAN_TESTS}]==])
    set_tests_properties(\"\${test}\" PROPERTIES ${environment})
  endif()
")
  elseif(environment)
    set(leaks "  set_tests_properties(\"\${test}\" PROPERTIES ${environment})
")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_ui_properties.cmake)
  file(WRITE ${script} "foreach(test IN LISTS ${name}_TESTS)
  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"ui;${A_LABEL}\")
${leaks}endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  vorla_label_thread_tests(${name} "ui;${A_LABEL}" SOURCES ${A_SOURCES})
endfunction()
