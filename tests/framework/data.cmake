# The data layer: connections, scripts, table models, the seeded databases and the settings mirrors.
foreach(t test_database test_sqlmodel test_settings)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp)
    davadi_add_qtest(${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp ${CMAKE_CURRENT_LIST_DIR}/datafixture.h
                     LIBS davadi_core davadi_testkit)
  endif()
endforeach()
