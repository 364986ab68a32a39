# Node discovery and firmware update over the node-configuration frames.
target_sources(davadi_device PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bootframe.h ${CMAKE_CURRENT_LIST_DIR}/bootframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bootload.h ${CMAKE_CURRENT_LIST_DIR}/bootload.cpp)
