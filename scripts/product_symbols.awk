# The names one library of the program folder exports that its public headers do not declare (scripts/check_tree.sh
# starts it once a library; -v root=DIR is the tree whose headers the public headers include). Reads lines:
#   HEADER <file>    a public header of the library, first (none: a plug-in, whose interface is its C entry points);
#   SYMBOL <line>    a line of `nm -DC --defined-only` of the library;
# and prints each breach as "<name> (<why>)".
# A symbol names one entity: a function or a variable (a member's with its class, a local static's with its
# function), or a class for its virtual table and type information. The entity is declared when every part of its
# qualified name is a word of the public headers (outside comments and includes); the outermost part is the
# library's own, a member's name may come from a header of the tree they include (a message map's macro), and so may
# a class whose type information or virtual table the compiler emits in every library that uses it. What the compiler instantiates of
# the standard library for the types the headers use (std::, __gnu_cxx::) is the toolchain's, not a name of ours.
# The words of a header into words[] (own: 1 for the library's own headers, 2 for what they include of the tree),
# and the headers of the tree it includes onto the list still to read.
function add_words(file, own,    line, word, path) {
    while ((getline line < file) > 0) {
        if (line ~ /^[ \t]*#[ \t]*include[ \t]*"/) {
            path = line
            sub(/^[^"]*"/, "", path)
            sub(/".*/, "", path)
            if (!((path) in queued)) {
                queued[path] = 1
                pending[++npending] = path
            }
            continue
        }
        sub(/\/\/.*/, "", line)
        while (match(line, /[A-Za-z_][A-Za-z0-9_]*/)) {
            word = substr(line, RSTART, RLENGTH)
            if (!((word) in words) || words[word] > own) words[word] = own
            line = substr(line, RSTART + RLENGTH)
        }
    }
    close(file)
}
# The headers of the tree the public headers include, and theirs: a macro of one (a message map) declares names too.
function read_included(    i) {
    for (i = 1; i <= npending; i++)
        if ((getline dummy < (root "/" pending[i])) >= 0) {
            close(root "/" pending[i])
            add_words(root "/" pending[i], 2)
        }
    npending = 0
    included = 1
}
# The text without its template arguments (the operators that hold angle brackets are named first).
function without_templates(s,    out, i, c, depth) {
    gsub(/operator<<=|operator>>=|operator<=>|operator<<|operator>>|operator<=|operator>=|operator->\*|operator->|operator<|operator>/,
        "operator@", s)
    out = ""; depth = 0
    for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "<") depth++
        else if (c == ">") depth--
        else if (depth == 0) out = out c
    }
    return out
}
# The text without a return type spelled as an expression ("decltype (...) std::construct_at(...)": a template
# whose return type depends on its arguments, which an unoptimised or sanitizer build leaves out of line), whose
# parentheses come before those of the parameters.
function without_decltype_return(s,    i, c, depth) {
    while (match(s, /^decltype ?\(/)) {
        depth = 0
        for (i = RLENGTH; i <= length(s); i++) {
            c = substr(s, i, 1)
            if (c == "(") depth++
            else if (c == ")" && --depth == 0) break
        }
        s = substr(s, i + 1)
        sub(/^[ \t]+/, "", s)
    }
    return s
}
# The qualified name of the entity the symbol defines, "" for a free operator (no name of its own).
function entity(s,    p) {
    sub(/ \[clone [^]]*\]$/, "", s)
    class_data = (s ~ /^(vtable|VTT|typeinfo|typeinfo name|construction vtable) for /)
    while (sub(/^(vtable|VTT|typeinfo|typeinfo name|guard variable|construction vtable|TLS init function|TLS wrapper function) for /, "", s) ||
           sub(/^(non-virtual thunk|virtual thunk|covariant return thunk|transaction clone) to /, "", s)) {
    }
    sub(/-in-.*$/, "", s)
    gsub(/\(anonymous namespace\)/, "@anonymous", s)
    gsub(/operator\(\)/, "operator@", s)
    s = without_templates(s)
    s = without_decltype_return(s)
    p = index(s, "(")
    if (p) s = substr(s, 1, p - 1)
    # A member operator is its class's; a conversion's name is a type, not part of the entity.
    if (match(s, /(^|::| )operator/)) s = substr(s, 1, RSTART - 1)
    sub(/[ \t]+$/, "", s)
    sub(/^.* /, "", s)
    return s
}
function check(line,    name, e, n, part, i, missing) {
    # "ADDRESS TYPE NAME": the name may hold spaces.
    name = line
    sub(/^[ \t]*[0-9a-fA-F]*[ \t]+[A-Za-z][ \t]+/, "", name)
    # The linker's own names, and what the sanitizers and the fuzzing coverage add to every library they build.
    if (name ~ /^(_edata|_end|__bss_start|_init|_fini)$/) return
    if (name ~ /^(__odr_asan_gen_|___asan_gen_|__asan_|__sancov_|__start_|__stop_|__ubsan_|__llvm_)/) return
    if (!headers) {
        if (name !~ /^[A-Za-z_][A-Za-z0-9_]*$/) print name " (a plug-in exports only its C entry points)"
        return
    }
    e = entity(name)
    if (e ~ /^(std|__gnu_cxx)::/) return
    if (e == "") {
        print name " (no name of its own to declare)"
        return
    }
    gsub(/\[abi:[a-z0-9]*\]/, "", e)
    n = split(e, part, /::/)
    missing = ""
    for (i = 1; i <= n; i++) {
        sub(/^~/, "", part[i])
        # The outermost name is the library's own; a member may come from a macro of an included header, and a
        # class of a header included (a library it builds on) has its type information emitted beside each user.
        if (!((part[i]) in words) || (i == 1 && words[part[i]] != 1 && !class_data))
            missing = missing (missing == "" ? "" : ", ") part[i]
    }
    if (missing != "") print name " (not in the public headers: " missing ")"
}
$1 == "HEADER" { add_words(substr($0, 8), 1); headers++; next }
$1 == "SYMBOL" {
    if (!included) read_included()
    check(substr($0, 8))
    next
}
