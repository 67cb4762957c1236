# Which helper places the sudoers example may name: run with cmake -DCHECKS=<SudoersHelperPlace.cmake> -P.
include(${CHECKS})

set(failures 0)
function(expect path expected_fragment)
    corvane_sudoers_helper_place_problem("${path}" problem)
    if(expected_fragment STREQUAL "")
        if(NOT problem STREQUAL "")
            message(SEND_ERROR "${path}: refused, but it is a safe place: ${problem}")
        endif()
    elseif(NOT problem MATCHES "${expected_fragment}")
        message(SEND_ERROR "${path}: expected a problem matching '${expected_fragment}', got '${problem}'")
    endif()
endfunction()

# Root's own folders, existing or still to be made by the installation.
expect("/usr/libexec/corvane-website-sleep-flag" "")
expect("/usr/lib/corvane/not-yet-there/corvane-website-sleep-flag" "")
# Folders other users can change.
expect("/tmp/prefix/libexec/corvane-website-sleep-flag" "/tmp is writable by users other than root")
expect("/var/tmp/corvane-website-sleep-flag" "/var/tmp is writable by users other than root")
# Paths sudoers cannot hold as one plain command word.
expect("/opt/Corvane Website/libexec/corvane-website-sleep-flag" "cannot be written in sudoers")
expect("/opt/a,b/corvane-website-sleep-flag" "cannot be written in sudoers")
expect("/opt/a:b=c/corvane-website-sleep-flag" "cannot be written in sudoers")
expect("/opt/back\\slash/corvane-website-sleep-flag" "cannot be written in sudoers")
expect("relative/corvane-website-sleep-flag" "not an absolute path")
