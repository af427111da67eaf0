# Test and fuzzer registration.
include(GoogleTest)

add_custom_target(velmora_all_tests)

# The sanitizer tree builds and runs only the tests of these labels: the code that parses
# outside input or manages lifetimes by hand. Everything else runs in the normal tree only.
#   base       INI files, code pages, format strings, version sections
#   storage    compound files          rtti, vcl   class registry, component text streams
#   script     the script front-ends   framework   application files, item trees
#   fiscal     the printer's serial protocol and its simulator
#   db, dbudf  the data layer and the functions the database server calls
#   comport, devices  the serial packet cutter, device frames and queues
#   designer   the form designer, which frees and re-makes components by hand (undo, paste)
#   templates  the reference-book forms over the data layer (lifetimes of masters and details)
# Left out: automation, fiscalole, loader, service, ide (Qt's D-Bus and HTTP stacks, widget
# programs, and whole processes started by the tests; fiscalole's parsers run under the sanitizers in the fuzz
# tree). A new parser or protocol (script front-ends, the debug protocol, device frames) puts
# its tests under one of these labels, or adds its own label here.
set(VELMORA_ASAN_LABELS base storage rtti script vcl framework fiscal dbudf db comport devices designer templates updater packages scheduler
    CACHE STRING "Labels whose tests run in the sanitizer tree")
add_custom_target(velmora_fuzzers)
# CI builds both trees from scratch: its normal tree leaves the tests the sanitizer tree runs
# to that tree (they run there anyway, under the address and undefined-behaviour checks), and
# builds and runs only the rest. Every test still runs once per CI run.
option(VELMORA_LEAVE_SANITIZED_TESTS "Normal tree: skip the tests of VELMORA_ASAN_LABELS" OFF)

