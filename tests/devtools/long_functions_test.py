#!/usr/bin/env python3
"""Runs tools/long-functions.py over a fixture of known sizes and checks every line it reports.

Usage: long_functions_test.py TOOL FIXTURE (as ctest runs it)
"""

import subprocess
import sys


def run(tool, *args):
    result = subprocess.run([sys.executable, tool, *args], capture_output=True, text=True,
                            check=False)
    if result.returncode != 0:
        sys.exit(f'{tool} failed ({result.returncode}): {result.stderr}')
    # "  160  path:329  name" -> (160, 329, "name"); the section heading stays as it is.
    rows = []
    for line in result.stdout.splitlines():
        if line.startswith('classes over'):
            rows.append(line)
            continue
        size, place, *rest = line.split(None, 2)
        rows.append((int(size), int(place.rsplit(':', 1)[1]), rest[0] if rest else ''))
    return rows


def expect(what, got, wanted):
    if got != wanted:
        print(f'FAIL {what}:\n  got    {got}\n  wanted {wanted}')
        return False
    print(f'ok   {what}')
    return True


def main():
    tool, fixture = sys.argv[1], sys.argv[2]
    ok = True
    # The defaults: functions over 150 lines (an in-class body among them, named with its class;
    # the table marked), then classes over 150 members. The 150-line function and the
    # 150-member class are at the limit and stay out.
    ok &= expect('defaults', run(tool, fixture), [
        (170, 798, 'table  (table)'),
        (160, 329, 'Holder::longInClass'),
        (151, 646, 'longAtNamespaceLevel'),
        'classes over 150 members:',
        (151, 6, 'Wide'),
    ])
    # Every class with its member count: the friend, the access labels and the braces of a
    # constructor's initialiser list are not members.
    ok &= expect('member counts', run(tool, '-n', '1000', '--members', '0', fixture), [
        'classes over 0 members:',
        (151, 6, 'Wide'),
        (150, 164, 'AtTheLimit'),
        (3, 319, 'Holder'),
    ])
    # One line lower, the function at the limit is reported too.
    ok &= expect('lower limit', [row for row in run(tool, '-n', '149', fixture)
                                 if isinstance(row, tuple) and row[1] == 495],
                 [(150, 495, 'atTheLimit')])
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
