#!/usr/bin/env python3
"""Rewrites the uses of the program-wide values and of the printer settings' block in app/ to their accessors.

Run from the tree's root (or give it as the first argument); it can run again on a tree it already rewrote, and on a
tree where the windows reach their owners as members (m_program, m_settings) or through the application (Program(),
Settings()). It rewrites:
  - the program-wide values, reached through Program(), m_Program, m_program, program or wide (with . or ->):
      X.field            -> X.Accessor()
      X.field = e;       -> X.SetAccessor(e);
      X.field op= e;     -> X.SetAccessor(X.Accessor() op (e));
    and prints what it leaves for a hand (an element write, an increment, an address taken);
  - the printer settings' block, reached through Settings(), m_Settings, m_settings or settings (other records
    have a Param() of their own), in app/core and in the tests, fuzz programs, benchmarks and test helpers: a write
    through Param() (the block or a member assigned, incremented or compound-assigned, the block's address taken,
    the block bound to a non-const reference) goes through MutableParam();
  - in the windows (the rest of app/): a single statement X.Param().member op e; or a call of a function that
    writes the record it is handed (RECORD_WRITERS) with X.Param() as an argument becomes a change of a copy that
    the settings take:  { tag_PRINT_PARAM changed = X.Param(); changed.member op e; X.Take(changed); }
    and it prints each binding of Param() to a non-const reference or pointer it finds there (a page's edits that
    end in an apply, rewritten by hand: a copy handed to Take or to Apply(changed, bSave, bAlign)).
  With --only program or --only settings it does only the one part.
It also declares CProgramWide ahead as the class it is. Afterwards run clang-format on the files it names.
Usage: rewrite_calls.py [--only program|settings] [ROOT]
"""
import os
import re
import sys

FIELDS = {
    "strAppDir": "AppDir",
    "strUsageFile": "UsageFile",
    "strInkCfgText": "InkCfgText",
    "strSptHeadCfg": "SptHeadCfg",
    "strRicohHeadCfg": "HeadWaveformFile",
    "strPrintFilter": "PrintFilter",
    "strFontName": "FontName",
    "bInteractiveStart": "InteractiveStart",
    "bPrinterInited": "PrinterInited",
    "bInitRetryAllowed": "InitRetryAllowed",
    "bWaveformLoaded": "WaveformLoaded",
    "bLifterDone": "LifterDone",
    "bLifterInitRunning": "LifterInitRunning",
    "bRollModeSupported": "RollModeSupported",
    "bMediaMoved": "MediaMoved",
    "nUiUnit": "UiUnit",
    "nAccessLevel": "AccessLevel",
    "nWrongCodes": "WrongCodes",
    "nCodeRetryTick": "CodeRetryTick",
    "strMsgTitle": "MsgTitle",
    "nMachineType": "MachineType",
    "dwConfigOptions": "ConfigOptions",
    "dwHeadBoardId": "HeadBoardId",
    "InkIds": "InkIds",
    "OemColours": "OemColours",
    "fCalibDpi": "CalibDpi",
    "nRowsUnit": "RowsUnit",
    "SlotMap": "SlotMap",
    "PreviewColours": "PreviewColours",
    "pTaskSource": "TaskSource",
    "pPreviewSource": "PreviewSource",
}

RECEIVER = r"(?:\bProgram\(\)|\bm_Program\b|\bm_program\b|(?<![\w>])program\b|(?<=\.)program\b|\bwide\b)\s*(?:\.|->)\s*"
PROGRAM_USE = re.compile(r"(?P<recv>" + RECEIVER + r")(?P<field>" + "|".join(FIELDS) + r")\b(?!\s*\()")
COMPOUND = re.compile(r"\s*(\|=|&=|\+=|-=|\*=|/=|\^=|<<=|>>=)")
ASSIGN = re.compile(r"\s*=(?!=)")

TEST_FILE = re.compile(r"(_test\.cpp|_fuzz\.cpp|/testing/|/bench/|/e2e/)")


