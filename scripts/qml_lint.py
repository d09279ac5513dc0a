#!/usr/bin/env python3
"""Rules of our QML that qmllint does not know.

- Every Text and Label states its textFormat: the default, AutoText, renders markup found in
  data and fetches the pictures it names.
- Every Text and Label that shows words says how a screen reader meets them: Qt Quick leaves a
  text with no Accessible property out of the accessible tree, so a reader never reaches words
  shown that way. A text of its own is a label (Accessible.role: Accessible.StaticText and
  Accessible.name: text) or a heading; words a holder already says (a button's title, a row
  named by its words) are Accessible.ignored: true, so that they are not heard twice.
- JavaScript `function` blocks only where the allow-list names them (file:function, paths
  relative to the base folder): rules live in C++ view models, not in QML.

  qml_lint.py [--base DIR] [--allow FILE] ROOT...   check every .qml file below the roots
  qml_lint.py --self-test DIR                       prove the rules on the fixtures in DIR
"""
import argparse
import os
import re
import sys

TEXT_TYPES = ("Text", "Label")
TEXT_ITEM = re.compile(r"(?<![\w.])(%s)\s*\{" % "|".join(TEXT_TYPES))
FUNCTION = re.compile(r"(?<![\w.])function\b\s*(\w*)\s*\(")


def blank_comments_and_strings(source):
    """The source with comments and string contents blanked, line breaks kept."""
    out = []
    i, n = 0, len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            j = source.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif source.startswith("/*", i):
            j = source.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", source[i:j]))
            i = j
        elif c in "\"'`":
            j = i + 1
            while j < n and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + re.sub(r"[^\n]", " ", source[i + 1:j - 1]) + c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def top_level_of_block(text, open_brace):
    """The text directly inside the block opened at `open_brace`, nested blocks left out."""
    depth, parts = 0, []
    for k in range(open_brace, len(text)):
        c = text[k]
        if c == "{":
            depth += 1
            continue
        if c == "}":
            depth -= 1
            if depth == 0:
                break
            continue
        if depth == 1:
            parts.append(c)
    return "".join(parts)


def check_file(path, relative, allowed):
    text = blank_comments_and_strings(open(path, encoding="utf-8").read())
    problems = []
    for match in TEXT_ITEM.finditer(text):
        body = top_level_of_block(text, match.end() - 1)
        if not re.search(r"(^|[\s;])textFormat\s*:", body):
            problems.append("%s:%d: %s without textFormat (data texts are Text.PlainText)"
                            % (relative, line_of(text, match.start()), match.group(1)))
        if re.search(r"(^|[\s;])text\s*:", body) and not re.search(r"(^|[\s;])Accessible\s*[.{]", body):
            problems.append("%s:%d: %s shows words a screen reader never reaches (a label: Accessible.role "
                            "and Accessible.name; words a holder says: Accessible.ignored: true)"
                            % (relative, line_of(text, match.start()), match.group(1)))
    for match in FUNCTION.finditer(text):
        name = match.group(1) or "<anonymous>"
        if "%s:%s" % (relative, name) not in allowed:
            problems.append("%s:%d: JavaScript function %s is not on the allow-list"
                            % (relative, line_of(text, match.start()), name))
    return problems


def read_allow_list(path):
    if not path or not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def lint(roots, base, allowed):
    problems = []
    for root in roots:
        for folder, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                if name.endswith(".qml"):
                    path = os.path.join(folder, name)
                    problems += check_file(path, os.path.relpath(path, base), allowed)
    return problems


def self_test(folder):
    allowed = read_allow_list(os.path.join(folder, "allowed-functions.txt"))
    expectations = {
        "GoodView.qml": [],
        "MissingTextFormat.qml": ["Text without textFormat"],
        "UnheardText.qml": ["Text shows words a screen reader never reaches",
                            "Label shows words a screen reader never reaches"],
        "StrayFunction.qml": ["JavaScript function computeTotal is not on the allow-list"],
    }
    failed = False
    for name, expected in expectations.items():
        found = check_file(os.path.join(folder, name), name, allowed)
        if len(found) != len(expected) or any(e not in f for e, f in zip(expected, found)):
            print("%s: expected %s, found %s" % (name, expected, found))
            failed = True
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--self-test", metavar="DIR")
    parser.add_argument("--base", default=".")
    parser.add_argument("--allow")
    parser.add_argument("roots", nargs="*")
    args = parser.parse_args()
    if args.self_test:
        return self_test(args.self_test)
    problems = lint(args.roots, args.base, read_allow_list(args.allow))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
