# si_copy_program(<custom target> <program target> <folder> <file name>)
# A copy of a program or module of the tree in another folder (an application
# directory of a test or of the benchmarks), made again whenever the program is
# rebuilt, not only when the programs beside it are. The custom target is what
# the programs that need the copy depend on.
function(si_copy_program custom_target program dir file)
    add_custom_command(OUTPUT ${dir}/${file}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${program}> ${dir}/${file}
        DEPENDS ${program}
        COMMENT "${file} in ${dir}")
    add_custom_target(${custom_target} DEPENDS ${dir}/${file})
endfunction()

# si_add_test(NAME <name> SOURCES <files...> [NO_TRANKAL] [SITOOL] [SERVICE] [LIBS <targets...>]
#             [DATA <files or folders...>] [LABELS <labels...>] [TIMEOUT <seconds>])
#
# Builds one QtTest program in a folder of its own, build/tests/<name>/, because
# the folder of the running program is its application directory: tests with
# and without the service-library stand-in, or with different configuration
# files, never share one. Unless NO_TRANKAL is given, the stand-in zTranKal.dll
# is copied beside the program. DATA entries are copied into that folder too.
# The helpers shared by all tests (tests/common) are on the include path; with
# SITOOL the test runs the real sitool program, whose path is SITOOL_BIN. With
# SERVICE the reference background service ZIRovorad.exe is copied beside it.
function(si_add_test)
    cmake_parse_arguments(T "NO_TRANKAL;SITOOL;SERVICE" "NAME;TIMEOUT" "SOURCES;LIBS;DATA;LABELS" ${ARGN})
    set(dir ${CMAKE_BINARY_DIR}/tests/${T_NAME})
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
    target_link_libraries(${T_NAME} PRIVATE SharedInterface Qt5::Test ${T_LIBS})
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
    if(T_SITOOL)
        target_compile_definitions(${T_NAME} PRIVATE SITOOL_BIN="$<TARGET_FILE:sitool>")
        add_dependencies(${T_NAME} sitool)
    endif()
    if(NOT T_NO_TRANKAL)
        # A copy that follows every rebuild of the stand-in, not only rebuilds
        # of the test program.
        si_copy_program(${T_NAME}_zTranKal zTranKal ${dir} zTranKal.dll)
        add_dependencies(${T_NAME} ${T_NAME}_zTranKal)
    endif()
    if(T_SERVICE)
        si_copy_program(${T_NAME}_ZIRovorad ZIRovorad ${dir} ZIRovorad.exe)
        add_dependencies(${T_NAME} ${T_NAME}_ZIRovorad)
    endif()
    foreach(d ${T_DATA})
        get_filename_component(abs ${d} ABSOLUTE)
        if(IS_DIRECTORY ${abs})
            get_filename_component(base ${abs} NAME)
            add_custom_command(TARGET ${T_NAME} POST_BUILD
                COMMAND ${CMAKE_COMMAND} -E copy_directory ${abs} ${dir}/${base})
        else()
            add_custom_command(TARGET ${T_NAME} POST_BUILD
                COMMAND ${CMAKE_COMMAND} -E copy_if_different ${abs} ${dir}/)
        endif()
    endforeach()
    # In a sanitizer build the reports of the processes the test starts fail
    # it too (scripts/sanitizer-run).
    set(launcher)
    if(SI_SANITIZER_REPORTS)
        set(launcher ${PROJECT_SOURCE_DIR}/scripts/sanitizer-run ${CMAKE_BINARY_DIR}/sanitizer-reports/${T_NAME})
    endif()
    add_test(NAME ${T_NAME} COMMAND ${launcher} $<TARGET_FILE:${T_NAME}> WORKING_DIRECTORY ${dir})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KAL_RUNTIME_DIR=${dir}/runtime"
        TIMEOUT 300)
    if(T_TIMEOUT)
        set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
    endif()
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# si_add_helper(NAME <name> SOURCES <files...> TEST <test target>)
# A small helper program (a peer process in a test) built into the folder of
# the test that starts it, so it shares that test's application directory.
function(si_add_helper)
    cmake_parse_arguments(H "" "NAME;TEST" "SOURCES;LIBS" ${ARGN})
    add_executable(${H_NAME} ${H_SOURCES})
    set_target_properties(${H_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${H_TEST})
    target_link_libraries(${H_NAME} PRIVATE SharedInterface ${H_LIBS})
    add_dependencies(${H_TEST} ${H_NAME})
endfunction()
