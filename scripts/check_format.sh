#!/usr/bin/env bash
# Checks that every C++ source of the product and its tests is formatted as
# .clang-format says (clang-format --dry-run --Werror): the formatting stays
# because make test fails otherwise. `clang-format -i FILE` mends a file.
# Usage: check_format.sh [PROJECT_FOLDER]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
mapfile -t files < <(find launcher splash pack decoder platform encoder vouch format tools tests examples \
  -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
if [ "${#files[@]}" -eq 0 ]; then
  echo "check_format: no sources found in $(pwd)" >&2
  exit 1
fi
if clang-format --dry-run --Werror "${files[@]}"; then
  echo "check_format: ${#files[@]} files formatted as .clang-format says"
else
  echo "check_format: the files above differ from .clang-format; clang-format -i FILE mends each" >&2
  exit 1
fi
