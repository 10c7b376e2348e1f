# korrin_module(NAME <name> [DEPS <targets...>])
# Builds every .cpp of the calling folder into the static library k_<name>,
# with src/ as the include root (so headers are included as "setting/setting.hpp").
function(korrin_module)
  cmake_parse_arguments(M "" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(k_${M_NAME} STATIC ${sources})
  target_include_directories(k_${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(k_${M_NAME} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY KORRIN_MODULES k_${M_NAME})
endfunction()

# korrin_unit_test(NAME <name> DEPS <targets...>)
# Builds tests/unit/<name>/*.cpp into the GoogleTest binary unit_<name>.
function(korrin_unit_test)
  # called from tests/unit/<name>/CMakeLists.txt
  cmake_parse_arguments(T "" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(unit_${T_NAME} ${sources})
  target_link_libraries(unit_${T_NAME} PRIVATE ${T_DEPS} GTest::gtest_main)
  gtest_discover_tests(unit_${T_NAME} DISCOVERY_TIMEOUT 60)
endfunction()
