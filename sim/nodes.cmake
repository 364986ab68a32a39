# The machine's node models (head, valve unit, XY drive, peelers, extension node) and their world.
target_sources(davadi_simcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/machinestate.h ${CMAKE_CURRENT_LIST_DIR}/machinestate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headnode.h ${CMAKE_CURRENT_LIST_DIR}/headnode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valvenode.h ${CMAKE_CURRENT_LIST_DIR}/valvenode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drivenode.h ${CMAKE_CURRENT_LIST_DIR}/drivenode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peelernode.h ${CMAKE_CURRENT_LIST_DIR}/peelernode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extnode.h ${CMAKE_CURRENT_LIST_DIR}/extnode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world.h ${CMAKE_CURRENT_LIST_DIR}/world.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headgeometry.h ${CMAKE_CURRENT_LIST_DIR}/headgeometry.cpp)
