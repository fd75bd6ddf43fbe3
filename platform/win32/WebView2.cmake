# The WebView2 layer of the Windows runtime: the web view control over the
# engine's loader library (bound at run time) and the browser view's
# widgets; and its tests against the test engine built from tests/win32.
include_guard(GLOBAL)

add_library(twk_webview_win32 STATIC
  ${CMAKE_SOURCE_DIR}/platform/win32/EdgeEx_win32.cpp
  ${CMAKE_SOURCE_DIR}/platform/win32/ByteSourceStream.cpp
)
target_link_libraries(twk_webview_win32 PUBLIC twk_core ole32 user32)

if(TWK_BUILD_TESTS)
  include(${CMAKE_SOURCE_DIR}/tests/win32/WebView2Tests.cmake)
endif()