def expression_end(text, start):
    """Index of the ';' (or the unmatched ')' or ',') that ends the expression starting at start."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c in "\"'":
            q = c
            i += 1
            while i < len(text) and text[i] != q:
                i += 2 if text[i] == "\\" else 1
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif depth == 0 and c in ";,":
            return i
        i += 1
    return -1


def simple(expr):
    return re.fullmatch(r"\s*[\w:.]+(\(\))?\s*", expr) is not None


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def rewrite_program(text, path, notes):
    out = []
    pos = 0
    for m in PROGRAM_USE.finditer(text):
        if m.start() < pos:
            continue
        recv, field = m.group("recv"), m.group("field")
        if "//" in text[text.rfind("\n", 0, m.start()) + 1: m.start()]:
            continue
        name = FIELDS[field]
        # The whole receiver expression, for compound writes: back from recv over an identifier chain.
        chain = re.search(r"((?:[\w]+(?:\(\))?[ \t]*(?:\.|->)[ \t]*)*)$", text[: m.start()])
        prefix = chain.group(1) if chain else ""
        before = text[: m.start() - len(prefix)].rstrip()
        after = text[m.end():]
        if before.endswith("++") or before.endswith("--") or (before.endswith("&") and not before.endswith("&&")):
            notes.append(f"{path}:{line_of(text, m.start())}: by hand: {prefix}{recv}{field} (increment or address)")
            continue
        if re.match(r"\s*(\+\+|--)", after):
            notes.append(f"{path}:{line_of(text, m.start())}: by hand: {prefix}{recv}{field}++")
            continue
        if re.match(r"\s*(\[[^]]*\]|\.\s*\w+)(\s*\[[^]]*\]|\s*\.\s*\w+)*\s*(=(?!=)|\|=|&=|\+=|-=|\+\+|--)", after):
            notes.append(f"{path}:{line_of(text, m.start())}: by hand: element write {prefix}{recv}{field}[...]")
            continue
        cm = COMPOUND.match(after)
        am = ASSIGN.match(after)
        if cm or am:
            op_match = cm or am
            expr_start = m.end() + op_match.end()
            end = expression_end(text, expr_start)
            if end < 0:
                notes.append(f"{path}:{line_of(text, m.start())}: by hand: write without an end")
                continue
            expr = rewrite_program(text[expr_start:end].strip(), path, notes)
            if cm:
                op = cm.group(1)[:-1]
                value = expr if simple(expr) else f"({expr})"
                expr = f"{prefix}{recv}{name}() {op} {value}"
            out.append(text[pos: m.start()])
            out.append(f"{recv}Set{name}({expr})")
            pos = end
            continue
        out.append(text[pos: m.start()])
        out.append(f"{recv}{name}()")
        pos = m.end()
    out.append(text[pos:])
    return "".join(out)


# The printer settings, as the code reaches them (other records have a Param() of their own: the driver context's).
SETTINGS = r"(?:[\w]+(?:\(\))?[ \t]*(?:\.|->)[ \t]*)*(?:Settings\(\)|\bm_Settings|\bm_settings|\bsettings)[ \t]*(?:\.|->)[ \t]*"
# A write through Param(): the receiver chain, Param(), a member path, then a writing operator.
PARAM_MEMBER_WRITE = re.compile(
    r"(?P<recv>" + SETTINGS + r")\bParam\(\)(?P<path>(?:\s*(?:\.\s*\w+|\[[^]]*\]))+)"
    r"(?P<op>\s*(?:=(?!=)|\|=|&=|\+=|-=|\*=|/=|\^=|<<=|>>=|\+\+|--))")
PARAM_INCREMENT = re.compile(r"(?P<inc>\+\+|--)\s*(?P<recv>" + SETTINGS + r")\bParam\(\)")
PARAM_ADDRESS = re.compile(r"(?<!&)&(?!&)\s*(?P<recv>" + SETTINGS + r")\bParam\(\)")


def is_address(text, m):
    """Whether the & of an address match takes an address (not a reference declarator)."""
    before = text[: m.start()].rstrip()
    return before == "" or before[-1] in "(,=!{;?:" or re.search(r"\breturn$", before) is not None
PARAM_BINDING = re.compile(
    r"(?<!const )(?P<type>\btag_PRINT_PARAM\s*&|\bauto\s*&|\buint32_t\s*&|\bint32_t\s*&|\bfloat\s*&)\s*(?P<name>\w+)\s*=\s*"
    r"(?P<recv>" + SETTINGS + r")\bParam\(\)")


PARAM_WHOLE_WRITE = re.compile(r"(?P<recv>" + SETTINGS + r")\bParam\(\)(?P<op>\s*=(?!=))")


def rewrite_param_core(text):
    text = PARAM_WHOLE_WRITE.sub(lambda m: f"{m.group('recv')}MutableParam(){m.group('op')}", text)
    text = PARAM_MEMBER_WRITE.sub(lambda m: f"{m.group('recv')}MutableParam(){m.group('path')}{m.group('op')}", text)
    text = PARAM_INCREMENT.sub(lambda m: f"{m.group('inc')}{m.group('recv')}MutableParam()", text)
    text = PARAM_ADDRESS.sub(
        lambda m: f"&{m.group('recv')}MutableParam()" if is_address(m.string, m) else m.group(0), text)
    text = PARAM_BINDING.sub(lambda m: f"{m.group('type')} {m.group('name')} = {m.group('recv')}MutableParam()", text)
    return text


# The windows' functions that write the record they are handed.
RECORD_WRITERS = ["calib::SwitchSet", "calib::SwitchSpeed", "calib::ResetToReference", "calib::CopySpeed",
                  "calib::TakeMediumSteps", "calib::StoreStepFactors", "calib::MakeBase", "calib::StoreWorkingPairs",
                  "calib::StoreWorkingY", "WriteHeadTable", "WriteAll", "StoreInto"]
WRITER_CALL = re.compile(r"(?<![\w:])(" + "|".join(re.escape(w) for w in RECORD_WRITERS) + r")\s*\(")
PARAM_ARGUMENT = re.compile(r"(?<=[(,])\s*(?P<owner>(?:[\w]+(?:\(\))?[ \t]*(?:\.|->)[ \t]*)*(?:Settings\(\)|m_Settings|m_settings|settings))[ \t]*(?:\.|->)[ \t]*"
                            r"Param\(\)\s*(?=[,)])")


def rewrite_writer_calls(text, path, notes):
    out = []
    pos = 0
    for m in WRITER_CALL.finditer(text):
        if m.start() < pos:
            continue
        line_start = text.rfind("\n", 0, m.start()) + 1
        head = text[line_start: m.start()]
        if "//" in head:
            continue
        close = expression_end(text, m.end())
        while close >= 0 and close < len(text) and text[close] == ",":
            close = expression_end(text, close + 1)
        if close < 0 or text[close] != ")":
            continue
        args = text[m.end() - 1: close + 1]
        a = PARAM_ARGUMENT.search(args)
        if not a:
            continue
        after = text[close + 1:].lstrip()
        if not after.startswith(";") or not re.fullmatch(r"\s*(?:(?:if|while)\s*\(.*\)\s*|else\s+)?", head):
            notes.append(f"{path}:{line_of(text, m.start())}: by hand: {m.group(1)} writes Param()")
            continue
        owner = re.sub(r"\s+", "", a.group("owner"))
        call = text[m.start(): m.end() - 1] + args[: a.start()] + " changed" + args[a.end():]
        end = text.index(";", close + 1)
        out.append(text[pos: m.start()])
        out.append(f"{{\n    tag_PRINT_PARAM changed = {owner}.Param();\n    {call};\n    {owner}.Take(changed);\n}}")
        pos = end + 1
    out.append(text[pos:])
    return "".join(out)


def rewrite_param_window(text, path, notes):
    text = rewrite_writer_calls(text, path, notes)
    out = []
    pos = 0
    for m in PARAM_MEMBER_WRITE.finditer(text):
        recv = m.group("recv")
        if "//" in text[text.rfind("\n", 0, m.start()) + 1: m.start()]:
            continue
        # Only a whole statement: the write starts the statement and ends at its ';'.
        line_start = text.rfind("\n", 0, m.start()) + 1
        head = text[line_start: m.start()]
        stmt_start = m.start()
        if not re.fullmatch(r"\s*(?:(?:if|while)\s*\(.*\)\s*|else\s+)?", head) or m.start() < pos:
            notes.append(f"{path}:{line_of(text, m.start())}: by hand: write through Param() inside an expression")
            continue
        op = m.group("op").strip()
        if op in ("++", "--"):
            end = m.end()
            if not text[end:].lstrip().startswith(";"):
                notes.append(f"{path}:{line_of(text, m.start())}: by hand: increment through Param()")
                continue
            end = text.index(";", end)
            statement = f"changed{m.group('path').strip()}{op}"
        else:
            end = expression_end(text, m.end())
            if end < 0 or text[end] != ";":
                notes.append(f"{path}:{line_of(text, m.start())}: by hand: write through Param() without an end")
                continue
            statement = f"changed{m.group('path').strip()} {op} {text[m.end():end].strip()}"
        owner = recv.rstrip().rstrip(".").rstrip("->").rstrip()
        block = (f"{{\n    tag_PRINT_PARAM changed = {owner}.Param();\n    {statement};\n"
                 f"    {owner}.Take(changed);\n}}")
        out.append(text[pos:stmt_start])
        out.append(block)
        pos = end + 1
    out.append(text[pos:])
    text = "".join(out)
    for m in PARAM_BINDING.finditer(text):
        notes.append(f"{path}:{line_of(text, m.start())}: by hand: {m.group('type')} {m.group('name')} bound to Param()")
    for m in PARAM_ADDRESS.finditer(text):
        if not is_address(text, m):
            continue
        line = text[text.rfind("\n", 0, m.start()) + 1: text.find("\n", m.start())]
        if "const" not in line:
            notes.append(f"{path}:{line_of(text, m.start())}: check: address of Param(): {line.strip()}")
    return text


def main():
    args = sys.argv[1:]
    only = None
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1]
        del args[i: i + 2]
    root = args[0] if args else "."
    notes = []
    changed = []
    for base, _, files in os.walk(os.path.join(root, "app")):
        for f in files:
            if not f.endswith((".cpp", ".h")):
                continue
            path = os.path.join(base, f)
            rel = os.path.relpath(path, root)
            if rel == os.path.join("app", "core", "program_wide.h"):
                continue
            text = open(path, encoding="utf-8").read()
            new = text
            if only in (None, "program"):
                new = rewrite_program(new, rel, notes)
                new = new.replace("struct CProgramWide;", "class CProgramWide;")
            if only == "program" or rel.startswith(os.path.join("app", "core", "printer_settings")):
                pass
            elif rel.startswith(os.path.join("app", "core") + os.sep) or TEST_FILE.search(rel):
                new = rewrite_param_core(new)
            else:
                new = rewrite_param_window(new, rel, notes)
            if new != text:
                open(path, "w", encoding="utf-8").write(new)
                changed.append(rel)
    for n in notes:
        print(n)
    print("rewritten:", " ".join(sorted(changed)))


if __name__ == "__main__":
    main()
