# Test and fuzzer registration.
include(GoogleTest)

add_custom_target(velmora_all_tests)

# The sanitizer tree builds and runs only the tests of these labels: the code that parses
# outside input or manages lifetimes by hand. Everything else runs in the normal tree only.
set(VELMORA_ASAN_LABELS base storage rtti script vcl framework fiscal dbudf db templates
    CACHE STRING "Labels whose tests run in the sanitizer tree")
add_custom_target(velmora_fuzzers)

# velmora_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [DEPENDS targets...]
#                  [TIMEOUT s] [NO_ASAN] [SERIAL] [ENVIRONMENT k=v ...])
# Registers a GoogleTest binary with CTest, one CTest test per test case.
# NO_ASAN keeps it out of the sanitizer tree (labelled no_asan elsewhere), as does a
# label list without any of VELMORA_ASAN_LABELS;
# SERIAL runs its cases one at a time (they share an outside resource).
function(velmora_add_test name)
  cmake_parse_arguments(T "NO_ASAN;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;DEPENDS;ENVIRONMENT" ${ARGN})
  if(VELMORA_FUZZ)
    return()
  endif()
  if(VELMORA_ASAN)
    if(T_NO_ASAN)
      return()
    endif()
    set(wanted FALSE)
    foreach(l IN LISTS T_LABELS)
      if(l IN_LIST VELMORA_ASAN_LABELS)
        set(wanted TRUE)
      endif()
    endforeach()
    if(NOT wanted)
      return()
    endif()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  add_dependencies(velmora_all_tests ${name})
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(labels ${T_LABELS})
  if(T_NO_ASAN)
    list(APPEND labels no_asan)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "VELMORA_BINARY_DIR=${PROJECT_BINARY_DIR}" ${T_ENVIRONMENT})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  # Labels and environment are lists, which gtest_discover_tests would split into separate
  # property names; a script run after the discovered tests sets them whole.
  set(list_props "${CMAKE_CURRENT_BINARY_DIR}/${name}_list_properties.cmake")
  file(WRITE "${list_props}"
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${labels}]==] ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${list_props}")
endfunction()

# velmora_add_fuzzer(<name> SOURCES ... [LIBS ...] [CORPUS dir])
# With VELMORA_FUZZ: a libFuzzer binary in <build>/fuzz/. Otherwise: the same entry point
# linked with a replay driver and run over the seed corpus as an ordinary test, so the
# target keeps compiling and the seeds keep passing.
function(velmora_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(VELMORA_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    add_dependencies(velmora_fuzzers ${name})
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz-corpora)
    if(F_CORPUS)
      file(WRITE ${PROJECT_BINARY_DIR}/fuzz-corpora/${name} "${F_CORPUS}")
    endif()
    return()
  endif()
  if(VELMORA_ASAN)
    return() # the libFuzzer build runs these under the sanitizers already
  endif()
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  add_dependencies(velmora_all_tests ${name}_replay)
  if(F_CORPUS)
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES LABELS "fuzz" TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
