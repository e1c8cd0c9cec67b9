# QV_VERSION, the package's version: 1.0+git<commit time, UTC, YYYYMMDDhhmmss>.<short hash> in a
# git checkout, so that every rebuilt package orders after the last one (two commits of one day
# too), plain 1.0 elsewhere (a source tarball). QV_VERSION_DATE is the commit time for the
# changelog (RFC 2822), or the release date.
set(QV_VERSION ${PROJECT_VERSION})
set(QV_VERSION_DATE "Wed, 16 Dec 2026 00:00:00 +0000")
set(QV_VERSION_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --absolute-git-dir
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  RESULT_VARIABLE _qv_git_result OUTPUT_VARIABLE _qv_git_dirs ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_qv_git_result EQUAL 0)
    string(REPLACE "\n" ";" _qv_git_dirs "${_qv_git_dirs}")
    list(GET _qv_git_dirs 0 _qv_git_top)
    list(GET _qv_git_dirs 1 _qv_git_dir)
    file(REAL_PATH "${_qv_git_top}" _qv_git_top)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" _qv_source)
  endif()
  # Only this tree's own checkout: a tarball unpacked inside some other repository is no checkout.
  if(_qv_git_result EQUAL 0 AND _qv_git_top STREQUAL _qv_source)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 LC_ALL=C ${GIT_EXECUTABLE} -c log.showSignature=false
              log -1 "--format=%cd|%h"
              "--date=format-local:%Y%m%d%H%M%S|%a, %d %b %Y %H:%M:%S +0000"
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      RESULT_VARIABLE _qv_log_result OUTPUT_VARIABLE _qv_log ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_qv_log_result EQUAL 0 AND _qv_log MATCHES "^([0-9]+)\\|([^|]+)\\|([0-9a-f]+)$")
      set(QV_VERSION "${PROJECT_VERSION}+git${CMAKE_MATCH_1}.${CMAKE_MATCH_3}")
      set(QV_VERSION_DATE "${CMAKE_MATCH_2}")
      set(QV_VERSION_COMMIT "${CMAKE_MATCH_3}")
    endif()
    # A new commit or checkout configures again, so the version never lags behind the tree.
    foreach(_qv_head HEAD logs/HEAD)
      if(EXISTS "${_qv_git_dir}/${_qv_head}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qv_git_dir}/${_qv_head}")
      endif()
    endforeach()
  endif()
endif()
message(STATUS "Quorvanta version ${QV_VERSION}")
