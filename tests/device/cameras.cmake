# The cameras: the camera object against the simulator's cameras and a stand-in settings program.
davadi_add_qtest(test_camera SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_camera.cpp LIBS davadi_simfixture)
# The camera steps and the live-video service. The rotate procedures come from a directory of the
# suite's own (the install directory it is given holds none), so a test can take one away.
davadi_add_qtest(test_video SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_video.cpp LIBS davadi_simfixture)
target_compile_definitions(test_video PRIVATE DAVADI_INSTALL_SOURCE="${PROJECT_SOURCE_DIR}/install/")
set_tests_properties(test_video PROPERTIES ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen;DAVADI_APP_DIR=${CMAKE_CURRENT_BINARY_DIR}/video-appdir/;DAVADI_WORK_DIR=${CMAKE_BINARY_DIR}/workdir/")
