# Warnings, sanitizers and fuzzing instrumentation for every target in the tree.
add_compile_options(-Wall -Wextra)
if(VELMORA_WERROR)
  add_compile_options(-Werror)
endif()
# In a unity build every source is included into a batch file, where GCC takes a class with a
# base from an anonymous namespace (every test fixture of a TEST_F there) for one in a header.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

if(VELMORA_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# lld links several times faster than the default linker (libvmo_Std.so: 1.6 s of CPU against
# 4.5 s), which every test binary of the three trees pays. Empty for the compiler's default.
set(VELMORA_LINKER "lld" CACHE STRING "Linker to use: lld, gold, bfd, or empty for the default")
if(VELMORA_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${VELMORA_LINKER}" VELMORA_HAVE_LINKER_${VELMORA_LINKER})
  if(VELMORA_HAVE_LINKER_${VELMORA_LINKER})
    add_link_options(-fuse-ld=${VELMORA_LINKER})
    # Static initialisers and cold code in sections of their own, as the default linker's
    # script places them: a program's start reads fewer pages of code.
    if(VELMORA_LINKER STREQUAL "lld")
      add_link_options(-Wl,-z,keep-text-section-prefix)
    endif()
  else()
    message(STATUS "Linker ${VELMORA_LINKER} not usable; the compiler's default links")
  endif()
endif()
