# vorla_fuzz_targets(LABEL <label> DEPS <targets>... [SOURCES <fuzz sources>...])
#
# The libFuzzer targets of the calling folder (every fuzz/*_fuzz.cpp, or the SOURCES given) in
# the normal build. Each source, whose LLVMFuzzerTestOneInput takes one input, becomes the
# program vorla_<file name>, linked with DEPS: under GCC with the shared replay main
# (cmake/fuzz/replay_main.cpp), which runs the target over every file it is given (each twice:
# from an exact heap copy and from the end of a page before an unreadable one); under
# Clang with libFuzzer itself (-runs=0 replays the same way). The seed corpus, kept in the tree
# with the inputs that once crashed, is fuzz/corpus/<file name without _fuzz>/ when the folder
# has one, else fuzz/corpus/; its replay is the CTest test vorla_<file name>_corpus with the
# labels `fuzz` and LABEL. So every build compiles every target and every test run replays
# every seed (under AddressSanitizer in scripts/test); long fuzzing runs are the clang scripts'
# (fuzz/run_fuzzers.sh), outside CI.
function(vorla_fuzz_targets)
  cmake_parse_arguments(A "" "LABEL" "DEPS;SOURCES" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT A_LABEL)
    message(FATAL_ERROR "vorla_fuzz_targets (${dir}): LABEL is required")
  endif()
  set(sources ${A_SOURCES})
  if(NOT sources)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/fuzz/*_fuzz.cpp)
  endif()
  if(NOT sources)
    message(FATAL_ERROR "vorla_fuzz_targets (${dir}): no fuzz/*_fuzz.cpp")
  endif()

  # The replay main is compiled once for every target of the build.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT TARGET vorla_fuzz_replay)
    add_library(vorla_fuzz_replay OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzz/replay_main.cpp)
    target_include_directories(vorla_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR})
  endif()

  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" seeds ${stem})
    if(IS_DIRECTORY ${dir}/fuzz/corpus/${seeds})
      set(corpus ${dir}/fuzz/corpus/${seeds})
    elseif(IS_DIRECTORY ${dir}/fuzz/corpus)
      set(corpus ${dir}/fuzz/corpus)
    else()
      message(FATAL_ERROR "vorla_fuzz_targets: ${source} has no seed corpus "
                          "(fuzz/corpus/${seeds}/ or fuzz/corpus/)")
    endif()

    set(program vorla_${stem})
    add_executable(${program} ${source})
    target_link_libraries(${program} PRIVATE ${A_DEPS})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${program} PRIVATE -fsanitize=fuzzer)
      target_link_options(${program} PRIVATE -fsanitize=fuzzer)
    else()
      target_link_libraries(${program} PRIVATE vorla_fuzz_replay)
    endif()
    # Never installed: linked at a fixed address like the test programs.
    set_property(TARGET ${program} APPEND PROPERTY LINK_OPTIONS -no-pie)
    add_test(NAME ${program}_corpus COMMAND ${program} -runs=0 ${corpus})
    set_tests_properties(${program}_corpus PROPERTIES LABELS "fuzz;${A_LABEL}" TIMEOUT 300)
  endforeach()
endfunction()
