// The run-time binder of WebKitGTK: the engine library is opened with dlopen
// and every engine function the web view control calls is resolved into one
// table, so that nothing links to the engine and a machine without it only
// lacks the web runtime.
#pragma once

#include <webkit2/webkit2.h>

namespace Tarnwick::Platform {

// Every engine function the control calls.
#define TWK_ENGINE_FUNCTIONS(X)                                                                                        \
    X(webkit_website_data_manager_new)                                                                                 \
    X(webkit_web_context_new_with_website_data_manager)                                                                \
    X(webkit_web_context_set_web_extensions_directory)                                                                 \
    X(webkit_web_context_register_uri_scheme)                                                                          \
    X(webkit_web_context_get_security_manager)                                                                         \
    X(webkit_security_manager_register_uri_scheme_as_local)                                                            \
    X(webkit_security_manager_register_uri_scheme_as_secure)                                                           \
    X(webkit_security_manager_register_uri_scheme_as_cors_enabled)                                                     \
    X(webkit_user_content_manager_new)                                                                                 \
    X(webkit_user_content_manager_register_script_message_handler_in_world)                                            \
    X(webkit_javascript_result_get_js_value)                                                                           \
    X(webkit_user_content_manager_add_script)                                                                          \
    X(webkit_user_script_new)                                                                                          \
    X(webkit_user_script_new_for_world)                                                                                \
    X(webkit_user_script_unref)                                                                                        \
    X(webkit_web_view_get_type)                                                                                        \
    X(webkit_web_view_load_uri)                                                                                        \
    X(webkit_web_view_load_html)                                                                                       \
    X(webkit_web_view_get_uri)                                                                                         \
    X(webkit_web_view_get_title)                                                                                       \
    X(webkit_web_view_reload)                                                                                          \
    X(webkit_web_view_stop_loading)                                                                                    \
    X(webkit_web_view_go_back)                                                                                         \
    X(webkit_web_view_go_forward)                                                                                      \
    X(webkit_web_view_can_go_back)                                                                                     \
    X(webkit_web_view_can_go_forward)                                                                                  \
    X(webkit_web_view_get_settings)                                                                                    \
    X(webkit_web_view_get_back_forward_list)                                                                           \
    X(webkit_web_view_get_inspector)                                                                                   \
    X(webkit_web_inspector_show)                                                                                       \
    X(webkit_web_inspector_detach)                                                                                     \
    X(webkit_web_view_evaluate_javascript)                                                                             \
    X(webkit_web_view_evaluate_javascript_finish)                                                                      \
    X(webkit_web_view_call_async_javascript_function)                                                                  \
    X(webkit_web_view_call_async_javascript_function_finish)                                                           \
    X(webkit_navigation_policy_decision_get_navigation_action)                                                         \
    X(webkit_navigation_action_get_request)                                                                            \
    X(webkit_navigation_action_is_user_gesture)                                                                        \
    X(webkit_navigation_action_get_navigation_type)                                                                    \
    X(webkit_uri_request_get_uri)                                                                                      \
    X(webkit_policy_decision_ignore)                                                                                   \
    X(webkit_policy_decision_use)                                                                                      \
    X(webkit_permission_request_allow)                                                                                 \
    X(webkit_permission_request_deny)                                                                                  \
    X(webkit_uri_scheme_request_get_uri)                                                                               \
    X(webkit_uri_scheme_request_get_http_headers)                                                                      \
    X(webkit_uri_scheme_request_finish_with_response)                                                                  \
    X(webkit_uri_scheme_request_finish_error)                                                                          \
    X(webkit_uri_scheme_response_new)                                                                                  \
    X(webkit_uri_scheme_response_set_content_type)                                                                     \
    X(webkit_uri_scheme_response_set_status)                                                                           \
    X(webkit_uri_scheme_response_set_http_headers)                                                                     \
    X(webkit_script_dialog_get_message)                                                                                \
    X(webkit_script_dialog_get_dialog_type)                                                                            \
    X(webkit_script_dialog_ref)                                                                                        \
    X(webkit_script_dialog_unref)                                                                                      \
    X(webkit_script_dialog_close)                                                                                      \
    X(webkit_script_dialog_confirm_set_confirmed)                                                                      \
    X(webkit_script_dialog_prompt_get_default_text)                                                                    \
    X(webkit_script_dialog_prompt_set_text)                                                                            \
    X(webkit_download_get_request)                                                                                     \
    X(webkit_download_set_destination)                                                                                 \
    X(webkit_download_set_allow_overwrite)                                                                             \
    X(webkit_download_cancel)                                                                                          \
    X(webkit_response_policy_decision_get_request)                                                                     \
    X(webkit_response_policy_decision_is_mime_type_supported)                                                          \
    X(soup_message_headers_new)                                                                                        \
    X(soup_message_headers_append)                                                                                     \
    X(soup_message_headers_get_one)                                                                                    \
    X(jsc_value_to_json)                                                                                               \
    X(jsc_value_to_string)                                                                                             \
    X(jsc_value_is_string)


// The bound functions; each null until BindEngineLibrary succeeded.
struct TEngine {
// Each field takes the exact pointer type of the engine's declaration in the installed headers,
// through decltype(&::name). Every call through the table is therefore checked against the
// engine's prototypes at compile time, while nothing links to the engine's symbols. The same list
// drives the lookup in BindEngineLibrary, so adding a name to TWK_ENGINE_FUNCTIONS adds both its
// field and its dlsym lookup. The name must be declared at global scope by the included headers.
// If the loaded library lacks it, the whole bind fails and every field stays null.
#define TWK_ENGINE_FIELD(name) decltype(&::name) name = nullptr;
    // One field per listed function, each starting null. Together with Handle, a
    // default-constructed TEngine is the unbound state. BindEngineLibrary fills such a copy and
    // assigns it only when complete.
    TWK_ENGINE_FUNCTIONS(TWK_ENGINE_FIELD)
#undef TWK_ENGINE_FIELD
    void* Handle = nullptr;
};


// The one table the web view calls through, defined in WebKitFunctions.cpp. Its fields are null
// until BindEngineLibrary returns true, so every caller must bind first. The web view binds in its
// deferred creation and connects its engine signals only after that succeeds. A non-null Handle
// means every field is set, because the whole table is replaced in one assignment after the last
// lookup.
extern TEngine Engine;

// Binds the engine library once (from TSysUtils::EngineLibraryPath); a
// failed attempt is tried again next time. False when the library or any
// function of the table is missing.
bool BindEngineLibrary();

} // namespace Tarnwick::Platform
