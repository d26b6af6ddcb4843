#!/usr/bin/env bash
# Fails, listing the files, when a tracked C++ file deviates from .clang-format.
#   --fix: formats them in place instead.
# Only C++ sources are given to clang-format: it takes any other text for C++ too, and would run
# a Markdown document's headings, lists and diagrams together.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t deviating < <(git ls-files -z '*.cpp' '*.h' '*.cc' '*.hh' \
    | xargs -0 -n 32 -P "$(nproc)" sh -c \
        'for f; do clang-format --style=file "$f" | cmp -s - "$f" || echo "$f"; done' sh \
    | sort)
[ ${#deviating[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--fix" ]; then
    clang-format -i --style=file "${deviating[@]}"
    exit 0
fi
echo "not formatted as .clang-format says (tools/check-format.sh --fix formats them):" >&2
printf '  %s\n' "${deviating[@]}" >&2
exit 1
