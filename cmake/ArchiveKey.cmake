# Checks the forms of the two archive-key settings at configure time, so that a
# wrong value fails the build instead of producing apps nobody can open.
function(twk_check_archive_key_settings)
  string(LENGTH "${TWK_ENCODED_ARCHIVE_KEY}" encoded_length)
  if(NOT encoded_length EQUAL 26)
    message(FATAL_ERROR "TWK_ENCODED_ARCHIVE_KEY must be 26 characters, got ${encoded_length}")
  endif()
  if(NOT TWK_ENCODED_ARCHIVE_KEY MATCHES "^[!-~]+$" OR TWK_ENCODED_ARCHIVE_KEY MATCHES "[\"\\\\]")
    message(FATAL_ERROR "TWK_ENCODED_ARCHIVE_KEY must be printable ASCII without quotes or backslashes")
  endif()
  if(NOT TWK_ARCHIVE_KEY_WORD MATCHES "^[A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z]$")
    message(FATAL_ERROR "TWK_ARCHIVE_KEY_WORD must be 21 upper-case ASCII letters")
  endif()
endfunction()
