# kelvo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <seconds>] [LABELS <labels...>])
#
# One Qt Test executable per unit. Every test gets a CTest time-out, and Qt Test is told not to
# attach a debugger for a stack dump on a crash: that can hang the run instead of failing it.
# Every test runs in folders of its own (kelvo_test_folders below).
function(kelvo_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    kelvo_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QTEST_DISABLE_STACK_DUMP=1;QT_QPA_PLATFORM=offscreen")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    kelvo_own_folders_for_directory()
endfunction()

# kelvo_test_folders(<test>)
#
# Gives one test folders of its own under <binary dir>/<test>.run/, so that a run writes nothing
# outside the build folder and /tmp and parallel tests never share a file:
#   runtime/      the serial ports' lock files (KELVO_RUNTIME_DIR; else /run/lock)
#   home/         the program folder: configuration, logs (KELVO_HOME)
#   user/         HOME, and under it the per-user configuration, data and cache folders that Qt,
#                 fontconfig and libpq derive from HOME and XDG_*
#   xdg-runtime/  XDG_RUNTIME_DIR, mode 0700 as Qt demands
# The folders are made at configure time.
function(kelvo_test_folders test)
    set(root ${CMAKE_CURRENT_BINARY_DIR}/${test}.run)
    file(MAKE_DIRECTORY ${root}/runtime ${root}/home ${root}/user/.config
         ${root}/user/.local/share ${root}/user/.local/state ${root}/user/.cache
         ${root}/xdg-runtime)
    file(CHMOD ${root}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
        KELVO_RUNTIME_DIR=${root}/runtime
        KELVO_HOME=${root}/home
        HOME=${root}/user
        XDG_CONFIG_HOME=${root}/user/.config
        XDG_DATA_HOME=${root}/user/.local/share
        XDG_STATE_HOME=${root}/user/.local/state
        XDG_CACHE_HOME=${root}/user/.cache
        XDG_RUNTIME_DIR=${root}/xdg-runtime)
    set_property(TEST ${test} PROPERTY KELVO_OWN_FOLDERS ON)
    set_property(DIRECTORY APPEND PROPERTY KELVO_TESTS_WITH_FOLDERS ${test})
endfunction()

# Every test of a folder that registers tests through kelvo_add_test gets its own folders, also
# the ones added with a plain add_test (ThreadSanitizer programs, fuzz runs): at the end of the
# folder's CMakeLists.txt, each test without them is given them.
define_property(TEST PROPERTY KELVO_OWN_FOLDERS
    BRIEF_DOCS "The test has its own runtime, program and user folders"
    FULL_DOCS "Set by kelvo_test_folders().")

function(kelvo_own_folders_for_directory)
    get_directory_property(scheduled KELVO_OWN_FOLDERS_SCHEDULED)
    if(NOT scheduled)
        set_directory_properties(PROPERTIES KELVO_OWN_FOLDERS_SCHEDULED ON)
        cmake_language(DEFER CALL kelvo_give_directory_tests_folders)
    endif()
endfunction()

function(kelvo_give_directory_tests_folders)
    get_directory_property(tests TESTS)
    foreach(test IN LISTS tests)
        get_test_property(${test} KELVO_OWN_FOLDERS own)
        if(NOT own)
            kelvo_test_folders(${test})
        endif()
    endforeach()
endfunction()

# A folder without kelvo_add_test must call kelvo_test_folders for each of its tests itself:
# configuring stops at the end and names every test left without folders.
function(kelvo_check_test_folders)
    set(pending ${CMAKE_SOURCE_DIR})
    set(missing "")
    while(pending)
        list(POP_FRONT pending dir)
        get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
        list(APPEND pending ${subdirs})
        get_directory_property(tests DIRECTORY ${dir} TESTS)
        get_directory_property(done DIRECTORY ${dir} KELVO_TESTS_WITH_FOLDERS)
        foreach(test IN LISTS tests)
            if(NOT test IN_LIST done)
                list(APPEND missing ${test})
            endif()
        endforeach()
    endwhile()
    if(missing)
        list(JOIN missing ", " missing)
        message(FATAL_ERROR "Tests without folders of their own: ${missing}. Register them with "
                            "kelvo_add_test or call kelvo_test_folders(<test>) for each.")
    endif()
endfunction()
cmake_language(DEFER CALL kelvo_check_test_folders)

# ThreadSanitizer cannot share a process with AddressSanitizer, and the test build adds ASan and
# UBSan to every target. A TSan test is therefore one executable that compiles its own copies of
# the sources it runs; kelvo_tsan_target(<target>) removes the directory-wide sanitizer options
# from it and builds it with -fsanitize=thread instead. KELVO_HAS_TSAN says whether the compiler
# can.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fsanitize=thread)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=thread)
check_cxx_source_compiles("int main() { return 0; }" KELVO_HAS_TSAN)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

function(kelvo_tsan_target target)
    foreach(property COMPILE_OPTIONS LINK_OPTIONS)
        get_target_property(options ${target} ${property})
        if(options)
            list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize")
            set_target_properties(${target} PROPERTIES ${property} "${options}")
        endif()
    endforeach()
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
endfunction()
