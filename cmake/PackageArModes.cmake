# Run by cpack on each package it made (CPACK_POST_BUILD_SCRIPTS): the modes in the headers of
# the .deb's ar members set to 0644, as dpkg-deb writes them. cpack takes them from the member
# files it wrote, which follow the packer's umask, so that the same commit packed under umask
# 077 gave other bytes than under 022 (the members' contents are the same).
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${_deb}" _size)
  set(_offset 8)  # past "!<arch>\n"
  while(_offset LESS _size)
    # name 16, time 12, owner 6, group 6, mode 8, size 10, "`\n": text in every ar archive
    file(READ "${_deb}" _header OFFSET ${_offset} LIMIT 60)
    string(LENGTH "${_header}" _length)
    if(NOT _length EQUAL 60 OR NOT _header MATCHES "`\n$")
      message(FATAL_ERROR "${_deb}: no ar member header at byte ${_offset}")
    endif()
    string(SUBSTRING "${_header}" 40 8 _mode)
    string(SUBSTRING "${_header}" 48 10 _member)
    string(STRIP "${_member}" _member)
    if(NOT _mode STREQUAL "100644  ")
      math(EXPR _at "${_offset} + 40")
      execute_process(COMMAND printf "100644  "
                      COMMAND dd "of=${_deb}" bs=1 seek=${_at} conv=notrunc status=none
                      RESULTS_VARIABLE _results)
      if(NOT _results STREQUAL "0;0")
        message(FATAL_ERROR "${_deb}: the mode of the ar member at byte ${_offset} not set")
      endif()
    endif()
    math(EXPR _offset "${_offset} + 60 + ${_member} + ${_member} % 2")
  endwhile()
endforeach()
