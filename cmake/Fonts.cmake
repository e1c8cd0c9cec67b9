# The fonts the pictures' texts are set in, checked at configure time: rsvg-convert draws a
# missing font's text as boxes and still exits 0, so a build without it would ship menus of boxes.
# Every family named first in a font-family of data/Texture/*.svg must be what fontconfig picks
# for it (fc-match), bold or not as the text asks.
#
# Run as a script (cmake -DSVG_DIR=... -P Fonts.cmake) it makes the same check.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

function(qv_check_fonts svg_dir)
  find_program(QV_FC_MATCH fc-match)
  if(NOT QV_FC_MATCH)
    message(FATAL_ERROR "fc-match was not found: it checks that the fonts the texts of "
                        "${svg_dir}/*.svg are set in are installed. Install it (Debian: "
                        "fontconfig, see scripts/install-deps) or set QV_FC_MATCH to its path.")
  endif()
  file(GLOB _svgs ${svg_dir}/*.svg)
  set(_wanted "")
  foreach(_svg IN LISTS _svgs)
    file(READ ${_svg} _content)
    # Each element's own attributes, which may run over several lines.
    string(REGEX MATCHALL "<[^>]*font-family=\"[^\",]+[^>]*" _elements "${_content}")
    foreach(_element IN LISTS _elements)
      string(REGEX REPLACE ".*font-family=\"([^\",]+).*" "\\1" _family "${_element}")
      set(_weight "")
      if(_element MATCHES "font-weight=\"bold\"")
        set(_weight ":weight=bold")
      endif()
      list(APPEND _wanted "${_family}${_weight}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _wanted)
  foreach(_pattern IN LISTS _wanted)
    string(REGEX REPLACE ":.*" "" _family "${_pattern}")
    # CSS's generic families: any font of the kind serves.
    if(_family MATCHES "^(serif|sans-serif|monospace|cursive|fantasy)$")
      continue()
    endif()
    execute_process(COMMAND ${QV_FC_MATCH} -f "%{family}" "${_pattern}"
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _found ERROR_QUIET)
    # fontconfig names every family a font answers to: "Noto Sans CJK JP,Noto Sans CJK JP Bold".
    string(REPLACE "," ";" _names "${_found}")
    if(NOT _result EQUAL 0 OR NOT "${_family}" IN_LIST _names)
      message(FATAL_ERROR "The font \"${_family}\" was not found (fontconfig gives \"${_found}\" "
                          "for ${_pattern}): the texts of ${svg_dir}/*.svg are set in it, and "
                          "without it they are drawn as boxes. Install it (Debian: fonts-noto-cjk, "
                          "see scripts/install-deps).")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  qv_check_fonts(${SVG_DIR})
endif()
