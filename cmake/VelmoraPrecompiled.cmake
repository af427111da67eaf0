# Precompiled headers shared by the whole tree (VELMORA_PCH, off by default: see below).
#
# Most of the compile time is spent reading Qt and GoogleTest headers again for every file.
# A few donor targets precompile those headers once per tree; every other target reuses the
# donor's header (PRECOMPILE_HEADERS_REUSE_FROM) instead of building its own. Nothing needs to
# be done for a new library, program or test: velmora_apply_precompiled_headers(), called at
# the end of the top-level CMakeLists.txt, walks every target of the tree and picks its donor:
#
#   velmora_pch_qt     libraries and programs that use Qt
#   velmora_pch_test   test programs (velmora_add_test) that use Qt: Qt, GoogleTest, GoogleMock
#   velmora_pch_gtest  test programs without Qt: GoogleTest and GoogleMock only
#
# "Uses Qt" means linking a Qt6:: target, directly or through targets of this tree. A target
# that reuses a donor gets the donor's Qt definitions (QT_CORE_LIB, QT_GUI_LIB,
# QT_WIDGETS_LIB, QT_NO_DEBUG), because the compiler refuses a precompiled header built with
# other macro definitions or code generation flags (-fPIC against -fPIE, -fno-exceptions,
# another -g level). Without them the build would fail with an "invalid-pch" warning, an
# error under -Werror.
#
# A target that must not get the shared header (its own PRECOMPILE_HEADERS, special flags, or
# sources that define a Qt keyword such as `emit` for themselves) sets
#   set_target_properties(<target> PROPERTIES VELMORA_NO_PCH ON)
# Targets compiled with -fno-exceptions or -fno-rtti are left out by themselves.
#
# The headers below are the ones most of the tree includes; adding one is cheap for the
# donors and saves its parsing in every file. Only system headers belong here: a project
# header would rebuild everything whenever it changes.
# Off by default: measured on our build machines (virtual machines where a page fault is
# costly), loading the 120 to 230 MB header image into every compile costs about as much as
# parsing the headers, and more for files that need only QtCore (velmora_base: 1,544 s of
# compile time against 1,322 s without, side by side). Unity builds (VELMORA_UNITY) are what
# pays there (285 s). Worth trying again on a machine with cheap page faults or with clang.
option(VELMORA_PCH "Precompile the Qt and GoogleTest headers once per tree" OFF)

set(VELMORA_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <stdexcept> <string>
  <string_view> <thread> <unordered_map> <utility> <variant> <vector>)
set(VELMORA_PCH_QT_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray>
  <QtCore/QByteArrayView> <QtCore/QVariant> <QtCore/QList> <QtCore/QHash> <QtCore/QMap>
  <QtCore/QSet> <QtCore/QPointer> <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo>
  <QtCore/QDateTime> <QtCore/QTimer> <QtCore/QCoreApplication> <QtCore/QRegularExpression>
  <QtCore/QTemporaryDir> <QtCore/QProcess> <QtCore/QJsonDocument> <QtCore/QJsonObject>
  <QtCore/QJsonArray> <QtCore/QElapsedTimer> <QtCore/QLocale> <QtCore/QThread>
  <QtCore/QBuffer> <QtCore/QSaveFile> <QtCore/QStringDecoder> <QtCore/QEventLoop>
  <QtCore/QAbstractItemModel>
  <QtGui/QPainter> <QtGui/QImage> <QtGui/QPixmap> <QtGui/QKeyEvent> <QtGui/QMouseEvent>
  <QtGui/QFont> <QtGui/QColor> <QtGui/QIcon>
  <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QLineEdit>
  <QtWidgets/QPushButton> <QtWidgets/QLabel> <QtWidgets/QDialog> <QtWidgets/QMessageBox>
  <QtWidgets/QHeaderView> <QtWidgets/QTreeView> <QtWidgets/QTableView>
  <QtWidgets/QTreeWidget> <QtWidgets/QPlainTextEdit> <QtWidgets/QBoxLayout>
  <QtWidgets/QMenu> <QtWidgets/QComboBox> <QtWidgets/QToolButton> <QtWidgets/QMainWindow>)
