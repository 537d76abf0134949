# The build's version: the program's version and its position in git, "8.0.0+git<commits>.<hash>",
# or a date stamp when the sources are not a git checkout. Every rebuild after a commit gets a
# newer package version, so that apt replaces the installed program.
#   include():  VORT_BASE_VERSION, VORT_SOURCE_DIR (and VORT_DATE_STAMP) in, VORT_BUILD_VERSION out.
#   cmake -P:   the same, and with VORT_VERSION_HEADER the header defining VORT_BUILD_VERSION,
#               rewritten only when the version changed.
find_program(VORT_GIT git)
set(_vort_count "")
set(_vort_hash "")
if(VORT_GIT AND EXISTS "${VORT_SOURCE_DIR}/.git")
  execute_process(COMMAND ${VORT_GIT} -C ${VORT_SOURCE_DIR} rev-list --count HEAD
    OUTPUT_VARIABLE _vort_count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc1)
  execute_process(COMMAND ${VORT_GIT} -C ${VORT_SOURCE_DIR} rev-parse --short=7 HEAD
    OUTPUT_VARIABLE _vort_hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc2)
  if(NOT _rc1 EQUAL 0 OR NOT _rc2 EQUAL 0)
    set(_vort_count "")
  endif()
endif()
if(_vort_count MATCHES "^[0-9]+$" AND _vort_hash MATCHES "^[0-9a-f]+$")
  set(VORT_BUILD_VERSION "${VORT_BASE_VERSION}+git${_vort_count}.${_vort_hash}")
else()
  # Taken once when the build folder is configured (VORT_DATE_STAMP), so that the program, its
  # changelog and its package agree.
  if(NOT VORT_DATE_STAMP)
    string(TIMESTAMP VORT_DATE_STAMP "%Y%m%d.%H%M%S" UTC)
  endif()
  set(VORT_BUILD_VERSION "${VORT_BASE_VERSION}+date${VORT_DATE_STAMP}")
endif()

if(VORT_VERSION_HEADER)
  set(_text "#pragma once\n#define VORT_BUILD_VERSION \"${VORT_BUILD_VERSION}\"\n")
  set(_old "")
  if(EXISTS "${VORT_VERSION_HEADER}")
    file(READ "${VORT_VERSION_HEADER}" _old)
  endif()
  if(NOT _old STREQUAL _text)
    file(WRITE "${VORT_VERSION_HEADER}" "${_text}")
  endif()
endif()
