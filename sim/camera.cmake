# The two cameras: scenes drawn from the machine's state, JPEG frames served on a loopback port.
target_sources(davadi_simcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/camerascene.h ${CMAKE_CURRENT_LIST_DIR}/camerascene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameraserver.h ${CMAKE_CURRENT_LIST_DIR}/cameraserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameraworld.h ${CMAKE_CURRENT_LIST_DIR}/cameraworld.cpp)
# The image axes come from the vision engine's one description of them.
target_link_libraries(davadi_simcore PUBLIC davadi_vision opencv_core opencv_imgproc opencv_imgcodecs)
