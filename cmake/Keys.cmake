# The two keys of the installation, in one place. The asset key enciphers the .bfe data
# files (program and packer must agree); the high-score key the high-score files.
set(QV_ASSET_KEY "Qv7aNgLr2bFe9kSx" CACHE STRING "16-character key of the .bfe data files")
set(QV_HIGHSCORE_KEY "hS4quorvantaTbl8Rk2mZp6wYc3nVd5J" CACHE STRING "32-character key of the high-score files")

string(LENGTH "${QV_ASSET_KEY}" _qv_len)
if(NOT _qv_len EQUAL 16)
  message(FATAL_ERROR "QV_ASSET_KEY must be 16 characters")
endif()
string(LENGTH "${QV_HIGHSCORE_KEY}" _qv_len)
if(NOT _qv_len EQUAL 32)
  message(FATAL_ERROR "QV_HIGHSCORE_KEY must be 32 characters")
endif()
foreach(_qv_key QV_ASSET_KEY QV_HIGHSCORE_KEY)
  if("${${_qv_key}}" MATCHES "[\"\\\\]" OR NOT "${${_qv_key}}" MATCHES "^[ -~]+$")
    message(FATAL_ERROR "${_qv_key} must be printable ASCII without quotes or backslashes")
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildKeys.h.in ${CMAKE_BINARY_DIR}/generated/BuildKeys.h @ONLY)
add_library(qv_keys INTERFACE)
target_include_directories(qv_keys INTERFACE ${CMAKE_BINARY_DIR}/generated)
