# Part handling: line-sensor alignment and the part check, pick, place and dump, tape feeding.
target_sources(davadi_combo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/stackname.h ${CMAKE_CURRENT_LIST_DIR}/stackname.cpp
  ${CMAKE_CURRENT_LIST_DIR}/component.h ${CMAKE_CURRENT_LIST_DIR}/component.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ccdalign.h ${CMAKE_CURRENT_LIST_DIR}/ccdalign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pick.h ${CMAKE_CURRENT_LIST_DIR}/pick.cpp
  ${CMAKE_CURRENT_LIST_DIR}/place.h ${CMAKE_CURRENT_LIST_DIR}/place.cpp
  ${CMAKE_CURRENT_LIST_DIR}/feed.h ${CMAKE_CURRENT_LIST_DIR}/feed.cpp)
