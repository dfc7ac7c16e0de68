# The paths the READMEs name, held against the tree, in one pass (scripts/check_tree.sh starts it once). Reads every
# file and folder of the tree, one a line, as find prints them from the root ("./app/README.md"); then reads each
# README among them (README.md, README_*.md) and prints each name it gives that is not there, as
# "<readme>:<line>: <name>", the READMEs in order of their paths.
# A name is a span in backticks (one that a line break cuts goes on on the next line), outside fenced code blocks,
# of letters, digits and . _ - + / alone (so no <placeholder>, wildcard, call or variable). It is a path of the
# tree, and must be there, when it is
#   a path: it holds a "/" and starts at "." or ".." or at the name of a folder of the tree (a trailing "/" names a
#     folder); it is found from the README's folder or from the root. A path that starts at no such name is not the
#     tree's (a path of the program folder, a type name, a folder the build makes);
#   a file's name: no "/", a name before the suffix of a file kind of the tree (sources, scripts, build files,
#     texts); it is found in the README's folder or below it (as a reader looks for it), or at the root;
#   a folder's name: one name and a "/" ("bench/") that a folder of the tree has, found as a file's name is.
BEGIN {
    kinds = "^(h|c|cpp|awk|sh|cmake|md|txt|def|map|py|in)$"
    readmes = 0
}
{
    path = $0
    sub(/^[.]\//, "", path)
    if (path == "" || path == ".") next
    there[path] = 1
    # Each folder above a file knows its name, for a file's name a README gives alone.
    base = path
    sub(/^.*\//, "", base)
    dir = path
    while (sub(/\/[^\/]*$/, "", dir)) below[dir, base] = 1
    below["", base] = 1
    # Each folder's name, for a path that starts at one.
    dir = path
    while (sub(/\/[^\/]*$/, "", dir)) {
        folder = dir
        sub(/^.*\//, "", folder)
        folder_name[folder] = 1
    }
    if (base ~ /^README(_.*)?[.]md$/) readme[++readmes] = path
}
END {
    # In order of their paths (a few dozen: an insertion sort does).
    for (i = 2; i <= readmes; i++) {
        r = readme[i]
        for (j = i - 1; j > 0 && readme[j] > r; j--) readme[j + 1] = readme[j]
        readme[j + 1] = r
    }
    for (i = 1; i <= readmes; i++) check(readme[i])
}
function exists(name,    n) {
    n = name
    sub(/\/+$/, "", n)
    return n == "" || n == "." || (n in there)
}
function resolve(dir, name,    path, parts, n, i, out, k) {
    path = (dir == "" ? name : dir "/" name)
    # Folds "." and ".." so that ../x from a README names x of the folder above.
    n = split(path, parts, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") {
            if (k > 0) k--
            continue
        }
        out[++k] = parts[i]
    }
    path = ""
    for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
    return path
}
# Whether a name is a file's name the README gives alone.
function file_name(name,    last) {
    if (name !~ /^[A-Za-z0-9_+-][A-Za-z0-9_.+-]*$/) return 0
    last = name
    if (!sub(/^.*[.]/, "", last) || last == name) return 0
    return last ~ kinds
}
# Whether a name is a path that starts at a folder of the tree (by its name: a path that was right in another
# folder is held too).
function tree_path(name,    first) {
    if (name !~ /^[A-Za-z0-9_.+\/-]+$/ || !index(name, "/") || substr(name, 1, 1) == "/") return 0
    first = name
    sub(/\/.*$/, "", first)
    return first == ".." || first == "." || (first in folder_name)
}
function check(readme,    dir, line, nr, fenced, open, rest, start, span, name) {
    dir = readme
    if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
    nr = 0
    fenced = 0
    # A span that a line leaves open goes on on the next line of its paragraph (the line break a space in it).
    open = ""
    while ((getline line < readme) > 0) {
        nr++
        if (line ~ /^[ \t]*(```|~~~)/) {
            fenced = !fenced
            open = ""
            continue
        }
        if (fenced) continue
        if (line ~ /^[ \t]*$/) open = ""
        rest = (open != "" ? open " " line : line)
        open = ""
        while ((start = index(rest, "`")) > 0) {
            rest = substr(rest, start + 1)
            if (!(span = index(rest, "`"))) {
                open = "`" rest
                break
            }
            name = substr(rest, 1, span - 1)
            rest = substr(rest, span + 1)
            if (name ~ /^[A-Za-z0-9_+-][A-Za-z0-9_.+-]*\/$/) {
                # A folder's name alone, as "bench/": one of the README's folder or below it, or at the root.
                folder = substr(name, 1, length(name) - 1)
                if ((folder in folder_name) && !((dir, folder) in below) && !(folder in there))
                    print readme ":" nr ": " name
            } else if (tree_path(name)) {
                if (!exists(resolve(dir, name)) && !exists(resolve("", name))) print readme ":" nr ": " name
            } else if (file_name(name) && !((dir, name) in below) && !(name in there))
                print readme ":" nr ": " name
        }
    }
    close(readme)
}
