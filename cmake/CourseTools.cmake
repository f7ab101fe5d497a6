# coursetools_add_test(NAME <target> SOURCES <files...> LIBS <libs...> [QT])
# One GoogleTest executable per module, registered with CTest.
# QT: link the Qt test main (QApplication, offscreen platform) instead of gtest_main.
# Tests that read the real sample tables find them through PARADOX_SAMPLES_DIR.
set(COURSETOOLS_SAMPLES_DIR "${CMAKE_SOURCE_DIR}/../shared/paradox-samples"
    CACHE PATH "Folder of real Paradox sample tables (tests skip when it is missing)")

function(coursetools_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest)
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE coursetools_qt_test_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
      PARADOX_SAMPLES_DIR="${COURSETOOLS_SAMPLES_DIR}"
      COURSETOOLS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
