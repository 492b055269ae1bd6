#!/usr/bin/env bash
# Fails when any of the project's own C++ files differs from .clang-format.
# Fix with: clang-format -i $(git ls-files '*.cpp' '*.h')
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "check-format: ${#files[@]} files formatted"
