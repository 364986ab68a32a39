# The camera motions: alignment on the platform camera, the machine origin, the nozzle change.
target_sources(davadi_combo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dcamalign.h ${CMAKE_CURRENT_LIST_DIR}/dcamalign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/origin.h ${CMAKE_CURRENT_LIST_DIR}/origin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nozzlechange.h ${CMAKE_CURRENT_LIST_DIR}/nozzlechange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cameramotion.h ${CMAKE_CURRENT_LIST_DIR}/cameramotion.cpp)
