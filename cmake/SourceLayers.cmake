# The application's own layers, bottom up: read by the layer check
# (CheckLayers.cmake), the build's libraries and scripts/member_layers and
# scripts/folder_cycles.

# A file's layer is the first folder of its path below Source/, and it may
# include files of its own layer and the ones before it.
set(source_layers data analysis documents ui)
# FCS reading, sample columns, parameters and scales, gate kernels, histogram
# computation, compensation math, statistics, the reduction engines, tasks.
set(source_layer_data Source/Data)
# The analysis tree: populations and nodes, groups, statistics, tables'
# definitions, the QYML language, the fitting and comparison platforms.
set(source_layer_analysis Source/Analysis)
# The workspace and its stored forms, layouts.
set(source_layer_documents Source/Documents)
# Every window, dialog, pane and view.
set(source_layer_ui Source/UI)

# The rank (index in source_layers) of the layer of a file; -1 outside them.
function(qy_source_layer path out)
  set(rank -1)
  if(path MATCHES "^Source/([^/]+)/")
    set(i 0)
    foreach(layer ${source_layers})
      if("Source/${CMAKE_MATCH_1}" STREQUAL "${source_layer_${layer}}")
        set(rank ${i})
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()
