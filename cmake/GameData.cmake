# Lays out the game folder ${CMAKE_BINARY_DIR}/game from the text sources in data/ (target
# qv_game_data): definition files packed into .bfe files, pictures rendered from SVG, sounds
# synthesised from recipes, the texture list joined from its fragments, plain files copied.
# One build rule per output file, so a changed source rebuilds only what is made from it.
#
# Run as a script (cmake -DFRAGMENT_DIR=... -DOUTPUT=... -P GameData.cmake) it joins the texture
# list fragments of FRAGMENT_DIR, in name order, behind one "[NumListObject]" head.

if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB _fragments RELATIVE ${FRAGMENT_DIR} ${FRAGMENT_DIR}/*.txt)
  list(SORT _fragments)
  set(_body "")
  set(_total 0)
  foreach(_name IN LISTS _fragments)
    set(_path ${FRAGMENT_DIR}/${_name})
    file(READ ${_path} _text)
    # Data lines only: comment and blank lines carry nothing the loader reads.
    file(STRINGS ${_path} _lines REGEX "^[ \t]*[^ \t/]|^[ \t]*/[^/]")
    set(_types 0)
    set(_keys "")
    set(_expect_value FALSE)
    foreach(_line IN LISTS _lines)
      if(_expect_value)
        if(NOT _line MATCHES "^,")
          message(FATAL_ERROR "${_path}: the value line of ${_key} must begin with a comma, found \"${_line}\"")
        endif()
        set(_expect_value FALSE)
      elseif(_line MATCHES "^[ \t]*\\[([A-Za-z]+)\\]")
        set(_key ${CMAKE_MATCH_1})
        if(_key STREQUAL "NumListObject")
          message(FATAL_ERROR "${_path}: a fragment holds entries only; the build writes the [NumListObject] head")
        endif()
        if(_key STREQUAL "TextureFileType")
          math(EXPR _types "${_types} + 1")
        endif()
        list(APPEND _keys ${_key})
        set(_expect_value TRUE)
      else()
        message(FATAL_ERROR "${_path}: expected a [Key] line, found \"${_line}\"")
      endif()
    endforeach()
    if(_expect_value)
      message(FATAL_ERROR "${_path}: the file ends after the key line ${_key}, without its value line")
    endif()
    if(_types EQUAL 0)
      message(FATAL_ERROR "${_path}: no [TextureFileType] entry in the fragment")
    endif()
    foreach(_required TextureFileName DisplaySize TransColor)
      set(_count 0)
      foreach(_k IN LISTS _keys)
        if(_k STREQUAL _required)
          math(EXPR _count "${_count} + 1")
        endif()
      endforeach()
      if(NOT _count EQUAL _types)
        message(FATAL_ERROR "${_path}: ${_types} [TextureFileType] entries but ${_count} [${_required}] lines")
      endif()
    endforeach()
    list(GET _keys 0 _first)
    if(NOT _first STREQUAL "TextureFileType")
      message(FATAL_ERROR "${_path}: an entry begins with [TextureFileType], found [${_first}] first")
    endif()
    math(EXPR _total "${_total} + ${_types}")
    if(NOT _text MATCHES "\n$")
      string(APPEND _text "\n")
    endif()
    string(APPEND _body "// ${_name}\n${_text}\n")
  endforeach()
  file(WRITE ${OUTPUT}.part "[NumListObject]\n,${_total}\n\n${_body}")
  file(RENAME ${OUTPUT}.part ${OUTPUT})
  return()
endif()

set(QV_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(QV_GAME_DIR ${CMAKE_BINARY_DIR}/game)

find_program(QV_RSVG_CONVERT rsvg-convert)
if(NOT QV_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert was not found: the game's pictures are rendered from "
                      "data/Texture/*.svg with it. Install it (Debian: librsvg2-bin, see "
                      "scripts/install-deps) or set QV_RSVG_CONVERT to its path.")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Fonts.cmake)
qv_check_fonts(${QV_DATA_DIR}/Texture)

set(_qv_game_outputs "")

# Packs data/<source> into the game folder as <output>, stored as the source's file name.
function(qv_pack_data source output)
  get_filename_component(_stored ${source} NAME)
  add_custom_command(
    OUTPUT ${QV_GAME_DIR}/${output}
    COMMAND bfe-pack --build-key ${QV_DATA_DIR}/${source} ${QV_GAME_DIR}/${output} ${_stored}
    DEPENDS ${QV_DATA_DIR}/${source} bfe-pack
    COMMENT "Packing ${output}"
    VERBATIM)
  set(_qv_game_outputs ${_qv_game_outputs} ${QV_GAME_DIR}/${output} PARENT_SCOPE)
