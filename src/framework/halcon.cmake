# RunHal: the program's door to the image procedures of vision/.
add_library(davadi_halcon STATIC
  ${CMAKE_CURRENT_LIST_DIR}/runhal.h ${CMAKE_CURRENT_LIST_DIR}/runhal.cpp)
target_include_directories(davadi_halcon PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(davadi_halcon PUBLIC davadi_vision davadi_core Qt5::Core Qt5::Gui)
