# The node actions: nozzle axes, needle, extension node, valve unit and camera light, XY drive and
# peelers, on the shared command-exchange shape and the per-command-id turn taking.
target_sources(davadi_device PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cmdqueue.h ${CMAKE_CURRENT_LIST_DIR}/cmdqueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nodeunits.h
  ${CMAKE_CURRENT_LIST_DIR}/nodeaction.h ${CMAKE_CURRENT_LIST_DIR}/nodeaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nozzleactions.h ${CMAKE_CURRENT_LIST_DIR}/nozzleactions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/needleactions.h ${CMAKE_CURRENT_LIST_DIR}/needleactions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extactions.h ${CMAKE_CURRENT_LIST_DIR}/extactions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valveactions.h ${CMAKE_CURRENT_LIST_DIR}/valveactions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driveactions.h ${CMAKE_CURRENT_LIST_DIR}/driveactions.cpp)