endfunction()

function(qv_copy_data source output)
  get_filename_component(_folder ${QV_GAME_DIR}/${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${QV_GAME_DIR}/${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${QV_DATA_DIR}/${source} ${QV_GAME_DIR}/${output}
    DEPENDS ${QV_DATA_DIR}/${source}
    COMMENT "Copying ${output}"
    VERBATIM)
  set(_qv_game_outputs ${_qv_game_outputs} ${QV_GAME_DIR}/${output} PARENT_SCOPE)
endfunction()

# Setting.txt and the effect files are read as they are.
if(EXISTS ${QV_DATA_DIR}/Setting.txt)
  qv_copy_data(Setting.txt Setting.txt)
endif()
file(GLOB _qv_effects CONFIGURE_DEPENDS RELATIVE ${QV_DATA_DIR} ${QV_DATA_DIR}/Effect/*.txt)
foreach(_source IN LISTS _qv_effects)
  qv_copy_data(${_source} ${_source})
endforeach()

# Object lists (top level), templates and power-meter files: <X>.txt -> <X>.bfe.
file(GLOB _qv_packed CONFIGURE_DEPENDS RELATIVE ${QV_DATA_DIR}
     ${QV_DATA_DIR}/*ObjectList.txt ${QV_DATA_DIR}/Template/*.txt ${QV_DATA_DIR}/PowerMeter/*.txt
     ${QV_DATA_DIR}/Shader/*.vsh ${QV_DATA_DIR}/Shader/*.psh)
foreach(_source IN LISTS _qv_packed)
  string(REGEX REPLACE "\\.[^./]+$" ".bfe" _output ${_source})
  qv_pack_data(${_source} ${_output})
endforeach()

# Pictures: Texture/<FileName>.svg -> Texture/<FileName> at the SVG's own size.
file(GLOB_RECURSE _qv_svgs CONFIGURE_DEPENDS RELATIVE ${QV_DATA_DIR} ${QV_DATA_DIR}/Texture/*.svg)
foreach(_source IN LISTS _qv_svgs)
  string(REGEX REPLACE "\\.svg$" "" _output ${_source})
  get_filename_component(_folder ${QV_GAME_DIR}/${_output} DIRECTORY)
  add_custom_command(
    OUTPUT ${QV_GAME_DIR}/${_output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_folder}
    COMMAND ${QV_RSVG_CONVERT} --format=png -o ${QV_GAME_DIR}/${_output} ${QV_DATA_DIR}/${_source}
    DEPENDS ${QV_DATA_DIR}/${_source}
    COMMENT "Rendering ${_output}"
    VERBATIM)
  list(APPEND _qv_game_outputs ${QV_GAME_DIR}/${_output})
endforeach()

# Sounds: Audio/<Name>.recipe -> Audio/<Name>.wav.
file(GLOB _qv_recipes CONFIGURE_DEPENDS RELATIVE ${QV_DATA_DIR} ${QV_DATA_DIR}/Audio/*.recipe)
foreach(_source IN LISTS _qv_recipes)
  string(REGEX REPLACE "\\.recipe$" ".wav" _output ${_source})
  add_custom_command(
    OUTPUT ${QV_GAME_DIR}/${_output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_GAME_DIR}/Audio
    COMMAND qv-synth ${QV_DATA_DIR}/${_source} ${QV_GAME_DIR}/${_output}
    DEPENDS ${QV_DATA_DIR}/${_source} qv-synth
    COMMENT "Synthesising ${_output}"
    VERBATIM)
  list(APPEND _qv_game_outputs ${QV_GAME_DIR}/${_output})
endforeach()

# The texture list, joined from its fragments.
file(GLOB _qv_fragments CONFIGURE_DEPENDS ${QV_DATA_DIR}/TextureList/*.txt)
add_custom_command(
  OUTPUT ${QV_GAME_DIR}/GeneralTextureFile.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_GAME_DIR}
  COMMAND ${CMAKE_COMMAND} -DFRAGMENT_DIR=${QV_DATA_DIR}/TextureList
          -DOUTPUT=${QV_GAME_DIR}/GeneralTextureFile.txt -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${_qv_fragments} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Joining GeneralTextureFile.txt"
  VERBATIM)
list(APPEND _qv_game_outputs ${QV_GAME_DIR}/GeneralTextureFile.txt)

add_custom_target(qv_game_data ALL DEPENDS ${_qv_game_outputs})
