#!/usr/bin/env python3
"""Fails when two sources of one target define the same file-local name.

The ci and asan builds compile the sources of a target in batches, a dozen as one translation unit. A name
that a source keeps to itself — declared in an anonymous namespace, as a namespace-scope `static`, or as a
namespace-scope `const`/`constexpr` variable — is then shared with every other source of its batch, and two
such names in one namespace no longer compile ("redefinition of ..."), or pick the wrong overload. Which
sources share a batch depends on how many sources a target has, so a clash hides until a file is added: this
check looks at every pair of sources of a target, whatever the batches.

    FileLocalNames.py TARGET_SOURCES        (the "<target> <source>" list the build writes)
    FileLocalNames.py --files A.cpp B.cpp   (the sources given, as one target)

Names are keyed by the named namespaces around them: `label` in an anonymous namespace inside `vigilex::alerts`
does not clash with one inside `vigilex::machine`.
"""

import re
import sys
from collections import defaultdict

TOKEN = re.compile(r"[A-Za-z_][A-Za-z_0-9]*|::|->|\S")
DECL_KEYWORDS = {"class", "struct", "enum", "union"}
SKIPPED_STARTS = {"using", "friend", "typedef", "static_assert", "extern", "template", "namespace",
                  "Q_DECLARE_METATYPE", "Q_LOGGING_CATEGORY", "Q_DECLARE_LOGGING_CATEGORY"}


