#!/usr/bin/env bash
# Formats our C++ sources with the repository's .clang-format: scripts/format.sh rewrites them,
# scripts/format.sh --check only lists the files that differ and fails if there are any.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = "--check" ]; then
    unformatted=()
    for f in "${files[@]}"; do
        clang-format --style=file --dry-run --Werror "$f" > /dev/null 2>&1 || unformatted+=("$f")
    done
    if [ ${#unformatted[@]} -gt 0 ]; then
        echo "Not formatted (run scripts/format.sh):"
        printf '  %s\n' "${unformatted[@]}"
        exit 1
    fi
    echo "All ${#files[@]} sources formatted."
else
    clang-format --style=file -i "${files[@]}"
fi
