# Fails when a room includes a room above it, a sibling's, or SFML where it
# must not know it. The rooms, top down:
#   app -> render -> io, solver -> sim -> materials -> messages
# Run: cmake -DSOURCE_DIR=<repository> -P tests/tools/check-rooms.cmake

cmake_minimum_required(VERSION 3.18)

set(may_include_app app render io solver sim materials messages)
set(may_include_render render io solver sim materials messages)
set(may_include_io io sim materials messages)
set(may_include_solver solver sim materials messages)
set(may_include_sim sim materials messages)
set(may_include_materials materials messages)
set(may_include_messages messages)
# io writes pictures with SFML's images; nothing below it knows SFML.
set(knows_sfml app render io)
set(rooms app render io solver sim materials messages)

set(faults "")
foreach(room IN LISTS rooms)
    file(GLOB sources "${SOURCE_DIR}/${room}/*.h" "${SOURCE_DIR}/${room}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            if(line MATCHES "#[ \t]*include[ \t]*[\"<]([A-Za-z_]+)/")
                set(target "${CMAKE_MATCH_1}")
                if(target IN_LIST rooms AND NOT target IN_LIST may_include_${room})
                    string(APPEND faults "\n  ${room}/ includes ${target}/: ${source}: ${line}")
                elseif(target STREQUAL "SFML" AND NOT room IN_LIST knows_sfml)
                    string(APPEND faults "\n  ${room}/ includes SFML: ${source}: ${line}")
                endif()
            elseif(line MATCHES "#[ \t]*include[ \t]*\"\\.\\.")
                string(APPEND faults "\n  a path out of its room: ${source}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes against the rooms' order:${faults}")
endif()
