# Reads: lines "ROOM <room>" (the rooms), then the CMake files of the tree each preceded by "FILE <room> <its
# folder>", then
# "INCLUDES" and lines "<file>:<line>:<included path>". Prints each include that the declarations do not allow.
function room_of(path,    best, r) {
    best = ""
    for (r in is_room)
        if (index(path, r "/") == 1 && length(r) > length(best)) best = r
    return best
}
function declare(text, room, dir,    n, w, i, kind, name, test, list, standalone) {
    n = split(text, w, /[ \t\n]+/)
    kind = w[1]; name = w[2]
    if (name == "" || substr(name, 1, 1) == "$") return
    test = (kind != "velkor_library" && kind != "velkor_executable") ? 1 : 0
    list = ""; standalone = 0
    for (i = 3; i <= n; i++) {
        if (w[i] == "TEST_ONLY") test = 1
        else if (w[i] == "STANDALONE") standalone = 1
        else if (w[i] == "LIBS" || w[i] == "PRIVATE_LIBS" || w[i] == "SOURCES") list = w[i]
        else if (w[i] ~ /^[A-Z_]+$/) list = ""
        else if (list == "SOURCES" && w[i] != "") source[dir "/" w[i]] = name
        else if (list != "" && w[i] != "" && substr(w[i], 1, 1) != "$") {
            ndep[name]++
            dep[name, ndep[name]] = w[i]
            pub[name, ndep[name]] = (list == "LIBS")
        }
    }
    owner[name] = room
    ntarget[room]++
    target[room, ntarget[room]] = name
    testonly[name] = test
    # The standalone build of a library has its dependencies and its headers.
    if (standalone) {
        owner[name "Standalone"] = room
        testonly[name "Standalone"] = test
        ndep[name "Standalone"] = 1
        dep[name "Standalone", 1] = name
        pub[name "Standalone", 1] = 1
    }
}
function has_product(room,    i) {
    for (i = 1; i <= ntarget[room]; i++)
        if (!testonly[target[room, i]]) return 1
    return 0
}
# Adds to reach[] what target t gives: its own room and, through its public dependencies, theirs.
function reach_from(t,    i) {
    if ((t) in seen) return
    seen[t] = 1
    if ((t) in owner) reached[owner[t]] = 1
    for (i = 1; i <= ndep[t]; i++)
        if (pub[t, i]) reach_from(dep[t, i])
}
function allowed_rooms(room, test,    i, j, t, r, out) {
    split("", seen); split("", reached)
    for (i = 1; i <= ntarget[room]; i++) {
        t = target[room, i]
        if (testonly[t] && !test) continue
        for (j = 1; j <= ndep[t]; j++) reach_from(dep[t, j])
    }
    out = " " room " "
    for (r in reached) if (r != room) out = out r " "
    return out
}
$1 == "ROOM" { is_room[$2] = 1; next }
$1 == "FILE" { flush(); cur = $2; curdir = $3; next }
$1 == "INCLUDES" { flush(); mode = "inc"; next }
mode != "inc" {
    line = $0
    sub(/#.*/, "", line)
    text = text " " line
    next
}
{
    # file:line:path
    n = split($0, f, ":")
    file = f[1]; path = f[3]
    # Test code: what a test-only target compiles, and by its place, tests, fuzz programs and test helpers.
    test = (file ~ /(_test\.(cpp|h)|_fuzz\.cpp)$|\/(fuzz|bench|testing|e2e)\//) ? 1 : 0
    if (((file) in source) && testonly[source[file]]) test = 1
    froom = room_of(file); hroom = room_of(path)
    if (froom == "" || hroom == "" || froom == hroom) next
    if (!has_product(froom)) test = 1
    key = froom SUBSEP test
    if (!((key) in allow)) allow[key] = allowed_rooms(froom, test)
    if (index(allow[key], " " hroom " ") == 0)
        print file ":" f[2] ": " path " (" froom (test ? " tests" : "") " may include: " substr(allow[key], 2) ")"
}
function flush(    rest, s, e, call) {
    rest = text; text = ""
    while (match(rest, /velkor_(library|executable|test|benchmark|fuzzer|usbhost_test)\(/)) {
        s = RSTART; rest = substr(rest, s)
        e = index(rest, ")")
        if (e == 0) break
        call = substr(rest, 1, e - 1)
        sub(/\(/, " ", call)
        declare(call, cur, curdir)
        rest = substr(rest, e + 1)
    }
}
