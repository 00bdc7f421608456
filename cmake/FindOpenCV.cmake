# OpenCV's core and image processing modules. Debian ships OpenCV's own CMake
# configuration only with the package of every module (libopencv-dev), so
# when that configuration is not installed the two modules are found from
# their development packages (libopencv-core-dev, libopencv-imgproc-dev) and
# given the targets the configuration would give: opencv_core, opencv_imgproc.
find_package(OpenCV CONFIG QUIET COMPONENTS ${OpenCV_FIND_COMPONENTS})
if(OpenCV_FOUND)
  return()
endif()

find_path(OpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
set(OpenCV_LIBS)
set(_pc_opencv_missing)
foreach(_pc_module IN LISTS OpenCV_FIND_COMPONENTS)
  find_library(OpenCV_${_pc_module}_LIBRARY opencv_${_pc_module})
  if(OpenCV_${_pc_module}_LIBRARY AND OpenCV_INCLUDE_DIR)
    if(NOT TARGET opencv_${_pc_module})
      add_library(opencv_${_pc_module} UNKNOWN IMPORTED)
      set_target_properties(opencv_${_pc_module} PROPERTIES
        IMPORTED_LOCATION ${OpenCV_${_pc_module}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${OpenCV_INCLUDE_DIR})
    endif()
    list(APPEND OpenCV_LIBS opencv_${_pc_module})
    set(OpenCV_${_pc_module}_FOUND TRUE)
  else()
    list(APPEND _pc_opencv_missing ${_pc_module})
  endif()
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCV REQUIRED_VARS OpenCV_INCLUDE_DIR OpenCV_LIBS HANDLE_COMPONENTS
  REASON_FAILURE_MESSAGE "install libopencv-imgproc-dev (missing: ${_pc_opencv_missing})")
