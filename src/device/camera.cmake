# The two cameras: V4L2 capture files and the simulator's cameras behind the same requests.
target_sources(davadi_device PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/videodevice.h ${CMAKE_CURRENT_LIST_DIR}/videodevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simvideodevice.h ${CMAKE_CURRENT_LIST_DIR}/simvideodevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/v4l2camera.h ${CMAKE_CURRENT_LIST_DIR}/v4l2camera.cpp)
# The camera steps; the camera objects live in their unit.
target_sources(davadi_device PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/camerasteps.h ${CMAKE_CURRENT_LIST_DIR}/camerasteps.cpp)
