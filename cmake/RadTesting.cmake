include(GoogleTest)

# rad_add_test(NAME SOURCES ... LIBS ... [QT] [POSTGRES])
# QT tests get a QApplication from the shared main and run offscreen. POSTGRES tests
# run on both archive backends; they share one throwaway PostgreSQL server, which the
# fixture tests of archive/tests start and stop (scripts/postgres.sh).
function(rad_add_test name)
  cmake_parse_arguments(T "QT;POSTGRES" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE ${T_LIBS} rad_tests_support_qt_main GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE rad_tests_support)
  if(T_POSTGRES)
    set(_properties ENVIRONMENT "RADON_PG_STATE=${PROJECT_BINARY_DIR}/archive-postgres.state"
      FIXTURES_REQUIRED ArchivePostgres)
  else()
    set(_properties ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;RAD_SOURCE_DIR=${PROJECT_SOURCE_DIR};RAD_BINARY_DIR=${PROJECT_BINARY_DIR}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ${_properties}
    DISCOVERY_TIMEOUT 60)
endfunction()
