# Run by velmora_add_translations (cmake -DCONFIG=... -DSTAMP=... -P): lupdate reads the code
# into copies of a catalogue's .ts files; every text without a finished translation is
# listed and fails the build. The stamp file is written when all are translated.
include("${CONFIG}")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(copies "")
foreach(ts IN LISTS TS_FILES)
  get_filename_component(name "${ts}" NAME)
  if(EXISTS "${ts}")
    file(COPY_FILE "${ts}" "${WORK_DIR}/${name}")
  endif()
  list(APPEND copies "${WORK_DIR}/${name}")
endforeach()

execute_process(COMMAND "${LUPDATE}" -silent ${LUPDATE_OPTIONS} "@${SOURCES_FILE}" -ts ${copies}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${rc}) on the ${CATALOGUE} catalogue:\n${out}${err}")
endif()

set(report "")
set(missing 0)
foreach(copy IN LISTS copies)
  get_filename_component(name "${copy}" NAME)
  file(READ "${copy}" content)
  # Semicolons and brackets would split or join the CMake lists below.
  string(REPLACE ";" "&#59;" content "${content}")
  string(REPLACE "[" "&#91;" content "${content}")
  string(REPLACE "]" "&#93;" content "${content}")
  # One context at a time, then its messages; the texts are XML-escaped as lupdate wrote them.
  string(REGEX MATCHALL "<context>.*</context>" contexts "${content}")
  string(REPLACE "</context>" "</context>;" contexts "${contexts}")
  foreach(context IN LISTS contexts)
    string(REGEX MATCH "<name>([^<]*)</name>" _ "${context}")
    set(context_name "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "<message[^>]*>([^<]|<[^/]|</[^m])*</message>" messages "${context}")
    foreach(message IN LISTS messages)
      if(message MATCHES "type=\"unfinished\"")
        string(REGEX MATCH "<source>([^<]*)</source>" _ "${message}")
        set(text "${CMAKE_MATCH_1}")
        string(REPLACE "&#59;" ";" text "${text}")
        string(REPLACE "&#91;" "[" text "${text}")
        string(REPLACE "&#93;" "]" text "${text}")
        string(APPEND report "  ${name}: ${context_name}: \"${text}\"\n")
        math(EXPR missing "${missing} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(missing GREATER 0)
  message(FATAL_ERROR "${missing} interface text(s) of the ${CATALOGUE} catalogue have no finished translation:\n"
    "${report}"
    "Bring the .ts files in line with the code (cmake --build build --target update_translations), "
    "translate the texts marked unfinished (Qt Linguist or the file itself) and build again.")
endif()
file(TOUCH "${STAMP}")
