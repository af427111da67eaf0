# velmora_version_info(<target> FILE_VERSION a.b.c.d [PRODUCT_VERSION a.b.c.d]
#     [DESCRIPTION text] [PRODUCT_NAME text] [COMPANY text] [INTERNAL_NAME text]
#     [ORIGINAL_FILENAME text] [COPYRIGHT text] [TRADEMARKS text] [COMMENTS text]
#     [LANGUAGE 0x0409] [CODEPAGE 1252] [FLAGS DEBUG|PRERELEASE|PATCHED|PRIVATEBUILD|SPECIALBUILD ...]
#     [STRINGS key value ...])
# Adds to <target> the ELF section ".velmora.verinfo" with the layout that
# platform/base/version_info.h reads (fixed file info, one translation, its string table).
# Admins read it with `readelf -p .velmora.verinfo <file>`.

function(_velmora_le out value nbytes)
  set(res "")
  math(EXPR last "${nbytes} - 1")
  foreach(i RANGE 0 ${last})
    math(EXPR b "(${value} >> (${i} * 8)) & 255" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND res "${b},")
  endforeach()
  set(${out} "${${out}}${res}" PARENT_SCOPE)
endfunction()

function(_velmora_text_bytes out count text)
  string(HEX "${text}" hex)
  string(LENGTH "${hex}" n)
  math(EXPR n "${n} / 2")
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
  set(${count} ${n} PARENT_SCOPE)
endfunction()

function(_velmora_version_words out_ms out_ls version)
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts n)
  while(n LESS 4)
    list(APPEND parts 0)
    list(LENGTH parts n)
  endwhile()
  list(GET parts 0 a)
  list(GET parts 1 b)
  list(GET parts 2 c)
  list(GET parts 3 d)
  foreach(v a b c d)
    if(NOT "${${v}}" MATCHES "^[0-9]+$" OR ${${v}} GREATER 65535)
      message(FATAL_ERROR "velmora_version_info: bad version '${version}'")
    endif()
  endforeach()
  math(EXPR ms "(${a} << 16) | ${b}")
  math(EXPR ls "(${c} << 16) | ${d}")
  set(${out_ms} ${ms} PARENT_SCOPE)
  set(${out_ls} ${ls} PARENT_SCOPE)
endfunction()

function(velmora_version_info target)
  cmake_parse_arguments(V ""
    "FILE_VERSION;PRODUCT_VERSION;DESCRIPTION;PRODUCT_NAME;COMPANY;INTERNAL_NAME;ORIGINAL_FILENAME;COPYRIGHT;TRADEMARKS;COMMENTS;LANGUAGE;CODEPAGE"
    "FLAGS;STRINGS" ${ARGN})
  if(NOT V_FILE_VERSION)
    message(FATAL_ERROR "velmora_version_info(${target}): FILE_VERSION is required")
  endif()
  if(NOT V_PRODUCT_VERSION)
    set(V_PRODUCT_VERSION "${V_FILE_VERSION}")
  endif()
  if(NOT V_LANGUAGE)
    set(V_LANGUAGE 0x0409)
  endif()
  if(NOT V_CODEPAGE)
    set(V_CODEPAGE 1252)
  endif()
  if(NOT V_INTERNAL_NAME)
    set(V_INTERNAL_NAME "${target}")
  endif()
  if(NOT V_ORIGINAL_FILENAME)
    get_target_property(outname ${target} OUTPUT_NAME)
    if(outname)
      set(V_ORIGINAL_FILENAME "${outname}")
    else()
      set(V_ORIGINAL_FILENAME "${target}")
    endif()
  endif()

  set(flags 0)
  foreach(f IN LISTS V_FLAGS)
    if(f STREQUAL "DEBUG")
      math(EXPR flags "${flags} | 1")
    elseif(f STREQUAL "PRERELEASE")
      math(EXPR flags "${flags} | 2")
    elseif(f STREQUAL "PATCHED")
      math(EXPR flags "${flags} | 4")
    elseif(f STREQUAL "PRIVATEBUILD")
      math(EXPR flags "${flags} | 8")
    elseif(f STREQUAL "SPECIALBUILD")
      math(EXPR flags "${flags} | 32")
    else()
      message(FATAL_ERROR "velmora_version_info(${target}): unknown flag ${f}")
    endif()
  endforeach()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(filetype 1) # VFT_APP
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(filetype 2) # VFT_DLL
  else()
    set(filetype 0)
  endif()

  _velmora_version_words(fms fls "${V_FILE_VERSION}")
  _velmora_version_words(pms pls "${V_PRODUCT_VERSION}")

  # The string table: the predefined keys that have a value, then the caller's own.
  set(pairs
    "CompanyName" "${V_COMPANY}"
    "FileDescription" "${V_DESCRIPTION}"
    "FileVersion" "${V_FILE_VERSION}"
    "InternalName" "${V_INTERNAL_NAME}"
    "LegalCopyright" "${V_COPYRIGHT}"
    "LegalTrademarks" "${V_TRADEMARKS}"
    "OriginalFilename" "${V_ORIGINAL_FILENAME}"
    "ProductName" "${V_PRODUCT_NAME}"
    "ProductVersion" "${V_PRODUCT_VERSION}"
    "Comments" "${V_COMMENTS}")
  list(APPEND pairs ${V_STRINGS})
  list(LENGTH pairs npairs)
  math(EXPR last "${npairs} - 1")
  set(table "")
  set(entries 0)
  set(tablesize 4)
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} key)
    if(j LESS npairs)
      list(GET pairs ${j} value)
    else()
      set(value "")
    endif()
    if(value STREQUAL "")
      continue()
    endif()
    _velmora_text_bytes(kb kn "${key}")
    _velmora_text_bytes(vb vn "${value}")
    _velmora_le(table ${kn} 2)
    _velmora_le(table ${vn} 2)
    string(APPEND table "${kb}${vb}")
    math(EXPR entries "${entries} + 1")
    math(EXPR tablesize "${tablesize} + 4 + ${kn} + ${vn}")
  endforeach()

  math(EXPR total "16 + 52 + 4 + ${tablesize}")
  set(bytes "0x56,0x4d,0x4f,0x56,0x45,0x52,0x49,0x00,") # VMOVERI\0
  _velmora_le(bytes 1 2)           # format version
  _velmora_le(bytes 1 2)           # one translation
  _velmora_le(bytes ${total} 4)
  _velmora_le(bytes 0xFEEF04BD 4)  # fixed file info
  _velmora_le(bytes 0x00010000 4)
  _velmora_le(bytes ${fms} 4)
  _velmora_le(bytes ${fls} 4)
  _velmora_le(bytes ${pms} 4)
  _velmora_le(bytes ${pls} 4)
  _velmora_le(bytes 0x3F 4)        # flag mask
  _velmora_le(bytes ${flags} 4)
  _velmora_le(bytes 0 4)           # OS: unknown
  _velmora_le(bytes ${filetype} 4)
  _velmora_le(bytes 0 4)           # subtype
  _velmora_le(bytes 0 4)           # date
  _velmora_le(bytes 0 4)
  _velmora_le(bytes ${V_LANGUAGE} 2)
  _velmora_le(bytes ${V_CODEPAGE} 2)
  _velmora_le(bytes ${entries} 4)
  string(APPEND bytes "${table}")

  string(MAKE_C_IDENTIFIER "${target}" ident)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_verinfo.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Generated by velmora_version_info() for ${target}.
[[gnu::used, gnu::aligned(4), gnu::section(\".velmora.verinfo\")]]
extern const unsigned char velmora_verinfo_${ident}[] = { ${bytes} };
" @ONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()
