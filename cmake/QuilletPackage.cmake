function(quillet_existing out)
    set(kept)
    foreach(d IN LISTS ARGN)
        if(TARGET ${d} OR NOT d MATCHES "^q_")
            list(APPEND kept ${d})
        endif()
    endforeach()
    set(${out} ${kept} PARENT_SCOPE)
endfunction()

# quillet_package(NAME <target> [WINDOWS_ONLY] [DEPS <targets...>] [TEST_DEPS <targets...>])
#
# Builds the .cpp files of the calling directory into a static library <target>
# and the *_test.cpp files into one GoogleTest program <target>_test.
# File suffixes choose the platform: *_win.cpp / *_win_test.cpp build only for
# Windows, *_posix.cpp / *_posix_test.cpp only for the native build.
# A WINDOWS_ONLY package is skipped entirely in the native build.
function(quillet_package)
    cmake_parse_arguments(P "WINDOWS_ONLY" "NAME" "DEPS;TEST_DEPS" ${ARGN})
    if(P_WINDOWS_ONLY AND NOT WIN32)
        return()
    endif()
    file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(lib_sources)
    set(test_sources)
    foreach(src IN LISTS all_sources)
        get_filename_component(base ${src} NAME_WE)
        if(WIN32 AND base MATCHES "_posix(_test)?$")
            continue()
        endif()
        if(NOT WIN32 AND base MATCHES "_win(_test)?$")
            continue()
        endif()
        if(base MATCHES "_test$")
            list(APPEND test_sources ${src})
        else()
            list(APPEND lib_sources ${src})
        endif()
    endforeach()
    # Project targets are named q_*; those that do not exist in this build
    # (Windows-only packages in the native build) are dropped.
    quillet_existing(deps ${P_DEPS})
    if(lib_sources)
        add_library(${P_NAME} STATIC ${lib_sources})
        target_include_directories(${P_NAME} PUBLIC ${QUILLET_SOURCE_ROOT})
        target_link_libraries(${P_NAME} PUBLIC ${deps} quillet_options)
    else()
        add_library(${P_NAME} INTERFACE)
        target_include_directories(${P_NAME} INTERFACE ${QUILLET_SOURCE_ROOT})
        target_link_libraries(${P_NAME} INTERFACE ${deps} quillet_options)
    endif()
    if(test_sources AND QUILLET_TESTS)
        quillet_existing(test_deps ${P_TEST_DEPS})
        add_executable(${P_NAME}_test ${test_sources})
        target_link_libraries(${P_NAME}_test PRIVATE ${P_NAME} ${test_deps} q_testsupport
                              GTest::gmock GTest::gtest_main)
        quillet_add_test(${P_NAME}_test)
    endif()
endfunction()

# Registers a test program with CTest. Windows programs run through Wine
# (CMAKE_CROSSCOMPILING_EMULATOR) from a directory on the prefix's C: drive so
# that paths starting with "/" stay inside the prefix.
function(quillet_add_test target)
    if(WIN32)
        add_test(NAME ${target} COMMAND ${target})
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "QUILLET_TEST_NAME=${target}")
    else()
        set(dir ${CMAKE_BINARY_DIR}/testrun/${target})
        file(MAKE_DIRECTORY ${dir})
        add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${dir})
    endif()
    set_tests_properties(${target} PROPERTIES TIMEOUT 300)
endfunction()
