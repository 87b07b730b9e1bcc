# DORVEL_SANITIZE: a comma-separated list handed to -fsanitize (e.g. "address,undefined" or
# "thread"). Every report ends the process with a failure, so a test that trips one fails.
set(DORVEL_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined or thread")
if(DORVEL_SANITIZE)
    add_compile_options(-fsanitize=${DORVEL_SANITIZE} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${DORVEL_SANITIZE})
endif()
