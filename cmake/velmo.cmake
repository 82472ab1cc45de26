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

# velmo_firmware_target(<target>): a library of the firmware. It gets the
# compile options of firmware code and joins the global property
# VELMO_FIRMWARE_LIBS, in the order the build files are read: the firmware
# image is linked from that list (velmo_firmware_libraries), not from one
# kept by hand.
function(velmo_firmware_target target)
  get_property(sealed GLOBAL PROPERTY VELMO_FIRMWARE_LIBS_SEALED)
  if(sealed)
    message(FATAL_ERROR "Firmware library ${target} is defined after the image took the list of firmware libraries")
  endif()
  get_property(libs GLOBAL PROPERTY VELMO_FIRMWARE_LIBS)
  if(target IN_LIST libs)
    message(FATAL_ERROR "Firmware library ${target} is registered twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY VELMO_FIRMWARE_LIBS ${target})
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  # The fuzzing build: libFuzzer's coverage in the firmware's code only. The
  # kernel stand-in and the virtual chip are the machine the targets run
  # on; their paths would only add noise and cost to every input.
  if(VELMO_FUZZ AND NOT target STREQUAL "velmo_kernel")
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(NOT VELMO_SIM)
    velmo_report_size(${target})
  endif()
endfunction()

# velmo_firmware_libraries(<var>): every firmware library, in registration
# order. Read it once the whole tree is read; a library registered later is
# an error.
function(velmo_firmware_libraries var)
  get_property(libs GLOBAL PROPERTY VELMO_FIRMWARE_LIBS)
  set_property(GLOBAL PROPERTY VELMO_FIRMWARE_LIBS_SEALED TRUE)
  set(${var} ${libs} PARENT_SCOPE)
endfunction()

# The start-up tables. A service or start-up hook that is built registers
# its row; its ORDER is its position in the full table, which has
# VELMO_SERVICES_SIZE service rows and VELMO_HOOKS_SIZE hook rows. A build
# holds only the rows it builds, sorted by ORDER: the tables are generated
# into the build tree from lib/firmware_applications_si917/applications.cc.in
# once every directory has registered. Two rows at one position, or a
# position past the table's end, stop the configuration.
set(VELMO_SERVICES_SIZE 9)
set(VELMO_HOOKS_SIZE 8)

# velmo_table_row(<table> <what> <size> <order> <label> <fields...>):
# checks the position and appends "<position>|<label>|<fields...>" (position
# zero-padded, so that the rows sort as text) to the global property
# <table>. <what> names the table in the errors.
function(velmo_table_row table what size order label)
  file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_FILE})
  set(this "${label} (${where})")
  math(EXPR last "${size} - 1")
  if(NOT order MATCHES "^[0-9]+$")
    message(FATAL_ERROR " ${what} row ${this}: ORDER '${order}' is not a position 0 to ${last}")
  endif()
  math(EXPR order "${order}")
  if(order GREATER_EQUAL size)
    message(FATAL_ERROR " ${what} row ${this}: ORDER ${order} is outside the table's ${size} rows (0 to ${last})")
  endif()
  get_property(rows GLOBAL PROPERTY ${table})
  foreach(row ${rows})
    string(REPLACE "|" ";" f "${row}")
    list(GET f 0 other_order)
    list(GET f 1 other)
    if(other_order EQUAL order)
      message(FATAL_ERROR " ${what} rows ${other} and ${this} both take ORDER ${order}")
    endif()
  endforeach()
  string(LENGTH "${order}" len)
  if(len LESS 2)
    set(order "0${order}")
  endif()
  list(JOIN ARGN "|" fields)
  set_property(GLOBAL APPEND PROPERTY ${table} "${order}|${this}|${fields}")
endfunction()

function(velmo_service)
  cmake_parse_arguments(S "" "ORDER;NAME;APPID;STACK;ENTRY" "" ${ARGN})
  velmo_table_row(VELMO_SERVICES "Service table" ${VELMO_SERVICES_SIZE} "${S_ORDER}" "${S_NAME}"
    "${S_NAME}" "${S_APPID}" "${S_STACK}" "${S_ENTRY}")
endfunction()

function(velmo_startup_hook)
  cmake_parse_arguments(H "" "ORDER;CALLBACK;STACK" "" ${ARGN})
  velmo_table_row(VELMO_HOOKS "Start-up hook table" ${VELMO_HOOKS_SIZE} "${H_ORDER}" "${H_CALLBACK}"
    "${H_CALLBACK}" "${H_STACK}")
