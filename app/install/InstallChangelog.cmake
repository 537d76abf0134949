# Run at install time (cmake --install, CPack): the Debian changelog of this build, whose version
# is the package's, gzipped without a time stamp into the package's documentation folder.
# In: VORT_BASE_VERSION, VORT_SOURCE_DIR, VORT_WORK_DIR, VORT_MAINTAINER, VORT_DOC_DIR.
include(${VORT_SOURCE_DIR}/app/install/BuildVersion.cmake)
set(_date "")
if(VORT_GIT AND VORT_BUILD_VERSION MATCHES "\\+git")
  execute_process(COMMAND ${VORT_GIT} -C ${VORT_SOURCE_DIR} log -1 --format=%cD
    OUTPUT_VARIABLE _date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT _date)
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
# A folder of its own for each run: cmake --install and cpack may run at once.
string(RANDOM LENGTH 10 _run)
set(_dir "${VORT_WORK_DIR}/changelog-${_run}")
file(MAKE_DIRECTORY ${_dir})
set(_log "${_dir}/changelog.Debian")
file(WRITE ${_log} "vort-8 (${VORT_BUILD_VERSION}-1) unstable; urgency=medium\n\n"
  "  * Build ${VORT_BUILD_VERSION} of Ворт-Смета 8.\n\n"
  " -- ${VORT_MAINTAINER}  ${_date}\n")
execute_process(COMMAND gzip -9n ${_log} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${_log}")
endif()
file(INSTALL ${_log}.gz DESTINATION "${CMAKE_INSTALL_PREFIX}/${VORT_DOC_DIR}"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE ${_dir})
