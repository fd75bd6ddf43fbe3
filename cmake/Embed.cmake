# Embeds files into a target as read-only data: for each resource a symbol
# pair NAME / NAME_end, declared in C++ with TWK_DECLARE_RESOURCE(NAME).
function(twk_embed_resources target)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.S")
  set(content "")
  set(depends "")
  list(LENGTH ARGN count)
  math(EXPR last "${count} - 1")
  # ELF targets mark the stack non-executable; PE/COFF has neither that note
  # nor ELF's section flags.
  if(WIN32)
    set(section_prefix ".rdata$twk_")
    set(section_flags "\"dr\"")
    set(trailer "")
  else()
    set(section_prefix ".rodata.")
    set(section_flags "\"a\"")
    set(trailer "    .section .note.GNU-stack,\"\",@progbits\n")
  endif()
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARGN ${i} name)
    list(GET ARGN ${j} file)
    string(APPEND content
      "    .section ${section_prefix}${name},${section_flags}\n"
      "    .global ${name}\n    .global ${name}_end\n    .balign 16\n"
      "${name}:\n    .incbin \"${file}\"\n${name}_end:\n    .byte 0\n")
    list(APPEND depends "${file}")
  endforeach()
  string(APPEND content "${trailer}")
  file(WRITE "${asm}.in" "${content}")
  configure_file("${asm}.in" "${asm}" COPYONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
