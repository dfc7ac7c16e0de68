# The product functions that nothing calls and no test reaches (scripts/check_tree.sh, callers, starts it once over
# a build). Reads lines, tab-separated after the tag:
#   KEPT <file> <line number> <text>   a line of the list of names kept on purpose (name, then its reason);
#   DEF <object> <symbol>              a function a product object defines (global, in its code: nm's T);
#   REF <symbol>                       a name an object refers to: a call, an address taken, a virtual table's
#                                      entry, a message map's, a test's call (relocations, undefined names);
#   NAME <symbol> <demangled>          c++filt's reading of a symbol no reference names (the second pass);
#   MACROS <file>                      a source of the tree whose macros may name functions (the second pass);
# (-v root=ROOT -v build=BUILD: the tree and its build folder) and prints, in the first pass (-v pass=1), the symbols
# defined but never referenced ("<object> <symbol>"), in the second each breach as "<where>: <function>": where the
# function is defined (file:line, or the object), and each kept line without its reason.
# A symbol no reference names may still be called in its own object: a call the compiler inlined leaves no
# reference, and one whose inlined body was optimised away leaves not even its debug record. So a function is a
# breach only when its own object's sources (and the headers they include of the tree) show no use of its name
# beyond its declarations and definition: a call, an address taken, a macro's argument. This errs on the side of
# silence: a function whose name is used there for something else (an overload, a namesake of another class) is
# not reported, nor one whose name a macro of the tree names (a message map's entry calls its handler, a class's
# declaration macro defines functions: neither shows the name where it is used), nor an operator or a conversion
# (called without its name), nor one in an object whose sources are not found.
BEGIN { FS = "\t" }

