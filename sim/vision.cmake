# What the camera motions need of the simulated machine: the nozzle bank with its slots and the heads'
# fitted nozzles, and the origin mark where the machine really has it.
include_guard(GLOBAL)
target_sources(davadi_simcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/nozzlebank.h ${CMAKE_CURRENT_LIST_DIR}/nozzlebank.cpp
  ${CMAKE_CURRENT_LIST_DIR}/originmark.h ${CMAKE_CURRENT_LIST_DIR}/originmark.cpp
  ${CMAKE_CURRENT_LIST_DIR}/board.h ${CMAKE_CURRENT_LIST_DIR}/board.cpp)
