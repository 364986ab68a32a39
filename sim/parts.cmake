# The parts in the machine's feeders and where the nozzles leave them.
target_sources(davadi_simcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/partsworld.h ${CMAKE_CURRENT_LIST_DIR}/partsworld.cpp)
