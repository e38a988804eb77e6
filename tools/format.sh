#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format; with --check, changes
# nothing and fails when a file is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run --Werror)

git ls-files -z 'source/*.cpp' 'source/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'tools/*.cpp' 'tools/*.h' \
    | xargs -0 clang-format "${mode[@]}"
