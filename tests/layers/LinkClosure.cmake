# Writes, once the whole tree is configured, what every target of ours links: each library and
# target it reaches through its link interface (a static library's private links included, as
# they reach whoever links it), with the chain that brings it in, and each program's file for
# ldd. CheckLinks.cmake reads it (LinkLayerTest). An imported target made in another folder
# is no target where this runs: it is judged by its name (SDL2::SDL2, PkgConfig::GTK3), and
# what it brings in at run time by ldd.
#
# Every target must stay clean of the desktop libraries (SDL2, GTK, Xlib and the rest of X)
# but the desktop backends' libraries (named *_sdl, *_gtk, *_x11) and the programs that
# qv_write_link_closure lists (it runs in the top folder's scope, so the lists live in it).
function(qv_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qv_collect_targets(${subdir} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The items a target passes on to whoever links it; the head target's own links for HEAD.
function(qv_link_items target head out)
  get_target_property(real ${target} ALIASED_TARGET)
  if(NOT real)
    set(real ${target})
  endif()
  get_target_property(type ${real} TYPE)
  get_target_property(imported ${real} IMPORTED)
  set(properties INTERFACE_LINK_LIBRARIES INTERFACE_LINK_OPTIONS)
  if(head AND NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND properties LINK_LIBRARIES LINK_OPTIONS)
  endif()
  if(imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND properties IMPORTED_LOCATION IMPORTED_LIBNAME)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    if(config)
      list(APPEND properties IMPORTED_LOCATION_${config})
    endif()
  endif()
  set(items "")
  foreach(property IN LISTS properties)
    get_target_property(values ${real} ${property})
    if(values)
      list(APPEND items ${values})
    endif()
  endforeach()
  # A static library's private links come as $<LINK_ONLY:...>: they reach the link all the same.
  list(TRANSFORM items REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
  set(${out} ${items} PARENT_SCOPE)
endfunction()

# Every item TARGET reaches, each as "item|chain".
function(qv_link_closure target out)
  set(result "")
  set(seen ${target})
  set(queue "${target}|${target}")
  while(queue)
    list(POP_FRONT queue entry)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 current)
    list(GET parts 1 chain)
    set(head FALSE)
    if(current STREQUAL target)
      set(head TRUE)
    endif()
    qv_link_items(${current} ${head} items)
    foreach(item IN LISTS items)
      if(item IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${item}")
      set(next "${chain} -> ${item}")
      list(APPEND result "${item}|${next}")
      if(TARGET "${item}")
        list(APPEND queue "${item}|${next}")
      elseif(item MATCHES "\\$<")
        # A generator expression: the targets it may name are followed as well.
        string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)?" names "${item}")
        foreach(name IN LISTS names)
          if(TARGET "${name}" AND NOT name IN_LIST seen)
            list(APPEND seen "${name}")
            list(APPEND queue "${name}|${next} -> ${name}")
          endif()
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(qv_write_link_closure output)
  set(QV_DESKTOP_PROGRAMS
      quorvanta                     # installs the desktop backends
      qv_desktop_tests              # the real executable under Xvfb, through XTest, and sway
      qv-wayland-input              # the sway cases' virtual keyboard and pointer
      qv_desktop_server_tests       # the real game against the server, under Xvfb, through XTest
      qv_thread_niceness_tests      # the real executable under Xvfb
      qv_platform_window_sdl_tests  # the SDL window backend on a virtual display
      qv_platform_input_sdl_tests   # the SDL input backend on SDL's own events
      qv_platform_input_keynames_tests # every layout compiled with libxkbcommon, X's case table
      qv_platform_audio_sdl_tests   # the SDL2_mixer backend on SDL's dummy driver
      qv_engine_sound_tests         # the sound manager on the SDL2_mixer backend as well
      qv_platform_ui_gtk_tests      # the GTK backend on a virtual display
      qv_platform_ui_keys_tests     # the GTK backend, keys held through XTest
      qv_gfx_bench                  # our rasteriser against SDL2's renderer
      qv_bare_window                # a bare SDL2 window, the desktop benchmark's floor
      qv_desktop_bench              # the real executable under Xvfb
      qv_uploader_flood_bench)      # the uploader on the GTK dialogs
  # Named here so that they are checked even if a rule above ever let them off; the records
  # library and the server are checked once they exist (a server-only build has no game).
  if(QV_SERVER_ONLY)
    set(QV_CLEAN_REQUIRED qv_base_cipher quorvanta-server)
  else()
    set(QV_CLEAN_REQUIRED qv_base qv_engine)
  endif()
  set(QV_CLEAN_WHEN_THERE qv_highscore_records quorvanta-server)
  qv_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  foreach(name IN LISTS QV_CLEAN_REQUIRED)
    if(NOT TARGET ${name})
      message(FATAL_ERROR "LinkClosure.cmake: ${name}, which must link no desktop library, is no target")
    endif()
    if(name IN_LIST QV_DESKTOP_PROGRAMS OR name MATCHES "_(sdl|gtk|x11)$")
      message(FATAL_ERROR "LinkClosure.cmake: ${name} must link no desktop library")
    endif()
  endforeach()
  foreach(name IN LISTS QV_CLEAN_WHEN_THERE)
    if(TARGET ${name} AND NOT name IN_LIST targets)
      list(APPEND targets ${name})
    endif()
  endforeach()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY)$")
      continue()
    endif()
    if(target IN_LIST QV_DESKTOP_PROGRAMS OR target MATCHES "_(sdl|gtk|x11)$")
      list(APPEND lines "desktop|${target}")
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE")
      list(APPEND lines "program|${target}|$<TARGET_FILE:${target}>")
    else()
      list(APPEND lines "library|${target}")
    endif()
    qv_link_closure(${target} closure)
    foreach(entry IN LISTS closure)
      # Kept as text: the file is generated, and an item's own generator expression is not ours.
      string(REPLACE "$<" "@<" entry "${entry}")
      list(APPEND lines "link|${target}|${entry}")
    endforeach()
  endforeach()
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT ${output} CONTENT "${text}\n")
endfunction()
