#!/usr/bin/env python3
"""Lists the C++ functions longer than N lines and the classes with more than M members.

Usage: tools/long-functions.py [-n 150] [--members 150] FOLDER...

Relies on the tree's formatting: a function body opens with "{" alone on a line, at the
indentation of its signature, and closes with "}" alone at that same indentation (clang-format
does this for functions at namespace level and inside class bodies alike). Lambdas and blocks
are counted as part of the function that holds them; a function written on one line is short.
The length is the number of lines from the signature's first line to the closing brace, so a
comment above the signature does not count. A body made mostly of brace-initialised rows or
string literals is marked "table".

A class's members are its declarations at the class's own level: data members, functions
declared or defined there, nested types and aliases; friend declarations and access labels do
not count. Classes are listed after the functions, under "classes over M members:".
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = ('.cpp', '.cc', '.cxx', '.h', '.hpp')
TABLE_ROW = re.compile(r'^\s*(\{|"|u"|QStringLiteral\(|QLatin1String\()')
LONE_OPEN = re.compile(r'^(\s*)\{\s*$')
ACCESS_LABEL = re.compile(r'^(public|protected|private|signals|Q_SIGNALS)(\s+\w+)?\s*:$')
LEADING_LABELS = re.compile(r'^(\s*(public|protected|private|signals|Q_SIGNALS)(\s+\w+)?\s*:(?!:))*')
CLASS_HEAD = re.compile(r'^\s*(template\s*<.*>\s*)?(class|struct|union)\s+(\w+(\s*::\s*\w+)*)')


def signature_start(lines, brace):
    """The first line of the signature that ends just before the opening brace at index brace."""
    start = brace
    while start > 0:
        previous = lines[start - 1]
        stripped = previous.strip()
        if (not stripped or stripped.startswith('//') or stripped.startswith('#')
                or stripped.startswith('*') or stripped.endswith('*/')
                or stripped.endswith(';') or stripped == '}' or stripped.endswith('{')
                or stripped.startswith('namespace') or ACCESS_LABEL.match(stripped)
                or stripped in ('Q_OBJECT', 'Q_GADGET')):
            break
        start -= 1
    return start


def closing_line(lines, brace, indent):
    """The index of the "}" that closes the body opened by a lone "{" at index brace."""
    end = brace + 1
    while end < len(lines):
        line = lines[end].rstrip()
        if line == indent + '}' or line.startswith(indent + '};'):
            return end
        end += 1
    return len(lines) - 1


def function_name(signature):
    text = ' '.join(part.strip() for part in signature)
    head = text.split('(', 1)[0]
    names = re.findall(r'[~\w:<>]+', head)
    return names[-1] if names else text[:60]


def is_table(body):
    rows = [line for line in body if line.strip()]
    if not rows:
        return False
    return sum(1 for line in rows if TABLE_ROW.match(line)) >= 0.6 * len(rows)


def code_only(lines):
    """The lines with comments, string literals and character literals blanked out, so that the
    braces and semicolons left are the code's own."""
    cleaned = []
    in_block_comment = False
    for line in lines:
        out = []
        i = 0
        while i < len(line):
            c = line[i]
            if in_block_comment:
                if line.startswith('*/', i):
                    in_block_comment = False
                    i += 2
                else:
                    i += 1
                continue
            if line.startswith('//', i):
                break
            if line.startswith('/*', i):
                in_block_comment = True
                i += 2
                continue
            if c in '"\'':
                quote = c
                i += 1
                while i < len(line) and line[i] != quote:
                    i += 2 if line[i] == '\\' else 1
                i += 1
                out.append(' ')
                continue
            out.append(c)
            i += 1
        cleaned.append(''.join(out))
    return cleaned


