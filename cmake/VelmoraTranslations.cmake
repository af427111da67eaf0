# Interface translations with Qt's tools (lupdate, lrelease).
#
# velmora_add_translations(<catalogue>
#     LANGUAGES <language>...        a file translations/<catalogue>_<language>.ts for each
#     [SOURCE_LANGUAGE <language>]   the language of the texts in the code (default ru)
#     SOURCES <file or folder>...    the code lupdate reads; a folder stands for every .cpp
#                                    and .h below it, its tests/ folders left out
#     [EXCLUDE <regex>...])          files of those folders that belong to another catalogue
#
# Build: lrelease makes ${PROJECT_BINARY_DIR}/share/velmora/translations/<catalogue>_<language>.qm
# from each .ts file (target <catalogue>_translations, installed to share/velmora/translations),
# where platform/base/interface_language.h finds them.
# Check: lupdate reads the code into copies of the .ts files; the build fails when a text of
# the code has no finished translation in one of them (a new text, a changed one, or one a
# translator left unfinished).
# Update: the target <catalogue>_translations_lupdate (update_translations for every
# catalogue) brings the .ts files in line with the code; the new texts are then translated
# with Qt Linguist (linguist translations/<catalogue>_<language>.ts) or in the file itself.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(VELMORA_TRANSLATIONS_DIR "${PROJECT_BINARY_DIR}/share/velmora/translations")

function(velmora_add_translations catalogue)
  cmake_parse_arguments(T "" "SOURCE_LANGUAGE" "LANGUAGES;SOURCES;EXCLUDE" ${ARGN})
  if(VELMORA_FUZZ)
    return()
  endif()
  if(NOT T_SOURCE_LANGUAGE)
    set(T_SOURCE_LANGUAGE ru)
  endif()
  set(sources "")
  foreach(s IN LISTS T_SOURCES)
    get_filename_component(abs "${s}" ABSOLUTE)
    if(IS_DIRECTORY "${abs}")
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${abs}/*.cpp" "${abs}/*.h")
      list(FILTER found EXCLUDE REGEX "/tests/")
      list(APPEND sources ${found})
    else()
      list(APPEND sources "${abs}")
    endif()
  endforeach()
  foreach(pattern IN LISTS T_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  list(SORT sources)
  set(ts_files "")
  foreach(language IN LISTS T_LANGUAGES)
    list(APPEND ts_files "${CMAKE_CURRENT_SOURCE_DIR}/translations/${catalogue}_${language}.ts")
  endforeach()
  set(lupdate_options -locations none -no-obsolete -source-language ${T_SOURCE_LANGUAGE})

  set(target ${catalogue}_translations)
  add_custom_target(${target} ALL)
  set_source_files_properties(${ts_files} PROPERTIES OUTPUT_LOCATION "${VELMORA_TRANSLATIONS_DIR}")
  qt_add_lrelease(${target} TS_FILES ${ts_files} QM_FILES_OUTPUT_VARIABLE qm_files OPTIONS -silent)
  qt_add_lupdate(${target} TS_FILES ${ts_files} SOURCES ${sources} INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}
    OPTIONS ${lupdate_options})
  install(FILES ${qm_files} DESTINATION share/velmora/translations)

  # The check reads its lists from files: the command line of a large folder is long.
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${catalogue}_translations_check")
  list(JOIN sources "\n" source_lines)
  file(GENERATE OUTPUT "${work}.sources" CONTENT "${source_lines}\n")
  file(GENERATE OUTPUT "${work}.cmake" CONTENT
"set(CATALOGUE \"${catalogue}\")
set(LUPDATE \"$<TARGET_FILE:Qt6::lupdate>\")
set(LUPDATE_OPTIONS \"${lupdate_options};-I;${PROJECT_SOURCE_DIR}\")
set(SOURCES_FILE \"${work}.sources\")
set(TS_FILES \"${ts_files}\")
set(WORK_DIR \"${work}\")
")
  set(stamp "${work}.passed")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DCONFIG=${work}.cmake -DSTAMP=${stamp}
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckTranslations.cmake
    DEPENDS ${sources} ${ts_files} ${PROJECT_SOURCE_DIR}/cmake/CheckTranslations.cmake "${work}.cmake" Qt6::lupdate
    COMMENT "Checking the ${catalogue} translations"
    VERBATIM)
  add_custom_target(${catalogue}_translations_check ALL DEPENDS "${stamp}")
endfunction()
