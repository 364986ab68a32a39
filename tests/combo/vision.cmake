# The camera motions against the simulated machine with its cameras and the live-video service.
foreach(suite test_origin test_dcamalign test_nozzlechange test_originshift)
  davadi_add_motion_test(${suite} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${suite}.cpp ${CMAKE_CURRENT_LIST_DIR}/visionrig.h)
  add_dependencies(${suite} temp_images)
  # The simulated cameras stream in real time; sharing two cores with other suites starves them.
  set_tests_properties(${suite} PROPERTIES RUN_SERIAL TRUE)
endforeach()
