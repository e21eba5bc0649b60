# cmake -DOUTPUT=FILE.cpp -DNAME=function -DFILES="a;b" -P embed_files.cmake
# Writes a C++ file whose function NAME() returns each file's name (its
# leaf) and text, so that the workbench serves its page and offers the
# bundled examples with nothing to find on disk and nothing to fetch.
set(body "")
foreach(file IN LISTS FILES)
  file(READ "${file}" text)
  get_filename_component(leaf "${file}" NAME)
  # A raw string literal ends only at its delimiter, which no file holds.
  string(FIND "${text}" ")dur_embedded\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the embedding's delimiter")
  endif()
  string(APPEND body "    {\"${leaf}\", R\"dur_embedded(${text})dur_embedded\"},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from the files it holds: edit those, not this.
#include \"serve/embedded_file.h\"

namespace dur::host {

std::span<const EmbeddedFile> ${NAME}()
{
    static const EmbeddedFile files[] = {
${body}    };
    return files;
}

}  // namespace dur::host
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
