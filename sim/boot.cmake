# The nodes' bootloaders: node-configuration frames, mode switches and a simulated flash.
target_sources(davadi_simcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bootnode.h
  ${CMAKE_CURRENT_LIST_DIR}/bootnode.cpp)
