# Program start-up, the message handler and the quit path, in the library the program links.
target_sources(davadi_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/logcategories.h ${CMAKE_CURRENT_LIST_DIR}/logcategories.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.h ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loghandler.h ${CMAKE_CURRENT_LIST_DIR}/loghandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quitsafety.h ${CMAKE_CURRENT_LIST_DIR}/quitsafety.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installcheck.h ${CMAKE_CURRENT_LIST_DIR}/installcheck.cpp)
target_link_libraries(davadi_app PUBLIC Qt5::Widgets Qt5::Qml Qt5::Quick Qt5::QuickControls2 Qt5::Charts)
target_compile_definitions(davadi_app PRIVATE DAVADI_VERSION="${PROJECT_VERSION}")
