# The WebView2 layer of the Windows runtime: the web view over the engine's
# loader library (bound at run time), and the bridge's page script; and its
# tests against the test engine built from tests/win32.
include_guard(GLOBAL)
enable_language(ASM)
include(${CMAKE_SOURCE_DIR}/cmake/Embed.cmake)

add_library(twk_webview_win32 STATIC
  ${CMAKE_SOURCE_DIR}/platform/win32/WebView_win32.cpp
  ${CMAKE_SOURCE_DIR}/platform/win32/ScriptDialog_win32.cpp
  ${CMAKE_SOURCE_DIR}/platform/win32/ByteSourceStream.cpp
  ${CMAKE_SOURCE_DIR}/platform/win32/ParkingWindow.cpp
)
target_link_libraries(twk_webview_win32 PUBLIC twk_platform_common ole32 user32 comctl32)
twk_embed_resources(twk_webview_win32
  TWK_EXTERNAL_JAVASCRIPT ${CMAKE_SOURCE_DIR}/resources/twk-external.js
)

if(TWK_BUILD_TESTS)
  include(${CMAKE_SOURCE_DIR}/tests/win32/WebView2Tests.cmake)
endif()
