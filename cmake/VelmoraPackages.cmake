# velmora_add_package(<name> SOURCES ... [LIBS ...] [LINKABLE])
# A run-time package: <build>/lib/velmora/packages/<name>.so, installed to
# lib/velmora/packages. It links vmo_Std (the loader has it loaded already) and finds
# libvmo_Std.so and the packages it requires beside itself or two folders up.
# LINKABLE makes a package other packages link against (as one package requires another);
# its code stays loaded once loaded, since packages that require it keep objects of its
# classes alive.
set(VELMORA_PACKAGE_DIR ${PROJECT_BINARY_DIR}/lib/velmora/packages)
file(MAKE_DIRECTORY ${VELMORA_PACKAGE_DIR})

function(velmora_add_package name)
  cmake_parse_arguments(P "LINKABLE" "" "SOURCES;LIBS" ${ARGN})
  if(P_LINKABLE)
    add_library(${name} SHARED ${P_SOURCES})
    target_link_options(${name} PRIVATE -Wl,-z,nodelete)
  else()
    add_library(${name} MODULE ${P_SOURCES})
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${VELMORA_PACKAGE_DIR})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC velmora_std ${P_LIBS})
  install(TARGETS ${name} LIBRARY DESTINATION lib/velmora/packages)
  velmora_run_path(${name} INSTALLED "\$ORIGIN" "\$ORIGIN/../.." BUILT ${PROJECT_BINARY_DIR}/framework
    DESTINATION lib/velmora/packages)
endfunction()
