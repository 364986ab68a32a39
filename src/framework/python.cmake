# The embedded interpreter (Debian's libpython) and the door to the installed Python modules.
add_library(davadi_python STATIC
  ${CMAKE_CURRENT_LIST_DIR}/runpy.h ${CMAKE_CURRENT_LIST_DIR}/runpy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pyconvert.h ${CMAKE_CURRENT_LIST_DIR}/pyconvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pyinclude.h)
target_include_directories(davadi_python PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(davadi_python PUBLIC davadi_core Qt5::Core Qt5::Gui PRIVATE Python3::Python)
target_compile_definitions(davadi_python PRIVATE DAVADI_PYTHON_EXECUTABLE="${Python3_EXECUTABLE}")
