# Finds QScintilla for Qt 6 (Debian: libqscintilla2-qt6-dev), which ships no CMake package.
#
#   find_package(QScintilla REQUIRED)
#
# Defines the imported target QScintilla::QScintilla (it brings Qt6::Widgets and
# Qt6::PrintSupport, which QScintilla's headers need) and QScintilla_VERSION.
# QScintilla_ROOT (or CMAKE_PREFIX_PATH) points at another installation.

find_package(Qt6 QUIET COMPONENTS Widgets PrintSupport)

find_path(QScintilla_INCLUDE_DIR
  NAMES Qsci/qsciscintilla.h
  PATH_SUFFIXES qt6 x86_64-linux-gnu/qt6 aarch64-linux-gnu/qt6 include/qt6
  HINTS ${QScintilla_ROOT} ${Qt6Widgets_INCLUDE_DIRS})

find_library(QScintilla_LIBRARY
  NAMES qscintilla2_qt6
  HINTS ${QScintilla_ROOT}
  PATH_SUFFIXES lib lib64)

if(QScintilla_INCLUDE_DIR AND EXISTS "${QScintilla_INCLUDE_DIR}/Qsci/qsciglobal.h")
  file(STRINGS "${QScintilla_INCLUDE_DIR}/Qsci/qsciglobal.h" _qsci_version_line
    REGEX "^#define[ \t]+QSCINTILLA_VERSION_STR[ \t]+\"[^\"]+\"")
  string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" QScintilla_VERSION "${_qsci_version_line}")
  unset(_qsci_version_line)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(QScintilla
  REQUIRED_VARS QScintilla_LIBRARY QScintilla_INCLUDE_DIR Qt6PrintSupport_FOUND
  VERSION_VAR QScintilla_VERSION)

if(QScintilla_FOUND AND NOT TARGET QScintilla::QScintilla)
  add_library(QScintilla::QScintilla UNKNOWN IMPORTED)
  set_target_properties(QScintilla::QScintilla PROPERTIES
    IMPORTED_LOCATION "${QScintilla_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${QScintilla_INCLUDE_DIR}"
    # A shared library: its headers declare the classes as imported.
    INTERFACE_COMPILE_DEFINITIONS "QSCINTILLA_DLL"
    INTERFACE_LINK_LIBRARIES "Qt6::Widgets;Qt6::PrintSupport")
endif()

mark_as_advanced(QScintilla_INCLUDE_DIR QScintilla_LIBRARY)
