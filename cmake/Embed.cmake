# Embeds files into a target as read-only data: for each resource a symbol
# pair NAME / NAME_end, declared in C++ with TWK_DECLARE_RESOURCE(NAME).
function(twk_embed_resources target)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.S")
  set(content "")
  set(depends "")
  list(LENGTH ARGN count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARGN ${i} name)
    list(GET ARGN ${j} file)
    string(APPEND content
      "    .section .rodata.${name},\"a\"\n"
      "    .global ${name}\n    .global ${name}_end\n    .balign 16\n"
      "${name}:\n    .incbin \"${file}\"\n${name}_end:\n    .byte 0\n")
    list(APPEND depends "${file}")
  endforeach()
  if(NOT WIN32)
    # ELF only: the data needs no executable stack.
    string(APPEND content "    .section .note.GNU-stack,\"\",@progbits\n")
  endif()
  file(WRITE "${asm}.in" "${content}")
  configure_file("${asm}.in" "${asm}" COPYONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