# velmora_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [DEPENDS targets...]
#                  [TIMEOUT s] [NO_ASAN] [SERIAL] [ENVIRONMENT k=v ...])
# Registers a GoogleTest binary with CTest, one CTest test per test case.
# NO_ASAN keeps it out of the sanitizer tree (labelled no_asan elsewhere), as does a
# label list without any of VELMORA_ASAN_LABELS;
# SERIAL runs its cases one at a time (they share an outside resource).
#
# Every test binary costs CI a link and the compile of its own main and fixtures, in three
# trees: put new cases into the existing binary of the folder (or of the subsystem) rather
# than into a new one. Calling velmora_add_test again with the name of an existing binary adds
# to it: the SOURCES, LIBS and DEPENDS are added, LABELS and ENVIRONMENT are merged, the longer
# TIMEOUT wins. So a new front-end or a new folder of a subsystem can put its cases into the
# subsystem's binary from its own CMakeLists.txt. Test names must then differ across the
# files of the binary, and so must names at file scope (the sanitizer and fuzz trees are unity
# builds). Start a binary of its own only for a different main(), a process-wide setting that
# would disturb the other cases, or a dependency the others must not link.
function(velmora_add_test name)
  cmake_parse_arguments(T "NO_ASAN;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;DEPENDS;ENVIRONMENT" ${ARGN})
  if(VELMORA_FUZZ)
    return()
  endif()
  # Merged with what earlier calls for the same binary gave.
  get_property(known GLOBAL PROPERTY _velmora_test_${name}_labels SET)
  if(known)
    get_property(old_labels GLOBAL PROPERTY _velmora_test_${name}_labels)
    get_property(old_env GLOBAL PROPERTY _velmora_test_${name}_env)
    get_property(old_timeout GLOBAL PROPERTY _velmora_test_${name}_timeout)
    get_property(old_no_asan GLOBAL PROPERTY _velmora_test_${name}_no_asan)
    get_property(old_serial GLOBAL PROPERTY _velmora_test_${name}_serial)
    list(APPEND T_LABELS ${old_labels})
    list(REMOVE_DUPLICATES T_LABELS)
    list(APPEND T_ENVIRONMENT ${old_env})
    list(REMOVE_DUPLICATES T_ENVIRONMENT)
    if(NOT T_TIMEOUT OR (old_timeout AND old_timeout GREATER T_TIMEOUT))
      set(T_TIMEOUT ${old_timeout})
    endif()
    if(old_no_asan)
      set(T_NO_ASAN TRUE)
    endif()
    if(old_serial)
      set(T_SERIAL TRUE)
    endif()
  endif()
  set_property(GLOBAL PROPERTY _velmora_test_${name}_labels "${T_LABELS}")
  set_property(GLOBAL PROPERTY _velmora_test_${name}_env "${T_ENVIRONMENT}")
  set_property(GLOBAL PROPERTY _velmora_test_${name}_timeout "${T_TIMEOUT}")
  set_property(GLOBAL PROPERTY _velmora_test_${name}_no_asan "${T_NO_ASAN}")
  set_property(GLOBAL PROPERTY _velmora_test_${name}_serial "${T_SERIAL}")
  set(sanitized FALSE)
  if(NOT T_NO_ASAN)
    foreach(l IN LISTS T_LABELS)
      if(l IN_LIST VELMORA_ASAN_LABELS)
        set(sanitized TRUE)
      endif()
    endforeach()
  endif()
  # The tree a binary goes to is decided once: a later call whose labels moved it would leave
  # the earlier calls' sources out of the sanitizer tree (or the later ones out of the other).
  get_property(decided GLOBAL PROPERTY _velmora_test_${name}_sanitized SET)
  if(decided)
    get_property(was_sanitized GLOBAL PROPERTY _velmora_test_${name}_sanitized)
    if(NOT was_sanitized STREQUAL sanitized)
      message(FATAL_ERROR "velmora_add_test(${name}): this call's labels put the binary into the "
        "sanitizer tree (VELMORA_ASAN_LABELS), those of its earlier calls did not; give every call "
        "the labels that decide the binary's tree")
    endif()
  endif()
  set_property(GLOBAL PROPERTY _velmora_test_${name}_sanitized "${sanitized}")
  if(VELMORA_ASAN AND NOT sanitized)
    return()
  endif()
  if(NOT VELMORA_ASAN AND VELMORA_LEAVE_SANITIZED_TESTS AND sanitized)
    return()
  endif()
  if(TARGET ${name})
    get_target_property(is_test ${name} VELMORA_TEST_BINARY)
    if(NOT is_test)
      message(FATAL_ERROR "velmora_add_test: ${name} is a target, but not a test binary")
    endif()
    target_sources(${name} PRIVATE ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    get_target_property(list_props ${name} VELMORA_TEST_PROPERTIES_FILE)
    set(first FALSE)
  else()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    add_dependencies(velmora_all_tests ${name})
    set(list_props "${CMAKE_CURRENT_BINARY_DIR}/${name}_list_properties.cmake")
    set_target_properties(${name} PROPERTIES VELMORA_TEST_BINARY ON VELMORA_TEST_PROPERTIES_FILE "${list_props}")
    set(first TRUE)
  endif()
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
  set(env "QT_QPA_PLATFORM=offscreen" "VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "VELMORA_BINARY_DIR=${PROJECT_BINARY_DIR}" ${T_ENVIRONMENT})
  # Labels, environment and the rest are lists, which gtest_discover_tests would split into
  # separate property names; a script run after the discovered tests sets them whole.
  set(serial "")
  if(T_SERIAL)
    set(serial "RUN_SERIAL TRUE")
  endif()
  file(WRITE "${list_props}"
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${labels}]==] ENVIRONMENT [==[${env}]==] TIMEOUT ${T_TIMEOUT} ${serial})\n"
    "endif()\n")
  if(first)
    # The properties are set when CTest runs, so later calls may still add to them.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${list_props}")
  endif()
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
  # The sanitizer tree replays the corpora too: CI leaves the libFuzzer tree out.
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  add_dependencies(velmora_all_tests ${name}_replay)
  if(F_CORPUS)
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES LABELS "fuzz" TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