set(VELMORA_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# The Qt definitions every target that reuses a Qt donor compiles with.
set(_velmora_pch_qt_modules Qt6::Core Qt6::Gui Qt6::Widgets)

# _velmora_pch_donor(<name> <WITH_QT> <WITH_TEST>)
# An object library of one empty file that owns the precompiled header, compiled with -fPIC
# like every library here (CMAKE_POSITION_INDEPENDENT_CODE); programs that reuse it are given
# -fPIC too, so one donor serves both.
function(_velmora_pch_donor name with_qt with_test)
  if(TARGET ${name})
    return()
  endif()
  set(anchor "${PROJECT_BINARY_DIR}/pch/${name}.cpp")
  file(WRITE "${anchor}" "// owner of the shared precompiled header\n")
  add_library(${name} OBJECT EXCLUDE_FROM_ALL "${anchor}")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF VELMORA_PCH_DONOR ON)
  set(headers ${VELMORA_PCH_STD_HEADERS})
  if(with_qt)
    target_link_libraries(${name} PRIVATE ${_velmora_pch_qt_modules})
    list(APPEND headers ${VELMORA_PCH_QT_HEADERS})
  endif()
  if(with_test)
    target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest)
    list(APPEND headers ${VELMORA_PCH_TEST_HEADERS})
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Whether <target> links Qt, directly or through targets of this tree.
function(_velmora_uses_qt target out)
  get_property(known GLOBAL PROPERTY _velmora_uses_qt_${target} SET)
  if(known)
    get_property(answer GLOBAL PROPERTY _velmora_uses_qt_${target})
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY _velmora_uses_qt_${target} FALSE) # cycles end here
  set(answer FALSE)
  get_target_property(type ${target} TYPE)
  set(libs)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND libs ${direct})
    endif()
  endif()
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  if(iface)
    list(APPEND libs ${iface})
  endif()
  foreach(lib IN LISTS libs)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib MATCHES "^Qt6::")
      set(answer TRUE)
      break()
    endif()
    if(lib MATCHES "^[A-Za-z0-9_.+:-]+$" AND TARGET ${lib})
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(aliased)
        set(lib ${aliased})
      endif()
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        _velmora_uses_qt(${lib} sub)
        if(sub)
          set(answer TRUE)
          break()
        endif()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _velmora_uses_qt_${target} ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

function(_velmora_targets_of dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _velmora_targets_of("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_velmora_pch_apply target)
  get_target_property(donor_flag ${target} VELMORA_PCH_DONOR)
  get_target_property(opt_out ${target} VELMORA_NO_PCH)
  get_target_property(own ${target} PRECOMPILE_HEADERS)
  get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(donor_flag OR opt_out OR own OR reuse)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(has_cxx FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.(cpp|cc|cxx)$")
      set(has_cxx TRUE)
      break()
    endif()
  endforeach()
  if(NOT has_cxx)
    return()
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options MATCHES "-fno-exceptions|-fno-rtti")
    return()
  endif()
  get_target_property(is_test ${target} VELMORA_TEST_BINARY)
  _velmora_uses_qt(${target} qt)
  if(is_test AND qt)
    set(donor velmora_pch_test)
    _velmora_pch_donor(${donor} TRUE TRUE)
  elseif(is_test)
    set(donor velmora_pch_gtest)
    _velmora_pch_donor(${donor} FALSE TRUE)
  elseif(qt)
    set(donor velmora_pch_qt)
    _velmora_pch_donor(${donor} TRUE FALSE)
  else()
    return()
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor})
  if(qt)
    foreach(m IN LISTS _velmora_pch_qt_modules)
      target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${m},INTERFACE_COMPILE_DEFINITIONS>)
      target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${m},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # ccache needs this to cache files compiled against a precompiled header.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  endif()
  if(type STREQUAL "EXECUTABLE")
    # Some programs get -fPIE (ENABLE_EXPORTS, for one); the header is built with -fPIC, and
    # the later of the two flags wins.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fPIC>)
  endif()
endfunction()

# Gives every target of the tree its shared precompiled header; call once, after every
# add_subdirectory().
function(velmora_apply_precompiled_headers)
  if(NOT VELMORA_PCH)
    return()
  endif()
  _velmora_targets_of("${PROJECT_SOURCE_DIR}" targets)
  foreach(t IN LISTS targets)
    _velmora_pch_apply(${t})
  endforeach()
endfunction()
