#!/usr/bin/env python3
"""Finds file-local names that two sources of one unity-built target both define.

A unity build compiles several sources as one translation unit, so two sources of a target that
each define the same name of their own (in an unnamed namespace, `static`, a `const` or `constexpr`
variable at namespace scope, a macro) compile only while the batches keep them apart. The input
file has one target per line: its name, a tab, its sources joined by '|' (those compiled on their
own are left out). Prints every repeated name with its sources and exits 1 when there is one.

    unity_names.py <targets file>
    unity_names.py --sources <a.cpp> <b.cpp> ...     (one target of these sources)
"""
import re
import sys
from collections import defaultdict

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"
              |(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"
              |(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<number>\d[\w.']*)
  | (?P<op>::|->|<<=|>>=|&&|\|\||.)
""", re.S | re.X)

KEYWORDS = {
    "alignas", "auto", "bool", "char", "char8_t", "char16_t", "char32_t", "class", "const", "consteval",
    "constexpr", "constinit", "decltype", "double", "enum", "explicit", "extern", "float", "friend",
    "inline", "int", "long", "mutable", "noexcept", "operator", "register", "short", "signed", "static",
    "struct", "template", "thread_local", "typedef", "typename", "union", "unsigned", "using", "virtual",
    "void", "volatile", "wchar_t", "namespace", "return", "true", "false", "nullptr", "this", "sizeof",
    "override", "final", "requires", "concept", "static_assert",
}


def preprocess(text):
    """The text without preprocessor lines; the macros it defines and does not undefine again."""
    macros, lines = {}, []
    joined = re.sub(r"\\\n", " ", text)
    for line in joined.split("\n"):
        m = re.match(r"\s*#\s*(\w+)\s*(\w*)", line)
        if m:
            if m.group(1) == "define":
                macros[m.group(2)] = True
            elif m.group(1) == "undef":
                macros.pop(m.group(2), None)
            lines.append("")
        else:
            lines.append(line)
    return "\n".join(lines), [name for name in macros if name]


def tokens(text):
    for m in TOKEN.finditer(text):
        if m.group("ws") is not None or m.group("comment") is not None:
            continue
        kind = "string" if m.group("string") is not None else m.lastgroup
        yield kind, m.group(0)


def skip_group(toks, i, open_, close):
    depth = 0
    while i < len(toks):
        if toks[i][1] == open_:
            depth += 1
        elif toks[i][1] == close:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_template_args(toks, i):
    """From a '<' to after its '>' (parentheses and brackets inside are skipped whole)."""
    depth = 0
    while i < len(toks):
        t = toks[i][1]
        if t in "([{":
            i = skip_group(toks, i, t, {"(": ")", "[": "]", "{": "}"}[t])
            continue
        if t == "<":
            depth += 1
        elif t == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif t == ">>":
            depth -= 2
            if depth <= 0:
                return i + 1
        i += 1
    return i


def declared_names(decl):
    """The names a namespace-scope declaration (its tokens up to ';' or a body's '{') introduces."""
    words = [t for k, t in decl if k == "ident"]
    if not decl:
        return [], False
    first = decl[0][1]
    if first in ("using",):
        if len(decl) > 2 and decl[2][1] == "=":
            return [decl[1][1]], True
        return [], False
    if first == "static_assert" or first == "namespace":
        return [], False
    # The template head does not belong to the name.
    i = 0
    while i < len(decl) and decl[i][1] == "template":
        i = skip_template_args(decl, i + 1)
    decl = decl[i:]
    if not decl:
        return [], False
    words = [t for k, t in decl if k == "ident"]
    if words and words[0] in ("class", "struct", "union", "enum"):
        j = 1
        while j < len(decl) and decl[j][1] in ("class", "struct") or (j < len(decl) and decl[j][1] == "alignas"):
            j += 1
        # attributes and alignas are rare in these sources; the first identifier is the name
        while j < len(decl) and decl[j][0] != "ident":
            j += 1
        if j < len(decl):
            name = decl[j][1]
            rest = [t for _, t in decl[j + 1:]]
            if not rest or rest[0] in ("{", ":", "final"):
                return [name], True
            if rest[0] == ";":
                return [], False  # a declaration of the type only
        # "struct X var" declares a variable: fall through
    if first == "typedef" or (words and words[0] == "typedef"):
        names = [t for k, t in decl if k == "ident" and t not in KEYWORDS]
        return names[-1:], True
    # A function: the identifier before the first top-level '('; a variable: the identifiers before
    # '=', '{', '[', ',' or the end, at the top level.
    names = []
    depth = 0
    j = 0
    last_ident = None
    while j < len(decl):
        kind, t = decl[j]
        if t == "<" and last_ident is not None and depth == 0:
            j = skip_template_args(decl, j)
            continue
        if t == "(":
            if depth == 0 and last_ident and last_ident not in KEYWORDS:
                if not names:
                    return ([] if last_ident.startswith("::") else [last_ident]), True  # a function
            j = skip_group(decl, j, "(", ")")
            last_ident = None
            continue
        if t in ("[", "=", "{", ",", ";"):
            if last_ident and last_ident not in KEYWORDS and not last_ident.startswith("::"):
                names.append(last_ident)
            last_ident = None
            if t == "[":
                j = skip_group(decl, j, "[", "]")
                continue
            if t in ("=", "{"):
                # the initialiser up to the next top-level ','
                while j < len(decl) and decl[j][1] != ",":
                    if decl[j][1] in "([{":
                        j = skip_group(decl, j, decl[j][1], {"(": ")", "[": "]", "{": "}"}[decl[j][1]])
                        continue
                    if decl[j][1] == "<":
                        j += 1
                        continue
                    j += 1
                continue
            j += 1
            continue
        if t == "::":
            # a qualified name: a type's part, or a member of something else being defined
            j += 1
            last_ident = "::" + decl[j][1] if j < len(decl) and decl[j][0] == "ident" else None
            j += 1 if last_ident else 0
            continue
        last_ident = t if kind == "ident" else (None if t not in ("*", "&", "&&") else last_ident and None)
        j += 1
    if last_ident and last_ident not in KEYWORDS and not last_ident.startswith("::"):
        names.append(last_ident)
    return names, False


def file_local_names(path):
    """{(namespace path, name)} of the names the source defines for itself."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text, macros = preprocess(f.read())
    toks = list(tokens(text))
    found = set(("#", m) for m in macros)
    # The scopes: ("ns", name or "", parts), ("externC",) or ("other",).
    stack = []
    decl = []
    i = 0

    def at_namespace_scope():
        return all(s[0] in ("ns", "externC") for s in stack)

    def in_unnamed():
        return any(s[0] == "ns" and s[1] == "" for s in stack)

    def named_path():
        return "::".join(s[1] for s in stack if s[0] == "ns" and s[1])

    def finish(decl, local_forced):
        if not decl:
            return
        words = [t for k, t in decl if k == "ident"]
        if "extern" in words[:3] and not in_unnamed():
            return
        names, is_type_or_func = declared_names(decl)
        if not names:
            return
        local = local_forced or in_unnamed()
        if not local:
            head = [t for k, t in decl[:8] if k == "ident"]
            if "static" in head:
                local = True
            elif not is_type_or_func and ("constexpr" in head or "const" in head) and "inline" not in head:
                # a namespace-scope const variable (not a pointer to const) has internal linkage
                local = True
        if local:
            for n in names:
                found.add((named_path(), n))

    while i < len(toks):
        kind, t = toks[i]
        if not at_namespace_scope():
            if t == "{":
                stack.append(("other",))
            elif t == "}":
                stack.pop()
            i += 1
            continue
        if kind == "ident" and not decl and re.fullmatch(r"[A-Z][A-Z0-9_]+", t) and i + 1 < len(toks) \
                and toks[i + 1][1] == "(":
            # a macro call that needs no ';' (IMPLEMENT_DYNAMIC(...), message maps)
            end = skip_group(toks, i + 1, "(", ")")
            if end < len(toks) and toks[end][1] not in (";", "{", "=", ",", ":"):
                i = end
                continue
        if t == "namespace":
            decl = []
            j = i + 1
            names = []
            while j < len(toks) and toks[j][1] not in ("{", "=", ";"):
                if toks[j][0] == "ident" and toks[j][1] != "inline":
                    names.append(toks[j][1])
                j += 1
            if j < len(toks) and toks[j][1] == "=" and names:
                # a namespace alias is a name of the scope
                target = ""
                while j + 1 < len(toks) and toks[j + 1][1] != ";":
                    j += 1
                    target += toks[j][1]
                # the same alias of the same namespace may be declared again
                found.add((named_path(), names[-1] + "\x01" + target))
            if j < len(toks) and toks[j][1] == "{":
                parts = names or [""]
                for p in parts:
                    stack.append(("ns", p, len(parts)))
                i = j + 1
                continue
            i = j + 1
            continue
        if t == "extern" and i + 1 < len(toks) and toks[i + 1][0] == "string":
            # extern "C" { ... } keeps the scope; extern "C" decl; is one declaration
            if i + 2 < len(toks) and toks[i + 2][1] == "{":
                stack.append(("externC",))
                i += 3
                continue
            i += 2
            continue
        if t == "}":
            if stack:
                top = stack.pop()
                # a namespace a::b { } opened several levels
                while stack and top[0] == "ns" and len(top) > 2 and top[2] > 1 and stack[-1][0] == "ns" \
                        and stack[-1][2] == top[2]:
                    top = stack.pop()
            decl = []
            i += 1
            continue
        if t == ";":
            finish(decl + [(kind, t)], False)
            decl = []
            i += 1
            continue
        if t == "{":
            # A body or an initialiser: an initialiser follows '=' or a declarator; a body follows
            # ')' (function), a class head, or an enum head.
            words = [w for k, w in decl if k == "ident"]
            is_class = bool(words) and any(w in ("class", "struct", "union", "enum") for w in words[:4]) \
                and not any(w == "=" for _, w in decl)
            prev = decl[-1][1] if decl else ""
            is_func = prev in (")", "const", "override", "final", "noexcept", "mutable") or \
                (decl and decl[-1][0] == "ident" and any(w == ")" for _, w in decl) and not any(
                    w == "=" for _, w in decl))
            if is_class or is_func:
                end = skip_group(toks, i, "{", "}")
                head = [w for k, w in decl if k == "ident"]
                if head[:1] == ["enum"] and head[1:2] not in (["class"], ["struct"]):
                    # an unscoped enumeration: its enumerators are names of the scope too
                    body, depth, expect = toks[i + 1:end - 1], 0, True
                    for k, w in body:
                        if w in "([{":
                            depth += 1
                        elif w in ")]}":
                            depth -= 1
                        elif depth == 0 and w == ",":
                            expect = True
                        elif depth == 0 and expect and k == "ident":
                            finish([("ident", "const"), ("ident", "int"), (k, w), ("op", ";")], False)
                            expect = False
                if not (head[:1] == ["enum"] and (len(decl) < 2 or decl[1][1] in (":", "{"))):
                    finish(decl + [(kind, t)], False)
                decl = []
                i = end
                # "struct X { } x;" defines x as well
                if is_class and i < len(toks) and toks[i][1] != ";":
                    decl = [("ident", "auto")]
                continue
            # a braced initialiser: part of the declaration
            end = skip_group(toks, i, "{", "}")
            decl.extend(toks[i:end])
            i = end
            continue
        decl.append((kind, t))
        i += 1
    return found


def check(targets):
    failed = False
    for target, sources in targets:
        where = defaultdict(list)
        for src in sources:
            for ns, name in file_local_names(src):
                name, _, alias_of = name.partition("\x01")
                where[(ns, name)].append((src, alias_of))
        for (ns, name), found in sorted(where.items()):
            srcs = [src for src, _ in found]
            aliases = {alias_of for _, alias_of in found}
            if len(srcs) > 1 and not (len(aliases) == 1 and "" not in aliases):
                failed = True
                label = "macro " + name if ns == "#" else (ns + "::" if ns else "") + name
                print(f"{target}: {label} is file-local in {len(srcs)} sources: " + ", ".join(sorted(srcs)))
    return failed


def main(argv):
    if len(argv) >= 2 and argv[1] == "--names":
        for path in argv[2:]:
            for ns, name in sorted(file_local_names(path)):
                name = name.replace("\x01", " = ")
                print(f"{path}: {(ns + '::') if ns and ns != '#' else ('#' if ns == '#' else '')}{name}")
        return 0
    if len(argv) >= 2 and argv[1] == "--sources":
        targets = [("sources", argv[2:])]
    elif len(argv) == 2:
        targets = []
        with open(argv[1], encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if line:
                    target, _, srcs = line.partition("\t")
                    targets.append((target, [s for s in srcs.split("|") if s]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if check(targets) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
