# SPDX-License-Identifier: GPL-3.0-or-later
# tapestrel_add_version_record(<target> VERSION <a.b.c.d> [PRODUCT_VERSION <a.b.c.d>]
#                              [STRINGS <key> <value> ...])
#
# Writes a version record into the executable <target>: file and product version as four 16-bit
# numbers each, and a table of text entries. FileVersion ("a.b.c.d") and ProductVersion ("a.b.c")
# are added unless STRINGS names them. The record is an ELF note (owner "Tapestrel", type 1) in
# its own section, .note.tapestrel.version; system/VersionRecord.h reads it back from the file.
#
# Why a note: notes are the ELF way to tag a file with data about itself (build IDs, ABI tags).
# They are allocated, so they survive `strip`; their owner name and type identify them without
# relying on the section's name; `readelf -n` shows them; and the bytes come from an ordinary
# generated source file, so no objcopy step runs after the link and the record is in the file
# whichever way the executable is linked.
set(TAPESTREL_VERSION_RECORD_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionRecord.cpp.in)

function(tapestrel_version_parts out version)
    string(REPLACE "." ";" parts "${version}")
    list(LENGTH parts count)
    if(count LESS 1 OR count GREATER 4)
        message(FATAL_ERROR "Version record: '${version}' is not a version of one to four numbers")
    endif()
    foreach(part IN LISTS parts)
        if(NOT part MATCHES "^[0-9]+$" OR part GREATER 65535)
            message(FATAL_ERROR "Version record: '${version}' has a part that is not a number from 0 to 65535")
        endif()
    endforeach()
    while(count LESS 4)
        list(APPEND parts 0)
        math(EXPR count "${count} + 1")
    endwhile()
    set(${out} ${parts} PARENT_SCOPE)
endfunction()

function(tapestrel_c_string out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(tapestrel_add_version_record target)
    cmake_parse_arguments(R "" "VERSION;PRODUCT_VERSION" "STRINGS" ${ARGN})
    if(NOT R_VERSION)
        message(FATAL_ERROR "tapestrel_add_version_record(${target}): VERSION is required")
    endif()
    if(NOT R_PRODUCT_VERSION)
        set(R_PRODUCT_VERSION ${R_VERSION})
    endif()
    tapestrel_version_parts(file_parts ${R_VERSION})
    tapestrel_version_parts(product_parts ${R_PRODUCT_VERSION})
    list(GET file_parts 0 f0)
    list(GET file_parts 1 f1)
    list(GET file_parts 2 f2)
    list(GET file_parts 3 f3)
    list(GET product_parts 0 p0)
    list(GET product_parts 1 p1)
    list(GET product_parts 2 p2)
    list(GET product_parts 3 p3)

    set(strings ${R_STRINGS})
    list(LENGTH strings string_count)
    math(EXPR odd "${string_count} % 2")
    if(odd)
        message(FATAL_ERROR "tapestrel_add_version_record(${target}): STRINGS needs a value for every key")
    endif()
    if(NOT "FileVersion" IN_LIST strings)
        list(APPEND strings FileVersion "${f0}.${f1}.${f2}.${f3}")
    endif()
    if(NOT "ProductVersion" IN_LIST strings)
        list(APPEND strings ProductVersion "${p0}.${p1}.${p2}")
    endif()

    # Each key and value as its own literal, ending in "\0": "Key\0" "Value\0" ...
    set(VERSION_RECORD_STRINGS "")
    set(is_key TRUE)
    foreach(item IN LISTS strings)
        tapestrel_c_string(escaped "${item}")
        if(is_key)
            string(APPEND VERSION_RECORD_STRINGS " \\\n    \"${escaped}\\0\"")
            set(is_key FALSE)
        else()
            string(APPEND VERSION_RECORD_STRINGS " \"${escaped}\\0\"")
            set(is_key TRUE)
        endif()
    endforeach()

    math(EXPR VERSION_RECORD_FILE_MS "(${f0} << 16) | ${f1}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR VERSION_RECORD_FILE_LS "(${f2} << 16) | ${f3}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR VERSION_RECORD_PRODUCT_MS "(${p0} << 16) | ${p1}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR VERSION_RECORD_PRODUCT_LS "(${p2} << 16) | ${p3}" OUTPUT_FORMAT HEXADECIMAL)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_record.cpp)
    configure_file(${TAPESTREL_VERSION_RECORD_TEMPLATE} ${generated} @ONLY)
    # A source of the executable itself (not of a library), so the linker never leaves it out.
    target_sources(${target} PRIVATE ${generated})
endfunction()
