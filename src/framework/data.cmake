# The data layer: connections, table models, value texts and the write-back of the Event objects.
# It lives in davadi_core because the settings and job mirrors are members of Event objects there.
find_package(SQLite3 REQUIRED)
target_sources(davadi_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dbvalue.h ${CMAKE_CURRENT_LIST_DIR}/dbvalue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sqlscript.h ${CMAKE_CURRENT_LIST_DIR}/sqlscript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sqlmodel.h ${CMAKE_CURRENT_LIST_DIR}/sqlmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database.h ${CMAKE_CURRENT_LIST_DIR}/database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dbevent_extra.h ${CMAKE_CURRENT_LIST_DIR}/dbevent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editevent_extra.h ${CMAKE_CURRENT_LIST_DIR}/workevent_extra.h
  ${CMAKE_CURRENT_LIST_DIR}/jobmirror.cpp)
target_link_libraries(davadi_core PUBLIC Qt5::Sql Qt5::Qml PRIVATE SQLite::SQLite3)
# The Event classes paste these headers into their bodies: regenerate them when one changes.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/eventobjects.h APPEND
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/dbevent_extra.h ${CMAKE_CURRENT_LIST_DIR}/editevent_extra.h
          ${CMAKE_CURRENT_LIST_DIR}/workevent_extra.h)
