# Helpers shared by the build files.

# velmo_add_gtest(<name> SOURCES ... LIBS ...): a GoogleTest program run by CTest.
function(velmo_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# velmo_report_size(<target>): prints code and data sizes of a chip library.
function(velmo_report_size target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND arm-none-eabi-size -t $<TARGET_FILE:${target}>
    COMMENT "Code and data size of ${target}")
endfunction()
