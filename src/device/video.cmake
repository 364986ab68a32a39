# The live-video service, the frame grab and the camera initialisation step.
target_sources(davadi_device PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/videosrv.h ${CMAKE_CURRENT_LIST_DIR}/videosrv.cpp)
