# QV_VERSION, the package's version, from the commit the tree is at ("time|hash|refs", git's
# %ct|%H|%D): the commit tagged v<PROJECT_VERSION> is that release, plain 1.0; any other commit is
# a snapshot leading to it, 1.0~git<commit time, UTC, YYYYMMDDhhmmss>.<12-digit hash>, which dpkg
# orders below 1.0 and after every earlier snapshot (two commits of one day too).
# The commit comes from the checkout's git, else from cmake/commit.txt, which `git archive`
# fills in (export-subst): a tarball of a commit gets its snapshot's version exactly. A tree with
# neither is of no known commit and gets 1.0~0, below every snapshot and the release, so that any
# package of a known commit replaces it. QV_VERSION_DATE is the commit time for the changelog
# (RFC 2822), or the release date; QV_VERSION_EPOCH the commit time in seconds, for
# SOURCE_DATE_EPOCH.
#
# Run as a script (cmake -DSTAMP=time|hash|refs -DPROJECT_VERSION=1.0 -P Version.cmake) it prints
# the version a stamp gives (tests/install/version-order.sh); with -DFIELDS=ON it prints
# "version|date|epoch|commit" (scripts/debian-source writes a snapshot's changelog entry from it).
# A build given QV_EXPECTED_VERSION (debian/rules: the changelog's upstream version) stops when the
# tree is of another version, so that no package carries a version its commit does not have.

function(qv_version_from_stamp stamp project_version)
  set(_version "${project_version}~0")
  set(_date "Wed, 16 Dec 2026 00:00:00 +0000")
  set(_epoch "")
  set(_commit "")
  if(stamp MATCHES "^([0-9]+)\\|([0-9a-f]+)\\|(.*)$")
    set(_epoch ${CMAKE_MATCH_1})
    string(SUBSTRING "${CMAKE_MATCH_2}" 0 12 _commit)
    set(_refs ", ${CMAKE_MATCH_3},")
    # string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH: the commit's, for a moment.
    set(_saved "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${_epoch})
    string(TIMESTAMP _stamp_time "%Y%m%d%H%M%S" UTC)
    string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${_saved}")
    string(REPLACE "." "\\." _tag "v${project_version}")
    if(_refs MATCHES ", tag: ${_tag},")
      set(_version ${project_version})
    else()
      set(_version "${project_version}~git${_stamp_time}.${_commit}")
    endif()
  endif()
  set(QV_VERSION ${_version} PARENT_SCOPE)
  set(QV_VERSION_DATE ${_date} PARENT_SCOPE)
  set(QV_VERSION_EPOCH ${_epoch} PARENT_SCOPE)
  set(QV_VERSION_COMMIT ${_commit} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  qv_version_from_stamp("${STAMP}" "${PROJECT_VERSION}")
  if(FIELDS)
    message("${QV_VERSION}|${QV_VERSION_DATE}|${QV_VERSION_EPOCH}|${QV_VERSION_COMMIT}")
  else()
    message("${QV_VERSION}")
  endif()
  return()
endif()

set(_qv_stamp "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --absolute-git-dir --git-common-dir
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  RESULT_VARIABLE _qv_git_result OUTPUT_VARIABLE _qv_git_dirs ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_qv_git_result EQUAL 0)
    string(REPLACE "\n" ";" _qv_git_dirs "${_qv_git_dirs}")
    list(GET _qv_git_dirs 0 _qv_git_top)
    list(GET _qv_git_dirs 1 _qv_git_dir)
    list(GET _qv_git_dirs 2 _qv_git_common)
    get_filename_component(_qv_git_common "${_qv_git_common}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    file(REAL_PATH "${_qv_git_top}" _qv_git_top)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" _qv_source)
  endif()
  # Only this tree's own checkout: a tarball unpacked inside some other repository is no checkout.
  if(_qv_git_result EQUAL 0 AND _qv_git_top STREQUAL _qv_source)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${GIT_EXECUTABLE} -c log.showSignature=false
              log -1 --decorate-refs=refs/tags/ "--format=%ct|%H|%D"
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      RESULT_VARIABLE _qv_log_result OUTPUT_VARIABLE _qv_log ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_qv_log_result EQUAL 0)
      set(_qv_stamp "${_qv_log}")
    endif()
    # A new commit, checkout or tag configures again, so the version never lags behind the tree
    # (a worktree keeps its HEAD apart from the tags it shares).
    foreach(_qv_ref "${_qv_git_dir}/HEAD" "${_qv_git_dir}/logs/HEAD" "${_qv_git_common}/packed-refs"
            "${_qv_git_common}/refs/tags")
      if(EXISTS "${_qv_ref}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qv_ref}")
      endif()
    endforeach()
  endif()
endif()
if(_qv_stamp STREQUAL "")
  file(READ ${CMAKE_CURRENT_LIST_DIR}/commit.txt _qv_stamp)
  string(STRIP "${_qv_stamp}" _qv_stamp)
endif()
qv_version_from_stamp("${_qv_stamp}" ${PROJECT_VERSION})
message(STATUS "Quorvanta version ${QV_VERSION}")
set(QV_EXPECTED_VERSION "" CACHE STRING "The version the package is built as (empty: any)")
if(QV_EXPECTED_VERSION AND NOT QV_EXPECTED_VERSION STREQUAL QV_VERSION)
  message(FATAL_ERROR "The package's version is ${QV_EXPECTED_VERSION}, the tree's ${QV_VERSION}: "
                      "build a snapshot from the tree scripts/debian-source exports, which gives "
                      "its changelog the snapshot's entry.")
endif()
