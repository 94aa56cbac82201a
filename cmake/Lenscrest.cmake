# Build helpers shared by every folder.

# Adds every folder below `root` that holds a CMakeLists.txt; folders never add
# their own children, so a new library needs no edit anywhere else.
function(lenscrest_add_subdirectories root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# Files compiled on their own in a unity build: each defines a file-local name
# (in an anonymous namespace or static) that a neighbour in the same folder
# defines too (a clash, or worse an overload that would quietly take the
# neighbour's calls), has compile options of its own set in its folder, or gives a
# class of its own a member of a file-local type (which gcc warns about in an
# included file: -Wsubobject-linkage). A new file whose helpers clash with a
# neighbour's goes here.
set(LENSCREST_UNITY_EXCLUDED
  platform/core/Files.cpp
  platform/core/PropertyList.cpp
  platform/core/Value.cpp
  platform/core/ValueBuilder.cpp
  platform/core/XMLParser.cpp
  platform/net/HTTPAuthorization.cpp
  platform/net/ProxySettings.cpp
  platform/ui/AlertView.cpp
  platform/ui/SearchBar.cpp
  platform/ui/Toolbar.cpp
  platform/ui/WebPageLayout.cpp
  platform/ui/WebView.cpp
  src/camera/LenscrestViewController.cpp
  src/camera/LenscrestViewControllerControls.cpp
  src/camera/LenscrestViewControllerPanel.cpp
  src/camera/LenscrestViewControllerRecording.cpp
  src/camera/LenscrestViewControllerStrip.cpp
  src/feedback/FdSuggestion.cpp
  src/feedback/FdToken.cpp
  src/feedback/FdUser.cpp
  src/feedback/screens/FdNewTicketViewController.cpp
  src/feedback/screens/FdSuggestionDetailsViewController.cpp
  src/google/data/GdServiceBase.cpp
  src/google/data/GdServiceGoogle.cpp
  src/google/signin/FtOAuth2SignIn.cpp
  src/google/signin/FtOAuthAuthentication.cpp
  src/google/signin/FtOAuthKeychain.cpp
  src/google/xml/GdXMLNode.cpp
  src/http/NetHTTPRequest.cpp
  src/http/NetHTTPRequestAuthentication.cpp
  src/http/NetHTTPRequestReply.cpp
  src/http/NetHTTPRequestRunning.cpp
  src/http/NetHTTPRequestSending.cpp
  src/http/NetWebPageRequest.cpp
  src/http/json/JSONDecoder.cpp
  src/pipeline/FxMovieWriter.cpp
  src/pipeline/FxView.cpp
  src/widgets/WkCalendarDayTimelineView.cpp
  src/widgets/WkCalendarMonthTiles.cpp
  src/widgets/WkCalendarMonthView.cpp
  src/widgets/WkProgressCircleView.cpp
  tests/platform/core/PropertyListTest.cpp
  tests/platform/core/UserDefaultsTest.cpp
  tests/platform/graphics/TextTest.cpp
  tests/platform/graphics/TransformTest.cpp
  tests/platform/media/PixelBufferTest.cpp
  tests/platform/net/HTTPMessageTest.cpp
  tests/platform/net/ProxyAutoConfigTest.cpp
  tests/platform/net/URLConnectionLimitsTest.cpp
  tests/platform/net/URLConnectionReuseTest.cpp
  tests/platform/net/URLConnectionTest.cpp
  tests/platform/net/URLConnectionTransportTest.cpp
  tests/platform/ui/TextFieldTest.cpp
  tests/platform/ui/ViewAnimationTest.cpp
  tests/platform/ui/ViewGeometryTest.cpp
  tests/platform/ui/ViewTreeTest.cpp
  tests/platform/ui/WebViewTest.cpp
  tests/src/camera/FilmingWithDevicesTest.cpp
  tests/src/camera/LenscrestAppDelegateTest.cpp
  tests/src/camera/LenscrestViewControllerTest.cpp
  tests/src/camera/LookPickerStripTest.cpp
  tests/src/camera/RecordingRoadTest.cpp
  tests/src/feedback/FdSuggestionScreensTest.cpp
  tests/src/feedback/FdTextEditorTest.cpp
  tests/src/feedback/FdWidgetsTest.cpp
  tests/src/google/data/GdDateTimeTest.cpp
  tests/src/google/fetcher/FtHTTPFetcherLimitsTest.cpp
  tests/src/google/fetcher/FtHTTPFetcherTest.cpp
  tests/src/google/fetcher/FtURLCacheTest.cpp
  tests/src/google/fetcher/FtUploadStreamsTest.cpp
  tests/src/google/signin/FtOAuthKeychainTest.cpp
  tests/src/google/signin/FtOAuthSignInTest.cpp
  tests/src/google/signin/FtOAuthViewControllerTouchTest.cpp
  tests/src/google/signin/OAuthTestProvider.cpp
  tests/src/http/NetHTTPRequestAuthenticationTest.cpp
  tests/src/http/NetHTTPRequestProxyTest.cpp
  tests/src/http/NetHTTPRequestTest.cpp
  tests/src/library/ReviewScreenTest.cpp
  tests/src/library/SharingTest.cpp
  tests/src/pipeline/FilterTest.cpp
  tests/src/pipeline/HistogramTest.cpp
  tests/src/pipeline/LookFilterTest.cpp
  tests/src/pipeline/StillCameraTest.cpp
  tests/src/pipeline/ViewTest.cpp
  tests/src/social/facebook/FacebookTest.cpp
  tests/src/widgets/WkCalendarMonthViewTest.cpp
  tests/src/widgets/WkCalendarViewControllersTest.cpp
  tests/src/widgets/WkCoverflowViewTest.cpp
  tests/src/widgets/WkImageCategoryTest.cpp
  tests/src/widgets/WkProgressCircleViewTest.cpp
)

# Sets `out` to what `target` compiles for `sources`. With LENSCREST_UNITY,
# that is batches of LENSCREST_UNITY_BATCH_SIZE sources, each a generated file
# that includes them by their path from the repository root: unlike CMake's
# own unity files, which name them by absolute path, these are the same in
# every checkout, so the shared ccache serves every worktree and clone. The
# files listed above, and C files, are compiled on their own.
function(lenscrest_unity_sources target sources out)
  if(NOT LENSCREST_UNITY)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(result "")
  set(batch "")
  set(batch_sources "")
  set(index 0)
  list(LENGTH sources remaining)
  foreach(source IN LISTS sources)
    math(EXPR remaining "${remaining} - 1")
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(relative IN_LIST LENSCREST_UNITY_EXCLUDED OR source MATCHES "\\.c$")
      list(APPEND result ${source})
    else()
      string(APPEND batch "#include \"${relative}\"\n")
      list(APPEND batch_sources ${source})
    endif()
    list(LENGTH batch_sources count)
    if(count GREATER 0 AND (count EQUAL LENSCREST_UNITY_BATCH_SIZE OR remaining EQUAL 0))
      if(count EQUAL 1)
        list(APPEND result ${batch_sources})
      else()
        set(unity_file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp)
        # Written only when it changes, so a new file recompiles only its batch.
        file(CONFIGURE OUTPUT ${unity_file} CONTENT "${batch}" @ONLY)
        # gcc takes an included source for a header and warns about every
        # file-local type a test fixture or class uses; in a batch that is
        # noise, since each source is still compiled once.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          set_source_files_properties(${unity_file} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
        endif()
        list(APPEND result ${unity_file})
        math(EXPR index "${index} + 1")
      endif()
      set(batch "")
      set(batch_sources "")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# lenscrest_library(<target> [DEPS targets...])
# One static library from the *.cpp of the current folder; headers are found
# from the repository root ("platform/core/Value.hpp").
function(lenscrest_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    lenscrest_unity_sources(${target} "${sources}" sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# lenscrest_link_window_test(<target> [SDL2])
# Links a test program that works a window on an X display as a person does,
# through X's test extension: X and XTest where found, with
# LENSCREST_HAVE_XTEST defined (tests/support/WindowTestSupport.hpp), and
# with SDL2 the library the window host opens, which the test asks about
# its window.
function(lenscrest_link_window_test target)
  cmake_parse_arguments(ARG "SDL2" "" "" ${ARGN})
  if(ARG_SDL2)
    pkg_check_modules(WINDOW_TEST_SDL2 QUIET IMPORTED_TARGET sdl2)
    if(WINDOW_TEST_SDL2_FOUND)
      target_link_libraries(${target} PRIVATE PkgConfig::WINDOW_TEST_SDL2)
    endif()
  endif()
  pkg_check_modules(WINDOW_TEST_XTEST QUIET IMPORTED_TARGET x11 xtst)
  if(WINDOW_TEST_XTEST_FOUND)
    target_link_libraries(${target} PRIVATE PkgConfig::WINDOW_TEST_XTEST)
    target_compile_definitions(${target} PRIVATE LENSCREST_HAVE_XTEST=1)
  endif()
endfunction()

# lenscrest_add_window_tests(<target> <timeout> <test>...)
# One CTest test for each named test of `target`, in a process of its own,
# under xvfb-run, which makes the X display when there is none: under CI a
# window test must run, never skip.
function(lenscrest_add_window_tests target timeout)
  find_program(XVFB_RUN xvfb-run)
  set(command $<TARGET_FILE:${target}>)
  if(XVFB_RUN)
    set(command ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${command})
  endif()
  foreach(name IN LISTS ARGN)
    add_test(NAME ${name} COMMAND ${command} --gtest_filter=${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "LENSCREST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endforeach()
endfunction()

# lenscrest_test(<target> [DEPS targets...])
# One GoogleTest program from the *.cpp of the current folder, one CTest test
# per suite (cmake/ListTestSuites.cmake). Every test runs in its own process
# with its own home folder (see tests/support/TestMain.cpp).
function(lenscrest_test target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  lenscrest_unity_sources(${target} "${sources}" sources)
  add_executable(${target} ${sources})
  # A test's own code is mostly calls into the optimised libraries: optimising
  # it buys little at run time and costs half the build's compile time.
  target_compile_options(${target} PRIVATE -pthread $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  target_link_libraries(${target} PRIVATE lenscrest_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(LENSCREST_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM lenscrest_test_pch)
  endif()
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D OUTPUT=${suites}
      -D SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake
    BYPRODUCTS ${suites}
    VERBATIM)
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE ${include}
    "if(EXISTS [==[${suites}]==])\n"
    "  include([==[${suites}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# lenscrest_bench(<target> [DEPS targets...]) from the listed sources.
function(lenscrest_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