def strip(text):
    """The source without comments, string and character literals, and preprocessor lines."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # a preprocessor line, with its continuations
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 2
                    continue
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        if c == "R" and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                i = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""')
                continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            quote = c
            i += 1
            while i < n and text[i] != quote:
                i += 2 if text[i] == "\\" else 1
            i += 1
            out.append('""')
            continue
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        out.append(c)
        i += 1
    return "".join(out)


def declared_name(tokens):
    """The name a namespace-scope declaration introduces, or None (a qualified definition, an operator...)."""
    toks = list(tokens)
    # drop a template header
    while toks and toks[0] == "template":
        depth, j = 0, 1
        while j < len(toks):
            if toks[j] == "<":
                depth += 1
            elif toks[j] == ">":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        toks = toks[j + 1:]
    if not toks or toks[0] in SKIPPED_STARTS:
        return None
    if toks[0] in DECL_KEYWORDS:
        rest = [t for t in toks[1:] if t not in ("class", "struct")]
        if rest and re.match(r"[A-Za-z_]", rest[0]) and (len(rest) == 1 or rest[1] != "::"):
            return rest[0]
        return None
    # a function: the identifier before the first "(" at angle depth 0
    angle = 0
    for j, t in enumerate(toks):
        if t == "<":
            angle += 1
        elif t == ">":
            angle = max(0, angle - 1)
        elif t in ("=", "{", "[", ";"):
            break
        elif t == "(" and angle == 0:
            if j == 0:
                return None
            name = toks[j - 1]
            if j >= 2 and toks[j - 2] in ("::", "operator") or name == "operator" or not re.match(r"[A-Za-z_]", name):
                return None
            # a macro's use (TEST, TEST_F, Q_OBJECT...), or GoogleTest's printer hook, which is overloaded by
            # the type it prints
            if re.fullmatch(r"[A-Z][A-Z_0-9]*", name) or name == "PrintTo":
                return None
            return name
    # a variable: the last identifier before "=", "{", "[" or ";"
    name = None
    for j, t in enumerate(toks):
        if t in ("=", "{", "[", ";"):
            break
        if re.match(r"[A-Za-z_]", t):
            if j >= 1 and toks[j - 1] == "::":
                name = None
                continue
            name = t
    return name


def file_local_names(path):
    """(namespace path, name) -> line number of every file-local definition in `path`."""
    with open(path, encoding="utf-8", errors="replace") as handle:
        text = strip(handle.read())
    names = {}
    # the stack of open braces: ("ns", name) for a named namespace, ("anon",) for an anonymous one, ("other",)
    stack = []
    statement = []
    for match in TOKEN.finditer(text):
        tok = match.group(0)
        at_scope = all(kind[0] in ("ns", "anon") for kind in stack)
        if tok == "{":
            if at_scope and statement and statement[0] == "namespace":
                inner = [t for t in statement[1:] if t not in ("inline",)]
                if not inner or inner == ["::"]:
                    stack.append(("anon",))
                else:
                    stack.append(("ns", "".join(inner)))
                statement = []
                continue
            if at_scope and statement and statement[0] == "extern" and len(statement) == 2:
                stack.append(("ns", ""))  # extern "C" { ... }
                statement = []
                continue
            if at_scope:
                record(names, stack, statement, text, match.start())
                # a class body: the statement goes on after it until ";"; a function body ends it
                is_type = bool(statement) and (statement[0] in DECL_KEYWORDS or
                                               (statement[0] == "template" and any(t in DECL_KEYWORDS for t in statement)))
                is_init = "=" in statement
                stack.append(("other", "type" if (is_type or is_init) else "body"))
                statement = ["<recorded>"] if (is_type or is_init) else []
            else:
                stack.append(("other", "inner"))
            continue
        if tok == "}":
            if not stack:
                continue
            top = stack.pop()
            if top[0] in ("ns", "anon"):
                statement = []
            elif top[1] == "body" and all(kind[0] in ("ns", "anon") for kind in stack):
                statement = []
            continue
        if not at_scope:
            continue
        if tok == ";":
            if statement and statement[0] != "<recorded>":
                record(names, stack, statement, text, match.start())
            statement = []
            continue
        statement.append(tok)
    return names


def record(names, stack, statement, text, offset):
    if not statement or statement[0] == "<recorded>":
        return
    in_anonymous = any(kind[0] == "anon" for kind in stack)
    words = set(statement[:statement.index("(")] if "(" in statement else statement)
    local = in_anonymous or "static" in words or (
        ("const" in words or "constexpr" in words) and "inline" not in words and "(" not in statement
        and "extern" not in words)
    if not local:
        return
    cleaned = [t for t in statement if t not in ("static", "inline", "constexpr", "const", "[[", "]]",
                                                 "nodiscard", "maybe_unused")]
    name = declared_name(cleaned)
    if not name:
        return
    namespace = "::".join(kind[1] for kind in stack if kind[0] == "ns")
    line = text.count("\n", 0, offset) + 1
    names.setdefault((namespace, name), line)


def main(argv):
    targets = defaultdict(list)
    if len(argv) >= 2 and argv[1] == "--files":
        targets["given"] = argv[2:]
    elif len(argv) == 2:
        with open(argv[1], encoding="utf-8") as handle:
            for entry in handle:
                entry = entry.strip()
                if entry:
                    target, source = entry.split(" ", 1)
                    targets[target].append(source)
    else:
        print(__doc__)
        return 2
    clashes = []
    checked = 0
    for target, sources in sorted(targets.items()):
        seen = defaultdict(list)
        for source in sorted(set(sources)):
            checked += 1
            for (namespace, name), line in file_local_names(source).items():
                seen[(namespace, name)].append((source, line))
        for (namespace, name), places in sorted(seen.items()):
            if len(places) > 1:
                where = ", ".join(f"{p}:{l}" for p, l in places)
                shown = f"{namespace}::{name}" if namespace else name
                clashes.append(f"{target}: file-local '{shown}' is defined in {len(places)} sources: {where}")
    for clash in clashes:
        print(clash)
    if clashes:
        print(f"{len(clashes)} file-local name(s) defined by two sources of one target; in a batched build these "
              "sources may be one translation unit. Give each a name of its own, or define it once in a header "
              "(console widgets: console/kit/Widgets.h).")
        return 1
    print(f"File-local names distinct: {checked} sources in {len(targets)} targets checked")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
