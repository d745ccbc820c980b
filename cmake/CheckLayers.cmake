# Fails when a lower layer includes a higher one, or Qt shows outside the
# platform GUI's sources and private headers. Run as
#   cmake -DROOT=<checkout> [-DSTAMP=<file>] -P CheckLayers.cmake
# Every product library depends on it, so a wrong include stops the build.

set(base_dirs Platform/Toolbox Platform/Geometry Platform/CoreFoundation
  Platform/Multiprocessing Platform/Network Platform/Framework)
set(gui_dirs Platform/QuickDraw Platform/PowerPlant Platform/QuickTime)
# The only headers allowed to include Qt; nothing outside the GUI layer may
# include them.
set(qt_private_headers Platform/PowerPlant/PPQt.h Platform/QuickDraw/QDPrivate.h)

set(gui_pattern "Platform/(QuickDraw|PowerPlant|QuickTime)/")
set(qt_pattern "^[ \t]*#[ \t]*include[ \t]*<Q[A-Za-z0-9_]*[/>]")
# FFmpeg's headers: only in the movie layer's sources.
set(ffmpeg_pattern "^[ \t]*#[ \t]*include[ \t]*<lib(av[a-z]*|swscale|swresample)/")

# Regex of forbidden quoted include targets per folder kind.
set(forbid_base "^(${gui_pattern}|SClass/|Source/|App/)")
set(forbid_toolbox "^(${gui_pattern}|SClass/|Source/|App/|Platform/Framework/)")
set(forbid_gui "^(SClass/|Source/|App/)")
set(forbid_sclass "^(Source/|App/|Platform/PowerPlant/PPQt\\.h|Platform/QuickDraw/QDPrivate\\.h)")
set(forbid_source "^(App/|Platform/PowerPlant/PPQt\\.h|Platform/QuickDraw/QDPrivate\\.h)")
set(forbid_app "^(Platform/PowerPlant/PPQt\\.h|Platform/QuickDraw/QDPrivate\\.h)")

set(violations "")

include("${CMAKE_CURRENT_LIST_DIR}/SourceLayers.cmake")


function(qy_check_dir dir forbid qt_allowed_in_cpp)
  file(GLOB_RECURSE files "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.cpp")
  foreach(f ${files})
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        if(target MATCHES "${forbid}")
          list(APPEND violations "${rel}: ${line}")
        elseif(rel MATCHES "^Source/" AND target MATCHES "^Source/")
          qy_source_layer("${rel}" from)
          qy_source_layer("${target}" to)
          if(to GREATER from)
            list(APPEND violations "${rel}: ${line} (a higher layer of the application)")
          endif()
        endif()
      elseif(line MATCHES "${ffmpeg_pattern}")
        if(NOT rel MATCHES "^Platform/QuickTime/[^/]*\\.cpp$")
          list(APPEND violations "${rel}: ${line} (FFmpeg outside the movie layer's sources)")
        endif()
      elseif(line MATCHES "${qt_pattern}")
        set(ok FALSE)
        if(qt_allowed_in_cpp)
          if(rel MATCHES "\\.cpp$")
            set(ok TRUE)
          endif()
          list(FIND qt_private_headers "${rel}" idx)
          if(NOT idx EQUAL -1)
            set(ok TRUE)
          endif()
        endif()
        if(NOT ok)
          list(APPEND violations "${rel}: ${line} (Qt outside the GUI layer's sources)")
        endif()
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

qy_check_dir(Platform/Toolbox "${forbid_toolbox}" FALSE)
foreach(d ${base_dirs})
  if(NOT d STREQUAL "Platform/Toolbox")
    qy_check_dir(${d} "${forbid_base}" FALSE)
  endif()
endforeach()
foreach(d ${gui_dirs})
  qy_check_dir(${d} "${forbid_gui}" TRUE)
endforeach()
qy_check_dir(SClass "${forbid_sclass}" FALSE)
qy_check_dir(Source "${forbid_source}" FALSE)
qy_check_dir(App "${forbid_app}" FALSE)

if(violations)
  list(LENGTH violations n)
  string(REPLACE ";" "\n  " text "${violations}")
  message(FATAL_ERROR "Layering: ${n} include(s) reach a higher layer:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