def scan_classes(cleaned):
    """(name, first line index, last line index, member count) of every class body."""
    classes = []
    for index, line in enumerate(cleaned):
        head = CLASS_HEAD.match(line)
        if not head:
            continue
        # Find the class's opening brace; a ";" first makes it a declaration, not a definition.
        row, col = index, head.end()
        while row < len(cleaned):
            text = cleaned[row][col:]
            brace, semicolon = text.find('{'), text.find(';')
            if semicolon >= 0 and (brace < 0 or semicolon < brace):
                row = None
                break
            if brace >= 0:
                col += brace + 1
                break
            row, col = row + 1, 0
        if row is None or row >= len(cleaned):
            continue
        members, end = count_members(cleaned, row, col)
        classes.append((head.group(3).replace(' ', ''), index, end, members))
    return classes


def count_members(cleaned, row, col):
    """Counts the declarations of the class body that starts at (row, col); returns the count
    and the index of the line holding the closing brace."""
    depth = 1
    members = 0
    statement = ''
    body_closed = False  # a body at member level just closed: a function, unless ";" follows
    while row < len(cleaned):
        for c in cleaned[row][col:]:
            if depth == 1 and body_closed and not c.isspace() and c != ';':
                # A name after a closed body starts the next member; anything else (a comma
                # or a brace of a constructor's initialiser list) continues this one.
                if c.isalnum() or c in '_~[':
                    members += 1
                    statement = ''
                body_closed = False
            if c == '{':
                depth += 1
            elif c == '}':
                depth -= 1
                if depth == 0:
                    if body_closed or statement.strip():
                        members += 1
                    return members, row
                if depth == 1:
                    body_closed = True
            elif c == ';' and depth == 1:
                text = LEADING_LABELS.sub('', statement).lstrip()
                if not text.startswith('friend'):
                    members += 1
                statement = ''
                body_closed = False
            elif depth == 1:
                statement += c
        if depth == 1:
            statement += ' '
        row, col = row + 1, 0
    return members, len(cleaned) - 1


def enclosing_class(classes, index):
    inner = None
    for name, first, last, _ in classes:
        if first < index <= last and (inner is None or first > inner[1]):
            inner = (name, first)
    return inner[0] if inner else None


def scan(path, limit, member_limit=None):
    """The functions longer than limit lines and, with member_limit, the classes with more
    members: ([(length, name, line, is_table)], [(members, name, line)])."""
    with open(path, encoding='utf-8', errors='replace') as source:
        lines = source.read().split('\n')
    classes = scan_classes(code_only(lines))
    found = []
    index = 0
    while index < len(lines):
        opening = LONE_OPEN.match(lines[index])
        if opening:
            start = signature_start(lines, index)
            if start < index:
                end = closing_line(lines, index, opening.group(1))
                length = end - start + 1
                if length > limit:
                    name = function_name(lines[start:index])
                    owner = enclosing_class(classes, index)
                    if owner and '::' not in name:
                        name = f'{owner}::{name}'
                    found.append((length, name, start + 1, is_table(lines[index + 1:end])))
                index = end + 1
                continue
        index += 1
    large = []
    if member_limit is not None:
        large = [(members, name, first + 1) for name, first, _, members in classes
                 if members > member_limit]
    return found, large


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('-n', type=int, default=150, help='longest length allowed (default 150)')
    parser.add_argument('--members', type=int, default=150,
                        help='most members a class may have (default 150)')
    parser.add_argument('folders', nargs='+')
    args = parser.parse_args()
    functions = []
    classes = []
    for folder in args.folders:
        paths = [folder] if os.path.isfile(folder) else [
            os.path.join(root, name) for root, _, files in os.walk(folder)
            for name in sorted(files)]
        for path in paths:
            if not path.endswith(SOURCE_SUFFIXES):
                continue
            found, large = scan(path, args.n, args.members)
            functions += [(length, path, line, name, table)
                          for length, name, line, table in found]
            classes += [(members, path, line, name) for members, name, line in large]
    for length, path, line, function, table in sorted(functions, reverse=True):
        print(f'{length:5d}  {path}:{line}  {function}{"  (table)" if table else ""}')
    if classes:
        print(f'classes over {args.members} members:')
        for members, path, line, name in sorted(classes, reverse=True):
            print(f'{members:5d}  {path}:{line}  {name}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
