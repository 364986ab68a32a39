# The cameras: the camera object against the simulator's cameras and a stand-in settings program.
davadi_add_qtest(test_camera SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_camera.cpp LIBS davadi_simfixture)
