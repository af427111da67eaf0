# Finds the Firebird client library and headers.
#   Firebird::fbclient   the client library (ibase.h)
#   Firebird::ib_util    the server's allocator for UDF results (ib_util.h)
#   Firebird_UDF_DIR     the engine's folder of UDF libraries
find_path(Firebird_INCLUDE_DIR ibase.h PATH_SUFFIXES firebird)
find_library(Firebird_LIBRARY NAMES fbclient)
find_library(Firebird_IB_UTIL_LIBRARY NAMES ib_util PATHS /usr/lib/x86_64-linux-gnu/firebird/3.0/lib)
find_path(Firebird_UDF_DIR fbudf.so PATHS /usr/lib/x86_64-linux-gnu/firebird/3.0/UDF /usr/lib/firebird/3.0/UDF NO_DEFAULT_PATH)
find_program(Firebird_ISQL NAMES isql-fb isql)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Firebird REQUIRED_VARS Firebird_LIBRARY Firebird_INCLUDE_DIR)

if(Firebird_FOUND AND NOT TARGET Firebird::fbclient)
  add_library(Firebird::fbclient UNKNOWN IMPORTED)
  set_target_properties(Firebird::fbclient PROPERTIES
    IMPORTED_LOCATION "${Firebird_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Firebird_INCLUDE_DIR}")
  if(Firebird_IB_UTIL_LIBRARY)
    add_library(Firebird::ib_util UNKNOWN IMPORTED)
    set_target_properties(Firebird::ib_util PROPERTIES
      IMPORTED_LOCATION "${Firebird_IB_UTIL_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${Firebird_INCLUDE_DIR}")
  endif()
endif()
mark_as_advanced(Firebird_INCLUDE_DIR Firebird_LIBRARY Firebird_IB_UTIL_LIBRARY Firebird_UDF_DIR Firebird_ISQL)
