# tarvelle-extract's --help as help2man reads it: the usage line begins with
# "Usage:", and an option set one space from its text gets two, its further
# lines one more space of indent.
{ sub(/^usage:/, "Usage:") }
/^  --[a-z]+ [A-Z]+ [^ ]/ {
    match($0, /^  --[a-z]+ [A-Z]+ /)
    print substr($0, 1, RLENGTH) " " substr($0, RLENGTH + 1)
    shifted = 1
    next
}
shifted && /^              [^ ]/ { print " " $0; next }
{ shifted = 0; print }
