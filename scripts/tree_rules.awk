# The tree's rules on what its files say, in one pass over them (scripts/check_tree.sh starts it once). Reads lines:
#   ROOM <room>      the rooms, first;
#   FLOOR <room>     the rooms of the floor, bottom first (see check_tree.sh);
#   CMAKE <file>     a CMake file: the velkor_* calls of one in a room declare that room's targets;
#   SOURCE <file>    a C/C++ source, read after every declaration;
# and prints each breach as "<check> <where and what>", check being layering, floor, headers, qt, appcore, pages,
# owners, winapp, bundles, length, driver, appobject, members, params, words or tests (see check_tree.sh), in the order of the files
# and their lines; the headers' breaches, which need every file's includes, and the tests' names, which need every
# source, come last.
function room_of(path,    best, r) {
    best = ""
    for (r in is_room)
        if (index(path, r "/") == 1 && length(r) > length(best)) best = r
    return best
}
function declare(text, room, dir,    n, w, i, kind, name, test, list, standalone, fortest, copy, j, listed, files) {
    n = split(text, w, /[ \t\n]+/)
    kind = w[1]; name = w[2]
    if (name == "" || substr(name, 1, 1) == "$") return
    test = (kind != "velkor_library" && kind != "velkor_executable") ? 1 : 0
    list = ""; standalone = 0; fortest = 0
    for (i = 3; i <= n; i++) {
        if (w[i] == "TEST_ONLY") test = 1
        else if (w[i] == "STANDALONE") standalone = 1
        else if (w[i] == "FOR_TEST") fortest = 1
        else if (w[i] == "SHARED" || w[i] == "MODULE") so_library[name] = 1
        else if (w[i] == "LIBS" || w[i] == "PRIVATE_LIBS" || w[i] == "SOURCES" || w[i] == "PUBLIC_HEADERS") list = w[i]
        else if (w[i] ~ /^[A-Z_]+$/) list = ""
        else if (list == "SOURCES" && w[i] != "") {
            source[dir "/" w[i]] = name
            listed = listed SUBSEP dir "/" w[i]
        }
        else if (list == "PUBLIC_HEADERS" && w[i] != "") {
            npublic++
            public_re[npublic] = glob_re(dir "/" w[i])
            public_of[npublic] = name
        }
        else if (list != "" && w[i] != "" && substr(w[i], 1, 1) != "$") {
            linked[w[i]] = 1
            ndep[name]++
            dep[name, ndep[name]] = w[i]
            pub[name, ndep[name]] = (list == "LIBS")
        }
    }
    # What compiles each source: a test-only target, a product one or both.
    n = split(substr(listed, 2), files, SUBSEP)
    for (i = 1; i <= n; i++) compiled[files[i], test] = 1
    owner[name] = room
    library[name] = (kind == "velkor_library")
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
    # The test-only static build of a library links what the library links, publicly.
    if (fortest) {
        copy = name "ForTest"
        owner[copy] = room
        testonly[copy] = 1
        ntarget[room]++
        target[room, ntarget[room]] = copy
        ndep[copy] = ndep[name]
        for (j = 1; j <= ndep[name]; j++) {
            dep[copy, j] = dep[name, j]
            pub[copy, j] = 1
        }
    }
}
# A pattern of PUBLIC_HEADERS (a path with * and ?) as a regular expression of the whole path.
function glob_re(glob) {
    gsub(/[.+^$()|{}\[\]\\]/, "\\\\&", glob)
    gsub(/\*/, "[^/]*", glob)
    gsub(/\?/, "[^/]", glob)
    return "^" glob "$"
}
# The libraries the plain target_link_libraries calls of a CMake file's text link, the target they link into aside
# (headers: the libraries no target links are loaded by name).
function link_all(text,    e, n, w, i) {
    while (match(text, /target_link_libraries\(/)) {
        text = substr(text, RSTART + RLENGTH)
        e = index(text, ")")
        if (e == 0) break
        n = split(substr(text, 1, e - 1), w, /[ \t\n]+/)
        i = (w[1] == "") ? 3 : 2
        for (; i <= n; i++) if (w[i] != "") linked[w[i]] = 1
        text = substr(text, e + 1)
    }
}
# The velkor_* calls of one CMake file's text (comments taken out), declared for its room.
function declare_all(text, room, dir,    s, e, call) {
    link_all(text)
    while (match(text, /velkor_(library|executable|test|benchmark|fuzzer|usbhost_test)\(/)) {
        s = RSTART; text = substr(text, s)
        e = index(text, ")")
        if (e == 0) break
        call = substr(text, 1, e - 1)
        sub(/\(/, " ", call)
        declare(call, room, dir)
        text = substr(text, e + 1)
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
# A word that points into an outside document: its name (short or long) or a numbered section of it, as a whole
# word in any case. Spelt with brackets so that this file does not hold the words.
function outside_word(line) {
    return tolower(line) ~ /(^|[^a-z0-9_])([s]pec|[s]pecification|[p]art[ \t]+[0-9]+\.[0-9]+)([^a-z0-9_]|$)/
}
# An include the declarations do not allow, from file (its room froom) of path.
function layering(file, n, path,    test, froom, hroom, key) {
    # Test code: what a test-only target compiles, and by its place, tests, fuzz programs and test helpers.
    test = (file ~ /(_test\.(cpp|h)|_fuzz\.cpp)$|\/(fuzz|bench|testing|e2e)\//) ? 1 : 0
    if (((file) in source) && testonly[source[file]]) test = 1
    froom = room_of(file); hroom = room_of(path)
    if (froom == "" || hroom == "" || froom == hroom) return
    if (!has_product(froom)) test = 1
    key = froom SUBSEP test
    if (!((key) in allow)) allow[key] = allowed_rooms(froom, test)
    if (index(allow[key], " " hroom " ") == 0)
        print "layering " file ":" n ": " path " (" froom (test ? " tests" : "") " may include: " \
            substr(allow[key], 2) ")"
}
# An include that goes up from the floor: a room of the floor includes only itself and the floor's rooms below it.
function floor_breach(file, n, path,    froom, hroom) {
    froom = room_of(file)
    if (!((froom) in floor_level)) return
    hroom = room_of(path)
    if (hroom == "" || hroom == froom) return
    if (!((hroom) in floor_level) || floor_level[hroom] > floor_level[froom])
        print "floor " file ":" n ": " path " (" froom " may include: " floor_below[froom] ")"
}
# The longest function body the program's own code of app/ may have, braces included.
function max_function_lines() { return 150 }
# Whether the line before an opening brace alone on its line heads a function (not a namespace, a type, an
# initialised object or a class's list of bases).
function heads_function(prev) {
    if (prev ~ /^[ \t]*(namespace|class|struct|enum|union|extern|template)([ \t]|$)/) return 0
    if (prev ~ /=[ \t]*$/) return 0
    if (prev ~ /^[ \t]*[:,][ \t]*(public|private|protected|virtual)[ \t]/) return 0
    return prev != ""
}
# members: one line of a header of app/core (its test helpers aside). Every class the header defines (the keyword
# class; a record that only carries values is a struct) is an owner or part of one, and the program-wide state is
# CProgramFiles, CStartState, CRunSettings and CMachineConfig whichever keyword defines them: their public sections
# declare no data member. A data member is a declaration at the class's own level that ends with ";" and has no
# parenthesis before its initialiser (template arguments aside); types, aliases, friends, static constants and
# functions are not. A declaration that runs over several lines is judged by its first.
function owners_line(file, n, line,    code, rest, head, opens, closes, before) {
    code = line
    gsub(/"([^"\\]|\\.)*"/, "\"\"", code)
    gsub(/'([^'\\]|\\.)*'/, "''", code)
    sub(/\/\/.*/, "", code)
    sub(/[ \t]+$/, "", code)
    before = depth
    opens = gsub(/\{/, "{", code)
    closes = gsub(/\}/, "}", code)
    if (!body && code !~ /;$/ &&
        (code ~ /^[ \t]*class[ \t]+[A-Za-z_][A-Za-z0-9_]*/ || code ~ /^[ \t]*struct[ \t]+(CProgramFiles|CStartState|CRunSettings|CMachineConfig)([^A-Za-z0-9_]|$)/)) {
        head_pending = 1
        head_access = (code ~ /^[ \t]*struct/) ? "public" : "private"
        class_name = code
        sub(/^[ \t]*(class|struct)[ \t]+/, "", class_name)
        sub(/[^A-Za-z0-9_].*/, "", class_name)
    }
    if (head_pending && opens > 0) {
        head_pending = 0
        body = before + 1
        access = head_access
        continued = 0
    } else if (body && before == body && code !~ /^[ \t]*($|\})/) {
        if (code ~ /^[ \t]*(public|protected|private)[ \t]*:/) {
            access = code
            sub(/^[ \t]*/, "", access)
            sub(/[ \t]*:.*/, "", access)
        } else if (!continued && access == "public" && code ~ /;$/ &&
                   code !~ /^[ \t]*(using|typedef|friend|enum|class|struct|union|static|template|return|virtual|explicit|operator|~)([^A-Za-z0-9_]|$)/) {
            rest = code
            while (gsub(/<[^<>]*>/, "", rest)) {}
            head = rest
            sub(/[={].*/, "", head)
            if (head !~ /[()]/ && code !~ /(^|[^A-Za-z0-9_])operator([^A-Za-z0-9_]|$)/)
                print "members " file ":" n " (a public data member of " class_name \
                    ": keep it private and give it an accessor and a setter named after what it changes)"
        }
        continued = (code !~ /[;{}:]$/)
    }
    depth = before + opens - closes
    if (body && depth < body) body = 0
}
# params: whether a line of a window's product code writes through the printer settings' block: it names the core's
# mutable access (MutableParam), assigns to, increments or compound-assigns a member reached through Param(), binds
# Param() (or a member of it) to a reference or pointer not to const, or casts its const away.
function param_write(line,    code) {
    code = line
    sub(/\/\/.*/, "", code)
    if (code ~ /(^|[^A-Za-z0-9_])MutableParam[ \t]*\(/) return 1
    if (code !~ /(^|[^A-Za-z0-9_])Param\(\)/) return 0
    if (code ~ /const_cast/) return 1
    if (code ~ /(^|[^A-Za-z0-9_])Param\(\)([ \t]*(\.[ \t]*[A-Za-z_][A-Za-z0-9_]*|\[[^]]*\]))+[ \t]*(([-+*\/%|&^]|<<|>>)?=[^=]|\+\+|--)/)
        return 1
    if (code ~ /(\+\+|--)[ \t]*[A-Za-z_][A-Za-z0-9_.>()-]*Param\(\)/) return 1
    # A binding: a reference or pointer declared with Param(), reached through a chain of members and calls, as
    # its value, cast or not (not a declaration whose value is some other call, with Param() read later on its line).
    if (code ~ /[A-Za-z0-9_>][ \t]*[&*][ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*(reinterpret_cast<[^>]*>[ \t]*\(|\([A-Za-z_][A-Za-z0-9_: ]*\*\)[ \t]*)?&?[ \t]*[A-Za-z0-9_.>()-]*Param\(\)/ &&
        code !~ /(^|[^A-Za-z0-9_])const[ \t]+[A-Za-z_][A-Za-z0-9_:<>]*[ \t]*[&*]?[ \t]*[&*][ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*=/ &&
        code !~ /(^|[^A-Za-z0-9_])auto[ \t]*[&*][ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*(std::as_const|static_cast<const)/)
        return 1
    return 0
}
# The application object's header, which no owner includes.
function application_header() { return "app/core/velkor_app.h" }
# Whether a line of a header opens the definition of a class of the program's own naming (CName, with or without its
# bases), not a forward declaration.
function defines_class(line) {
    return line ~ /^(class|struct)[ \t]+C[A-Z][A-Za-z0-9_]*([ \t]*:.*)?[ \t]*$/
}
# headers: what one include says of the header it names. A file of another room publishes it; a header of its own
# room hands it on (it is published when that header is), and so does a file of another library when the header is
# a shared library's public one (see unpublished_headers).
function header_include(file, path,    froom, hroom) {
    froom = room_of(file); hroom = room_of(path)
    if (hroom == "") return
    if (froom != hroom) published[path] = 1
    else if (file ~ /\.h$/) {
        nhanded[file]++
        handed[file, nhanded[file]] = path
    }
    if ((file) in source && library[source[file]]) included_by[path] = included_by[path] " " source[file]
}
# Whether a header of a room is a product header: not under internal/ (the room's own), nor test code (testing/,
# bench/, e2e/, fuzz/) nor a header of a test-only library (one of its public headers, or the header or its source
# compiled by test-only targets alone).
function product_header(h,    i, c) {
    if (h !~ /\.h$/ || room_of(h) == "" || h ~ /\/(internal|testing|bench|e2e|fuzz)\//) return 0
    for (i = 1; i <= npublic; i++)
        if (testonly[public_of[i]] && h ~ public_re[i]) return 0
    c = h; sub(/\.h$/, ".cpp", c)
    if (((h) SUBSEP 1) in compiled && !(((h) SUBSEP 0) in compiled)) return 0
    if (((c) SUBSEP 1) in compiled && !(((c) SUBSEP 0) in compiled)) return 0
    return 1
}
# Whether target t links lib, itself or through what it links.
function links(t, lib,    i) {
    if ((t, lib) in linking) return linking[t, lib]
    linking[t, lib] = 0
    for (i = 1; i <= ndep[t]; i++)
        if (dep[t, i] == lib || links(dep[t, i], lib)) {
            linking[t, lib] = 1
            break
        }
    return linking[t, lib]
}
# Whether a header is published by its library's nature: a public header of a shared library or module of the
# program folder (not a test-only one) that no target of the tree links, as the program or an outside host loads
# it by name at run time; or that a file of another library that links it includes, reaching it across the shared
# library's boundary, where the library exports only what its public headers declare (check_tree.sh, symbols).
function published_by_library(h,    i, lib, n, by, j) {
    for (i = 1; i <= npublic; i++) {
        lib = public_of[i]
        if (!so_library[lib] || testonly[lib] || h !~ public_re[i]) continue
        if (!((lib) in linked) && !((lib "ForTest") in linked) && !((lib "Standalone") in linked)) return 1
        n = split(included_by[h], by, " ")
        for (j = 1; j <= n; j++)
            if (by[j] != lib && links(by[j], lib)) return 1
    }
    return 0
}
# headers: the product headers that nothing publishes, in the order of the files: a file of another room includes
# them, or a published header of their room, or their library publishes them by its nature.
function unpublished_headers(    i, h, q, nq, j, next_h) {
    nq = 0
    for (i = 1; i <= nheader; i++) {
        h = header[i]
        if (!product_header(h)) continue
        kept[h] = 1
        if (((h) in published) || published_by_library(h)) {
            published[h] = 1
            q[++nq] = h
        }
    }
    for (i = 1; i <= nq; i++)
        for (j = 1; j <= nhanded[q[i]]; j++) {
            next_h = handed[q[i], j]
            if (!((next_h) in published)) {
                published[next_h] = 1
                q[++nq] = next_h
            }
        }
    for (i = 1; i <= nheader; i++) {
        h = header[i]
        if ((h) in kept && !((h) in published))
            print "headers " h ": only " room_of(h) " includes it (move it to " room_of(h) "/internal/)"
    }
}
# bundles: a line that defines a function building an owner bundle from the application object (a declaration ends
# with ";"), and one that declares a bundle left to be filled field by field (a default-made MainDlgCalls,
# StartupLoads or ...Owners variable): its name, else "".
function builds_bundle_from_app(line) {
    return line ~ /^[A-Za-z].*OwnersOf[ \t]*\([ \t]*CVelkor(App|Program)[ \t]*&/ && line !~ /\)[ \t]*;[ \t]*$/
}
function bundle_left_to_fill(line,    name) {
    if (line !~ /^[ \t]*(MainDlgCalls|StartupLoads|[A-Za-z]*Owners)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*(\{[ \t]*\})?;/)
        return ""
    name = line
    sub(/^[ \t]*[A-Za-z]+[ \t]+/, "", name)
    sub(/[^A-Za-z0-9_].*/, "", name)
    return name
}
function check_source(file,    line, n, path, cxx, ui, core, pages, sized, prev, head, start, indent, window,
                      product, owner_file, owner_class, app_include, seam, bundle_home, filling, filled) {
    cxx = (file ~ /\.(cpp|h)$/)
    ui = (file ~ /^platform\/(ui|bus)\//)
    core = (file ~ /^app\/core\//)
    # An owner's header: a header directly in app/core (not its test helpers nor its internal headers) that defines
    # a class; the application object's own header aside.
    owner_file = (file ~ /^app\/core\/[^\/]+\.h$/ && file != application_header())
    owner_class = ""; app_include = 0
    pages = (file ~ /^app\/machine\//)
    # The product code of app/: not its tests, fuzz programs, benchmarks or test helpers.
    sized = cxx && file ~ /^app\// && file !~ /_(test|fuzz|bench)\.cpp$/ && file !~ /\/(testing|bench|e2e)\//
    # The windows of the main program: every file of app/ outside its core. Their product code (not tests nor test
    # helpers) reaches the machine through the core's owners.
    window = (file ~ /^app\// && !core)
    product = sized && window
    # The window rooms' product code takes the owners it uses, never the application object.
    owners_only = sized && file ~ /^app\/(mainwin|machine|taskdlg|controls|inkdlg|automation)\//
    # The owners (app/core, the application object aside) and the windows take the settings file and the UI thread
    # poster, never the application as either.
    seam = sized && (owners_only || (core && file !~ /^app\/core\/velkor_app\.(h|cpp)$/))
    # The owner bundles are built in their one header (and its source), from the application.
    bundle_home = (file ~ /^app\/bundles\/owner_bundles\.(h|cpp)$/)
    filling = ""; filled = 0
    # The owners' headers: app/core's, not its test helpers'.
    owners = (file ~ /^app\/core\/.*\.h$/ && file !~ /\/testing\//)
    if (file ~ /\.h$/) header[++nheader] = file
    depth = 0; body = 0; head_pending = 0
    n = 0; prev = ""; start = 0
    while ((getline line < file) > 0) {
        n++
        if (sized) {
            if (!start && line ~ /^[ \t]*\{$/ && heads_function(prev)) {
                start = n; indent = line; sub(/\{$/, "", indent)
            } else if (start && index(line, indent "}") == 1) {
                if (n - start + 1 > max_function_lines())
                    print "length " file ":" head " (" (n - start + 1) " lines: split it into named steps)"
                start = 0
            }
            if (line !~ /^[ \t]*$/) { prev = line; if (!start) head = n }
        }
        if (line ~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) {
            path = line
            sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", path)
            sub(/[">].*/, "", path)
            layering(file, n, path)
            floor_breach(file, n, path)
            header_include(file, path)
            if (!ui && line ~ /^[ \t]*#[ \t]*include[ \t]*<Q[A-Za-z]/) print "qt " file ":" n ":" line
            if (core && path ~ /^app\/(mainwin|machine)\//) print "appcore " file ":" n ":" line
            if (pages && path ~ /^app\/mainwin\//) print "pages " file ":" n ":" line
            if (owner_file && path == application_header() && !app_include) app_include = n
        }
        if (owner_file && owner_class == "" && defines_class(line)) {
            owner_class = line
            sub(/^(class|struct)[ \t]+/, "", owner_class)
            sub(/[^A-Za-z0-9_].*/, "", owner_class)
        }
        if (window && cxx && line !~ /^[ \t]*\/\// && line ~ /m_Kestrin([^A-Za-z0-9_]|$)/)
            print "driver " file ":" n " (the print-job driver is the core's: call the owner of what is done)"
        if (product && cxx && line !~ /^[ \t]*\/\// && line ~ /(\.|->)Driver\(\)/)
            print "driver " file ":" n " (the driver itself is for the machine's status polls and tests: call the machine operations)"
        if (owners_only && cxx && line ~ /(^|[^A-Za-z0-9_])CVelkorApp([^A-Za-z0-9_]|$)/)
            print "appobject " file ":" n " (a window takes the owners it uses: the program's top builds them from the application)"
        if (owners) owners_line(file, n, line)
        if (seam && line !~ /^[ \t]*\/\// && line ~ /(^|[^A-Za-z0-9_])CWinApp[ \t]*[&*]/)
            print "winapp " file ":" n " (take the settings file and the UI thread poster: CSettingsFile, CUiThreadPoster)"
        if (cxx && !bundle_home && file ~ /^app\// && builds_bundle_from_app(line))
            print "bundles " file ":" n " (an owner bundle is built from the application in app/bundles/owner_bundles.h only)"
        if (sized && !bundle_home) {
            if (bundle_left_to_fill(line) != "") { filling = bundle_left_to_fill(line); filled = 0 }
            else if (filling != "" && !filled && index(line, filling ".") && line ~ ("^[ \t]*" filling "\\.[A-Za-z_][A-Za-z0-9_.]*[ \t]*=[^=]")) {
                print "bundles " file ":" n " (" filling " is filled field by field: build the bundle in app/bundles/owner_bundles.h)"
                filled = 1
            }
        }
        if (product && cxx && line !~ /^[ \t]*\/\// && param_write(line))
            print "params " file ":" n " (the printer settings' block is read-only here: change a copy of Param() and hand it to Take or Apply)"
        if (cxx && line ~ /^[ \t]*\/\/[ \t]*([0-9]+\.([0-9]+\.)?([ \t]|$)|--+[ \t]*[0-9]+\.)/)
            print "words " file ":" n " (a numbered step: say what the step does)"
        if (outside_word(line)) print "words " file ":" n " (a word of an outside document)"
    }
    close(file)
    if (owner_class != "" && app_include)
        print "owners " file ":" app_include " (" owner_class " takes the owners it uses, not the application)"
}
# tests: what the sources of a room are called, and its tests, to be told apart at the end. A source of a folder's
# internal/ counts as one of the folder.
function name_source(file,    dir, stem) {
    if (room_of(file) == "") return
    dir = file; sub(/\/[^\/]*$/, "", dir)
    stem = file; sub(/^.*\//, "", stem)
    if (stem ~ /_test\.cpp$/) { tests[++ntests] = file; return }
    if (stem ~ /_test\.h$/) return
    sub(/\.[^.]*$/, "", stem)
    stem_of[dir "/" stem] = 1
    if (dir ~ /\/internal$/) { sub(/\/internal$/, "", dir); stem_of[dir "/" stem] = 1 }
}
# Whether name (a test's stem) is a source stem of folder dir, or one followed by "_" and an aspect.
function names_source(dir, name,    i) {
    if ((dir "/" name) in stem_of) return 1
    for (i = length(name); i > 1; i--)
        if (substr(name, i, 1) == "_" && ((dir "/" substr(name, 1, i - 1)) in stem_of)) return 1
    return 0
}
# Whether the README.md of a room names a test file (its name, or its path in the room, in backticks).
function readme_lists(room, file,    line, base) {
    if (!((room) in readme_text)) {
        readme_text[room] = ""
        while ((getline line < (room "/README.md")) > 0) readme_text[room] = readme_text[room] "\n" line
        close(room "/README.md")
    }
    base = file; sub(/^.*\//, "", base)
    return index(readme_text[room], "`" base "`") || index(readme_text[room], "`" substr(file, length(room) + 2) "`")
}
# Every test is named after a source of its folder (of the room too for a test helper's or end-to-end folder), or
# that name and an aspect, or is listed by its behaviour in its room's README.md.
function check_test_names(    i, file, dir, name, room, ok) {
    for (i = 1; i <= ntests; i++) {
        file = tests[i]
        dir = file; sub(/\/[^\/]*$/, "", dir)
        name = file; sub(/^.*\//, "", name); sub(/_test\.cpp$/, "", name)
        room = room_of(file)
        ok = names_source(dir, name)
        if (!ok && dir ~ /\/(testing|e2e)$/) {
            sub(/\/(testing|e2e)$/, "", dir)
            ok = names_source(dir, name) || names_source(room, name)
        }
        if (!ok && !readme_lists(room, file))
            print "tests " file
    }
}
function check_cmake(file,    line, n, text, dir, room) {
    dir = file
    if (!sub(/\/[^\/]*$/, "", dir)) dir = "."
    # A room's own file and those of its folders that are not rooms themselves (bench/, e2e/).
    room = (dir in is_room) ? dir : room_of(dir)
    n = 0; text = ""
    while ((getline line < file) > 0) {
        n++
        if (outside_word(line)) print "words " file ":" n " (a word of an outside document)"
        sub(/#.*/, "", line)
        text = text " " line
    }
    close(file)
    if (room != "" && file ~ /(^|\/)CMakeLists\.txt$/) declare_all(text, room, dir)
}
$1 == "ROOM" { is_room[$2] = 1; next }
$1 == "FLOOR" {
    floor_below[$2] = nfloor ? floor_below[floor_room[nfloor]] " " floor_room[nfloor] : "nothing of the tree"
    sub(/^nothing of the tree /, "", floor_below[$2])
    floor_level[$2] = ++nfloor
    floor_room[nfloor] = $2
    next
}
$1 == "CMAKE" { check_cmake(substr($0, 7)); next }
$1 == "SOURCE" { check_source(substr($0, 8)); name_source(substr($0, 8)); next }
END { unpublished_headers(); check_test_names() }
