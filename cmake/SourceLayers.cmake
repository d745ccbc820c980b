# The application's own layers, bottom up, and the folders of each: read by
# the layer check (CheckLayers.cmake).

# A file belongs to the layer of the deepest folder listed that holds it, and
# may include files of its own layer and the ones before it.
set(source_layers data analysis documents ui)
# FCS reading, sample columns, parameters and scales, gate kernels, histogram
# computation, compensation math, statistics, the reduction engines, tasks.
set(source_layer_data
  Source/CoreFoundationInterface Source/FCSAndRelated Source/FTP Source/Gates
  Source/GraphWindow Source/GraphingAlgsAndObjs Source/HIViewSources
  Source/HighLevelAppObjects Source/MultiProcessing Source/PCALDA Source/Parser
  Source/Platforms/Calibration Source/Platforms/Compensation
  Source/Platforms/DerivedParameters Source/Platforms/SampleValidity
  Source/Preferences Source/Sample Source/Statistics Source/TSNE Source/Tasks
  Source/Utilities)
# The analysis tree: populations and nodes, groups, statistics, tables'
# definitions, the QYML language, the fitting and comparison platforms.
set(source_layer_analysis
  Source/GraphWindow/GatingLayerSupport Source/GraphWindow/GraphingPanes
  Source/Groups Source/Platforms Source/QYML Source/Tables Source/Workspace/Nodes)
# The workspace and its stored forms, layouts.
set(source_layer_documents Source Source/LayoutEditor Source/Workspace)
# Every window, dialog, pane and view.
set(source_layer_ui Source/UI)

# The rank (index in source_layers) of the layer of a file; -1 outside them.
function(qy_source_layer path out)
  get_filename_component(dir "${path}" DIRECTORY)
  if(DEFINED qy_rank_${dir})
    set(${out} ${qy_rank_${dir}} PARENT_SCOPE)
    return()
  endif()
  set(rank -1)
  set(best 0)
  set(i 0)
  foreach(layer ${source_layers})
    foreach(d ${source_layer_${layer}})
      string(LENGTH "${d}/" n)
      string(SUBSTRING "${dir}/" 0 ${n} head)
      if(head STREQUAL "${d}/" AND n GREATER best)
        set(best ${n})
        set(rank ${i})
      endif()
    endforeach()
    math(EXPR i "${i} + 1")
  endforeach()
  # Cached in the caller's scope.
  set(qy_rank_${dir} ${rank} PARENT_SCOPE)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()
