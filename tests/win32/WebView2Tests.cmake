# The WebView2 layer's tests: the test engine (a loader library built from
# here, put beside the tests as WebView2LoaderWin64.dll; a stand-in for the
# WebView2 runtime, which Wine does not have) and the tests that drive the
# web view against it under Wine. The Wine
# end-to-end tests pack it into an app as that app's engine.
add_library(twk_test_engine SHARED ${CMAKE_SOURCE_DIR}/tests/win32/TestEngineLoader.cpp)
target_include_directories(twk_test_engine PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(twk_test_engine PRIVATE ole32 user32)
set_target_properties(twk_test_engine PROPERTIES OUTPUT_NAME WebView2LoaderWin64 PREFIX "")

add_executable(twk_webview2_tests
  ${CMAKE_SOURCE_DIR}/tests/win32/WebViewWin32Test.cpp
  ${CMAKE_SOURCE_DIR}/tests/win32/EngineTestSupport.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/TestSupport.cpp
)
target_include_directories(twk_webview2_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(twk_webview2_tests PRIVATE twk_webview_win32 gtest gtest_main)
add_dependencies(twk_webview2_tests twk_test_engine)
