# velmor_webkit_has_webrtc(<out>): whether the WebKitGTK found can make WebRTC peer connections.
# A tiny program built against it lists the engine's features (the peer connection feature exists
# only in a WebRTC build); where it cannot run, the library's links to GStreamer's WebRTC library
# answer instead. <out> is TRUE or FALSE; no WebKitGTK at all is FALSE.
function(velmor_webkit_has_webrtc out)
  set(${out} FALSE PARENT_SCOPE)
  pkg_check_modules(VELMOR_PROBE_WEBKIT QUIET webkit2gtk-4.1)
  if(NOT VELMOR_PROBE_WEBKIT_FOUND)
    message(STATUS "WebKitGTK WebRTC probe: no webkit2gtk-4.1")
    return()
  endif()
  try_run(run_result compile_result
    SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/webkit_webrtc_probe.c
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${VELMOR_PROBE_WEBKIT_INCLUDE_DIRS}"
    LINK_LIBRARIES ${VELMOR_PROBE_WEBKIT_LINK_LIBRARIES}
    RUN_OUTPUT_VARIABLE probe_output)
  if(compile_result AND run_result EQUAL 0)
    if(probe_output MATCHES "webrtc")
      set(${out} TRUE PARENT_SCOPE)
      message(STATUS "WebKitGTK ${VELMOR_PROBE_WEBKIT_VERSION}: has WebRTC (feature list)")
    else()
      message(STATUS "WebKitGTK ${VELMOR_PROBE_WEBKIT_VERSION}: no WebRTC (feature list)")
    endif()
    return()
  endif()
  find_library(probe_library NAMES webkit2gtk-4.1 HINTS ${VELMOR_PROBE_WEBKIT_LIBRARY_DIRS})
  find_program(probe_readelf readelf)
  if(probe_library AND probe_readelf)
    execute_process(COMMAND ${probe_readelf} -d ${probe_library} OUTPUT_VARIABLE needed)
    if(needed MATCHES "libgstwebrtc")
      set(${out} TRUE PARENT_SCOPE)
      message(STATUS "WebKitGTK ${VELMOR_PROBE_WEBKIT_VERSION}: has WebRTC (links GStreamer's)")
      return()
    endif()
  endif()
  message(STATUS "WebKitGTK ${VELMOR_PROBE_WEBKIT_VERSION}: no WebRTC found (library links)")
endfunction()