endfunction()

# velmo_generate_applications(<target>): both tables into the build tree,
# compiled into <target>.
function(velmo_generate_applications target)
  get_property(services GLOBAL PROPERTY VELMO_SERVICES)
  get_property(hooks GLOBAL PROPERTY VELMO_HOOKS)
  list(SORT services)
  list(SORT hooks)
  set(decls "")
  set(service_rows "")
  set(hook_rows "")
  foreach(row ${services})
    string(REPLACE "|" ";" f "${row}")
    list(GET f 2 name)
    list(GET f 3 appid)
    list(GET f 4 stack)
    list(GET f 5 entry)
    list(APPEND decls "int32_t ${entry}(void *context)\;")
    list(APPEND service_rows "    {${entry}, \"${name}\", \"${appid}\", ${stack}},")
  endforeach()
  foreach(row ${hooks})
    string(REPLACE "|" ";" f "${row}")
    list(GET f 2 callback)
    list(GET f 3 stack)
    list(APPEND decls "void ${callback}(void)\;")
    list(APPEND hook_rows "    {${callback}, ${stack}},")
  endforeach()
  list(LENGTH service_rows VELMO_SERVICES_COUNT)
  list(LENGTH hook_rows VELMO_HOOKS_COUNT)
  list(JOIN decls "\n" VELMO_APPLICATION_DECLS)
  list(JOIN service_rows "\n" VELMO_SERVICE_ROWS)
  list(JOIN hook_rows "\n" VELMO_HOOK_ROWS)
  set(file ${CMAKE_BINARY_DIR}/firmware_applications_si917/applications.cc)
  configure_file(${PROJECT_SOURCE_DIR}/lib/firmware_applications_si917/applications.cc.in ${file} @ONLY)
  target_sources(${target} PRIVATE ${file})
endfunction()

# velmo_add_fuzz_target(<name> SOURCE <file> RUNS <n> MAX_LEN <bytes> [HOST]):
# a libFuzzer program (the sim-fuzz preset), by default on the firmware
# image with the harness that runs each input on one boot (tests/fuzz);
# HOST: host code alone, linked by the caller. Its seed corpus
# (<name>_corpus/) and dictionary (<name>.dict, where the format has magic
# values) sit beside the source. CTest runs it for RUNS runs from its corpus
# with a fixed seed (label "fuzz"); tools/fuzz_campaign.sh runs every target
# at length from the table build/sim-fuzz/fuzz_targets.txt.
function(velmo_add_fuzz_target name)
  cmake_parse_arguments(F "HOST" "SOURCE;RUNS;MAX_LEN" "" ${ARGN})
  get_filename_component(dir ${F_SOURCE} DIRECTORY)
  add_executable(${name} ${F_SOURCE})
  target_include_directories(${name} PRIVATE ${dir})
  # -fno-sanitize=vptr: the firmware's objects carry no type information.
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link -fno-sanitize=vptr)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT F_HOST)
    target_link_libraries(${name} PRIVATE fuzz_boot Threads::Threads)
    velmo_link_image(${name})
  endif()
  if(NOT TARGET velmo_fuzz_targets)
    add_custom_target(velmo_fuzz_targets)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL velmo_write_fuzz_table)
  endif()
  add_dependencies(velmo_fuzz_targets ${name})
  set(dict "-")
  if(EXISTS ${dir}/${name}.dict)
    set(dict ${dir}/${name}.dict)
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY VELMO_FUZZ_TABLE
    "${name} $<TARGET_FILE:${name}> ${dir}/${name}_corpus ${dict} ${F_MAX_LEN}\n")
  add_test(NAME fuzz_${name}
    COMMAND sh ${PROJECT_SOURCE_DIR}/tools/fuzz_run.sh $<TARGET_FILE:${name}> ${dir}/${name}_corpus
      ${CMAKE_CURRENT_BINARY_DIR}/${name}.work ${F_RUNS} ${F_MAX_LEN} ${dict})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
endfunction()

# One line per fuzz target: name, program, corpus, dictionary ("-": none),
# largest input.
function(velmo_write_fuzz_table)
  get_property(table GLOBAL PROPERTY VELMO_FUZZ_TABLE)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${table}")
endfunction()
