# Puts the files the build ships into the program folder without overwriting what was changed there.
#
#   cmake -DMANIFEST=<list> -DFOLDER=<program folder> -DRECORD=<record folder> -P program_files.cmake
#
# MANIFEST names one file or folder a line, "SOURCE|PLACE" or "SOURCE|PLACE|MODE": SOURCE is what the build would
# write now (a folder stands for every file under it), PLACE its path in the program folder, MODE the octal mode
# of a file others must not read (0600; without it the source's). RECORD keeps a copy of each file as the build last wrote it,
# at the same place. A file of the program folder is written when
#   - it is not there, or
#   - it is still the file the build last wrote (equal to its copy in RECORD): an update of the build's own file;
# and kept as it is when it differs from both (the operator, the engineer or the program changed it): it is never
# overwritten, and the build says so when its own file has changed since. Without a copy in RECORD (a program
# folder older than the record) a file that differs is kept as well.
cmake_minimum_required(VERSION 3.20)

foreach(variable MANIFEST FOLDER RECORD)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "program_files.cmake: ${variable} is not set")
  endif()
endforeach()

function(same_content a b result)
  set(${result} FALSE PARENT_SCOPE)
  if(NOT EXISTS "${a}" OR NOT EXISTS "${b}" OR IS_DIRECTORY "${a}" OR IS_DIRECTORY "${b}")
    return()
  endif()
  file(SIZE "${a}" size_a)
  file(SIZE "${b}" size_b)
  if(NOT size_a EQUAL size_b)
    return()
  endif()
  file(SHA256 "${a}" hash_a)
  file(SHA256 "${b}" hash_b)
  if(hash_a STREQUAL hash_b)
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Writes source to path in place of what was there (a link is replaced, not followed). A file of a mode of its own
# is written by install, which creates it with that mode (a copy would be readable by others first).
function(put_file source path mode)
  file(REMOVE "${path}")
  if(mode STREQUAL "")
    get_filename_component(parent "${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(COPY_FILE "${source}" "${path}" RESULT failed)
    set(why "${failed}")
  else()
    execute_process(COMMAND install -D -m ${mode} "${source}" "${path}" RESULT_VARIABLE failed ERROR_VARIABLE why)
  endif()
  if(failed)
    message(FATAL_ERROR "program folder: cannot write ${path}: ${why}")
  endif()
endfunction()

function(ship_file source place mode)
  set(path "${FOLDER}/${place}")
  set(copy "${RECORD}/${place}")
  if(IS_DIRECTORY "${path}")
    message(STATUS "program folder: ${place} kept: a folder stands where the build puts a file")
    return()
  endif()
  same_content("${source}" "${copy}" recorded)
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    put_file("${source}" "${path}" "${mode}")
  else()
    same_content("${path}" "${source}" current)
    if(current)
      # Already the build's file (also when written before there was a record): nothing to write.
    else()
      same_content("${path}" "${copy}" untouched)
      if(untouched)
        put_file("${source}" "${path}" "${mode}")
      else()
        # Changed in the program folder: the operator's. Said only when the build's own file has changed since.
        if(NOT recorded)
          message(STATUS "program folder: ${place} kept as changed there; the build's own is ${source}")
        endif()
        return()
      endif()
    endif()
  endif()
  if(NOT recorded)
    put_file("${source}" "${copy}" "${mode}")
  endif()
endfunction()

file(STRINGS "${MANIFEST}" entries)
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" fields "${entry}")
  list(LENGTH fields count)
  if(count LESS 2)
    message(FATAL_ERROR "program_files.cmake: ${MANIFEST}: not SOURCE|PLACE[|MODE]: ${entry}")
  endif()
  list(GET fields 0 source)
  list(GET fields 1 place)
  set(mode "")
  if(count GREATER 2)
    list(GET fields 2 mode)
  endif()
  if(IS_DIRECTORY "${source}")
    file(GLOB_RECURSE files RELATIVE "${source}" "${source}/*")
    list(SORT files)
    foreach(file IN LISTS files)
      ship_file("${source}/${file}" "${place}/${file}" "${mode}")
    endforeach()
  elseif(EXISTS "${source}")
    ship_file("${source}" "${place}" "${mode}")
  else()
    message(FATAL_ERROR "program_files.cmake: ${MANIFEST}: ${source} is missing")
  endif()
endforeach()