# The symbol with the variants of one constructor or destructor (complete, base, deleting, allocating) as one, and
# without the suffix of a compiler's clone (foo.constprop.0 is foo, called with a constant).
function key(sym) {
    sub(/\..*$/, "", sym)
    gsub(/C[1-5]E/, "C@E", sym)
    gsub(/D[0-5]E/, "D@E", sym)
    return sym
}
# The demangled function without its template arguments, parameters and return type: "ns::CClass::Name".
function qualified(s,    out, i, c, depth) {
    out = ""; depth = 0
    for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "<") depth++
        else if (c == ">") depth--
        else if (c == "(" && depth == 0) break
        else if (depth == 0) out = out c
    }
    gsub(/\[abi:[^]]*\]/, "", out)
    sub(/^.* /, "", out)
    return out
}
# What a line of a source says, without its comment and its string and character literals.
function code(line) {
    gsub(/\\./, "", line)
    gsub(/"[^"]*"/, "\"\"", line)
    gsub(/'[^']*'/, "''", line)
    sub(/\/\/.*/, "", line)
    return line
}
# Whether the occurrence of a function's name at at..at+len-1 of line is a use of it: anything but its declaration
# or definition. Those read "[type words] [Class::]Name(": a definition at the line's first column, a declaration
# behind its type; a name behind nothing but indentation is a call ("    Reset();").
function is_use(line, at, len, ctor,    before, after) {
    before = substr(line, 1, at - 1)
    after = substr(line, at + len)
    if (ctor) {
        # A constructor's or destructor's name is its class's: a use is any mention but as a qualifier, in a
        # class's or a forward declaration, or its own declaration and definition.
        if (after ~ /^[ \t]*(<[^;()]*>)?[ \t]*::/) return 0
        if (before ~ /(class|struct)[ \t]+$/) return 0
        if (before ~ /::~?$/ && after ~ /^[ \t]*\(/) return 0
        if (before ~ /^[ \t]*((explicit|inline|constexpr|virtual)[ \t]+)*~?$/ && after ~ /^[ \t]*\(/) return 0
        return 1
    }
    if (after !~ /^[ \t]*\(/) return 1
    sub(/~?$/, "", before)
    while (sub(/[A-Za-z_][A-Za-z0-9_]*(<[^;=()]*>)?::$/, "", before)) {
    }
    if (before ~ /^$/) return 0
    if (before ~ /^[ \t]+$/) return 1
    if (before ~ /^[ \t]*(return|new|delete|throw|co_return|co_await|case|else|do|goto)([^A-Za-z0-9_]|$)/) return 1
    # Type words one by one (a pattern that repeats a group of optional parts takes exponential time in some awks).
    while (sub(/^[ \t*&]*[A-Za-z_][A-Za-z0-9_:]*/, "", before) || sub(/^[ \t]*<[^;=()<>]*>/, "", before)) {
    }
    return before !~ /^[ \t*&]*$/
}
# Reads a source for the names of its object's functions not yet judged used, and the headers of the tree it
# includes once (depth 1 reads no further).
function scan(obj, file, depth,    line, text, rest, word, at, start, len, header, dir, inc, lineno, name) {
    header = file ~ /\.h$/
    dir = file
    sub(/\/[^\/]*$/, "", dir)
    lineno = 0
    while ((getline line < file) > 0) {
        lineno++
        if (depth == 0 && line ~ /^[ \t]*#[ \t]*include[ \t]*"/) {
            inc = line
            sub(/^[^"]*"/, "", inc)
            sub(/".*/, "", inc)
            if (readable(dir "/" inc)) includes[++nincludes] = dir "/" inc
            else if (readable(root "/" inc)) includes[++nincludes] = root "/" inc
            continue
        }
        text = code(line)
        rest = text
        at = 0
        while (match(rest, /[A-Za-z_][A-Za-z0-9_]*/)) {
            start = at + RSTART
            len = RLENGTH
            word = substr(rest, RSTART, RLENGTH)
            at += RSTART + RLENGTH - 1
            rest = substr(rest, RSTART + RLENGTH)
            if (!((obj SUBSEP word) in wanted)) continue
            if (is_use(text, start, len, (obj SUBSEP word) in ctors)) {
                used[obj SUBSEP word] = 1
            } else if (!header && line ~ /^[^ \t#]/) {
                # A definition: kept by its class and name, to say where a breach is.
                name = word
                if (match(substr(text, 1, start - 1), /[A-Za-z_][A-Za-z0-9_]*::~?$/)) {
                    name = substr(text, RSTART, RLENGTH)
                    sub(/::~?$/, "", name)
                    name = name "::" word
                }
                if (!((obj SUBSEP name) in defined_at)) defined_at[obj SUBSEP name] = file ":" lineno
            }
        }
    }
    close(file)
}
$1 == "KEPT" {
    name = $4
    sub(/[ \t]*#.*$/, "", name)
    if (name ~ /^[ \t]*$/) next
    if (!match(name, /^[^ \t]+[ \t]+[^ \t]/)) {
        print $2 ":" $3 ": " name " (no reason given: say why it is kept)"
        next
    }
    sub(/[ \t].*/, "", name)
    kept[name] = 1
    next
}
$1 == "DEF" {
    sym = $3
    # A program's entry and the names the toolchain, the sanitizers and the coverage counters add.
    if (sym ~ /^(main|_init|_fini|_start)$/ || sym ~ /^__/) next
    def_obj[sym] = $2
    next
}
$1 == "REF" {
    # A jump to the cold part of a function is the function's own, not a caller.
    if ($2 ~ /\.cold(\.[0-9]+)?$/) next
    referenced[key($2)] = 1
    next
}
# The words of a file's macro definitions into macro_words[].
function macros(file,    line, going) {
    going = 0
    while ((getline line < file) > 0) {
        if (!going && line !~ /^[ \t]*#[ \t]*define[ \t]/) continue
        going = line ~ /\\$/
        line = code(line)
        while (match(line, /[A-Za-z_][A-Za-z0-9_]*/)) {
            macro_words[substr(line, RSTART, RLENGTH)] = 1
            line = substr(line, RSTART + RLENGTH)
        }
    }
    close(file)
}
$1 == "MACROS" {
    macros($2)
    next
}
$1 == "NAME" {
    demangled[$2] = $3
    next
}
# Whether a file can be read.
function readable(file,    dummy) {
    if ((getline dummy < file) < 0) return 0
    close(file)
    return 1
}
# The sources compiled into an object, SUBSEP before each: a unity file's, or the one CMake names the object after
# (BUILD/FOLDER/CMakeFiles/TARGET.dir/FILE.o, ".." written "__"), in the tree or made in the build folder.
function sources_of(obj,    unity, line, out, rel, folder, file) {
    out = ""
    if (obj ~ /\/Unity\/unity_[0-9]+_[a-z]+\.[a-z]+\.o$/) {
        unity = substr(obj, 1, length(obj) - 2)
        while ((getline line < unity) > 0)
            if (line ~ /^#include "/) {
                sub(/^#include "/, "", line)
                sub(/".*/, "", line)
                out = out SUBSEP line
            }
        close(unity)
        return out
    }
    rel = obj
    if (substr(rel, 1, length(build) + 1) == build "/") rel = substr(rel, length(build) + 2)
    if (!match(rel, /CMakeFiles\/[^\/]+\.dir\//)) return ""
    folder = substr(rel, 1, RSTART - 1)
    file = substr(rel, RSTART + RLENGTH)
    sub(/\.o$/, "", file)
    gsub(/__\//, "../", file)
    if (readable(root "/" folder file)) return SUBSEP root "/" folder file
    if (readable(build "/" folder file)) return SUBSEP build "/" folder file
    return ""
}
END {
    if (pass == 1) {
        for (sym in def_obj)
            if (!(key(sym) in referenced)) print def_obj[sym] "\t" sym
        exit 0
    }
    # The second pass: the candidates, each judged against its object's sources.
    for (sym in def_obj) {
        name = (sym in demangled) ? demangled[sym] : sym
        q = qualified(name)
        if (q in kept) continue
        if (q ~ /(^|::)operator/ || q ~ /^(std|__gnu_cxx)::/) continue
        obj = def_obj[sym]
        if (!(obj in sources)) sources[obj] = sources_of(obj)
        if (sources[obj] == "") continue
        short = q
        sub(/^.*::/, "", short)
        sub(/^~/, "", short)
        if (short in macro_words) continue
        cls = q
        if (sub(/::[^:]*$/, "", cls)) {
            sub(/^.*::/, "", cls)
            if (cls == short) ctors[obj SUBSEP short] = 1
        }
        wanted[obj SUBSEP short] = 1
        judged[obj] = 1
        tail[sym] = (cls == q ? "" : cls "::") short
        shown[sym] = name
        short_of[sym] = short
    }
    for (obj in judged) {
        n = split(substr(sources[obj], 2), files, SUBSEP)
        nincludes = 0
        for (i = 1; i <= n; i++) scan(obj, files[i], 0)
        for (i = 1; i <= nincludes; i++)
            if (!((obj SUBSEP includes[i]) in read)) {
                read[obj SUBSEP includes[i]] = 1
                scan(obj, includes[i], 1)
            }
    }
    for (sym in shown) {
        obj = def_obj[sym]
        if ((obj SUBSEP short_of[sym]) in used) continue
        where = obj
        if ((obj SUBSEP tail[sym]) in defined_at) where = defined_at[obj SUBSEP tail[sym]]
        else if ((obj SUBSEP short_of[sym]) in defined_at) where = defined_at[obj SUBSEP short_of[sym]]
        if (substr(where, 1, length(root) + 1) == root "/") where = substr(where, length(root) + 2)
        print where ": " shown[sym]
    }
}
